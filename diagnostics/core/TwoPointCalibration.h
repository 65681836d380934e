#pragma once
// The two-point calibrations of balances, pH meters, surface-potential meters and A/D inputs,
// without their windows: the device's raw value shows live in the first raw label, Next
// freezes it and moves the readout to the second, the second Next computes the calibration
// from the two readings and the known values and sends it as a calibration parameter.
//
// State: 0 idle, 1 first reading, 2 second reading, 3 done. A known value that is missing or
// no finite number, or values that give no calibration, keep the window open and send
// nothing; unreadable or equal readings close it without sending.

#include "diagnostics/core/Field.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace qdx::diag {

class CalibrationHost;
class CalibrationWindow;
class TDiagDevModule;

class TwoPointCalibration {
public:
    explicit TwoPointCalibration(CalibrationHost& host);
    virtual ~TwoPointCalibration() = default;
    TwoPointCalibration(const TwoPointCalibration&) = delete;
    TwoPointCalibration& operator=(const TwoPointCalibration&) = delete;

    void setWindow(CalibrationWindow* window) { window_ = window; }

    // Calibrate::Execute. State 0 (from the main window): shows the window modally and gives
    // true when the calibration reached state 3; states 1 and 2: the two Nexts; any other state
    // raises "Internal error: Invalid state in Calibrate::Execute".
    bool Execute(TDiagDevModule* module, int row);
    // Next: Execute in states 1 and 2 only.
    void next();
    // Cancel: closes at once in state 3, else asks "Abort Calibration ?" and closes on Yes.
    void cancel();

    int state() const { return state_; }

    Field firstRaw;    // the first raw label
    Field secondRaw;   // the second raw label
    Field firstKnown;  // the first known value (a balance's added weight)
    Field secondKnown; // the second known value

protected:
    // Before the window is shown; false ends the calibration.
    virtual bool prepare() { return true; }
    // The final step, in state 2.
    virtual void finish() = 0;

    // Both known values, finite and different; else the missing-value message and nothing.
    std::optional<std::pair<double, double>> twoKnown(const QString& missing);
    // Both raw labels as different integers; else the message (unreadable or the same
    // readings), the window closed, and nothing.
    std::optional<std::pair<std::int32_t, std::int32_t>>
    differentReadings(const QString& unreadable, const QString& same);
    // state := 3 and close.
    void done();
    void close();

    CalibrationHost& host_;
    TDiagDevModule* module_ = nullptr;
    int row_ = 0;
    std::uint8_t state_ = 0;

private:
    bool begin(TDiagDevModule* module, int row);

    CalibrationWindow* window_ = nullptr;
};

// TFormBalCal's: newtons per count from an added weight in mg.
class BalanceCalibration : public TwoPointCalibration {
public:
    using TwoPointCalibration::TwoPointCalibration;

protected:
    void finish() override;
};

// TFormPhCal's: the offset (raw reading at pH 0) and pH per count. The old calibration is
// erased first, after the operator agreed, and the list reloaded.
class PhCalibration : public TwoPointCalibration {
public:
    using TwoPointCalibration::TwoPointCalibration;

protected:
    bool prepare() override;
    void finish() override;
};

// TFormSpCal's: volts per count, for a surface-potential meter or an A/D input.
class PotentialCalibration : public TwoPointCalibration {
public:
    using TwoPointCalibration::TwoPointCalibration;

protected:
    void finish() override;
};

// The text of the exception an unexpected state raises.
inline constexpr const char* kInvalidState = "Internal error: Invalid state in Calibrate::Execute";
// Cancel before the end asks this.
bool confirmAbort();

} // namespace qdx::diag
