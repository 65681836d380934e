#pragma once
// The dispenser calibrations without their windows: Start runs the pump, Stop stops it, the
// raw count between the two and the volume the operator measured give litres per count, which
// Next writes into the device. DispenserCalibration is the chain's own dispensers'
// (TFormDispCal: a regulator runs the pump toward its value + 5 L), IsmDispenserCalibration
// the external pump's (TFormIsmDispCal: a raw MOVE).
//
// State: 0 idle, 1 ready (Start), 2 pumping (Stop), 3 stopped (Next), and back to 0. Leaving
// state 2 any other way than by Stop (Cancel's Yes, the window closed) first stops the pump as
// Stop does: otherwise it would run on toward its 5 L.

#include "devlink/WireDouble.h"
#include "diagnostics/core/Field.h"

#include <chrono>
#include <cstdint>

namespace qdx::devlink {
class Device;
}

namespace qdx::diag {

class CalibrationHost;
class CalibrationWindow;
class TDiagDevModule;

class PumpCalibration {
public:
    explicit PumpCalibration(CalibrationHost& host);
    virtual ~PumpCalibration() = default;
    PumpCalibration(const PumpCalibration&) = delete;
    PumpCalibration& operator=(const PumpCalibration&) = delete;

    void setWindow(CalibrationWindow* window) { window_ = window; }

    // Calibrate::Execute, state 0 only: shows the window modally; true when the calibration
    // was written. Raises "Null device in dispenser calibration" for a row without a device.
    bool Execute(TDiagDevModule* module, int row);
    void start();  // BStartClick, in state 1
    void stop();   // BStopClick, in state 2
    void next();   // BOKClick, in state 3
    void cancel(); // BCanClick
    // The window closes otherwise (its close button, Escape).
    void closing();

    int state() const { return state_; }
    double speed() const { return speed_; }

    Field raw;    // LValue1: the pump's raw count, live
    Field volume; // EVol: the measured volume in ml
    Field startButton;
    Field stopButton;
    Field nextButton;
    Field cancelButton;

protected:
    // Drive units per minute the pump's speed is figured with.
    virtual double perMinute() const = 0;
    virtual void startPump() = 0;
    // Stop's device actions.
    virtual void stopPump() = 0;
    // Between stopPump and the raw end reading.
    virtual void settle() {}
    virtual QString missingVolumeCaption() const = 0;
    // Writes the factor (litres per count); false when the window was already closed.
    virtual bool writeFactor(double factor) = 0;

    void close();
    // The reload between two calibration parameters; a failure ends the calibration (state 0)
    // and gives false.
    bool reloadBetween();

    CalibrationHost& host_;
    TDiagDevModule* module_ = nullptr;
    int row_ = 0;
    devlink::Device* device_ = nullptr;
    devlink::WireDouble* setPoint_ = nullptr;
    devlink::WireDouble* upperLimit_ = nullptr;
    devlink::WireDouble* lowerLimit_ = nullptr;
    double speed_ = 0;
    double version_ = 0;
    std::int32_t rawStart_ = 0;
    std::int32_t rawEnd_ = 0;
    std::uint8_t state_ = 0;

private:
    std::int32_t shownRaw() const;

    CalibrationWindow* window_ = nullptr;
};

class DispenserCalibration : public PumpCalibration {
public:
    using PumpCalibration::PumpCalibration;

protected:
    double perMinute() const override { return 60000.0; }
    void startPump() override;
    void stopPump() override;
    QString missingVolumeCaption() const override;
    bool writeFactor(double factor) override;
};

class IsmDispenserCalibration : public PumpCalibration {
public:
    using PumpCalibration::PumpCalibration;

    // How long Stop lets the pump's last count arrive: 200 ms.
    void setSettleTime(std::chrono::milliseconds time) { settle_ = time; }

protected:
    double perMinute() const override { return 300.0; }
    void startPump() override;
    void stopPump() override;
    void settle() override;
    QString missingVolumeCaption() const override;
    bool writeFactor(double factor) override;

private:
    std::chrono::milliseconds settle_{200};
};

} // namespace qdx::diag
