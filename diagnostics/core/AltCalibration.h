#pragma once
// The alternate head's calibration without its window (TFormAltCal): the operator turns the
// head to its front, mid and rear stops and marks each with Set; Next sends the three stops as
// one parameter, a byte each.
//
// State: 0 idle, 1 marking, 3 done. Next closes the window (its modal result is OK); it sends
// only three different stops from 1 to 254: a typed value outside would spill into the
// neighbouring stop's byte.

#include "diagnostics/core/Field.h"

#include <cstdint>

namespace qdx::diag {

class CalibrationWindow;
class TDiagDevModule;

class AltCalibration {
public:
    AltCalibration() = default;
    AltCalibration(const AltCalibration&) = delete;
    AltCalibration& operator=(const AltCalibration&) = delete;

    void setWindow(CalibrationWindow* window) { window_ = window; }

    // Calibrate::Execute. State 0: shows the window modally, true when the stops were sent;
    // states 1 and 2: sends them; any other state raises.
    bool Execute(TDiagDevModule* module, int row);
    // A Set button: the live position into that stop's edit, then all three bounded to 1..254
    // once each reads as an integer; Next is enabled when all three are set.
    void set(Field& stop);
    // Next: Execute in states 1 and 2, then the window closes.
    void next();
    // Cancel: closes at once in state 3, else asks "Abort Calibration ?" and closes on Yes.
    void cancel();

    int state() const { return state_; }

    Field position; // LPos: the head's raw position, live
    Field front;    // LLeft
    Field mid;      // LMid
    Field rear;     // LRight
    Field nextButton;

private:
    bool begin(TDiagDevModule* module, int row);
    bool send();
    void close();

    TDiagDevModule* module_ = nullptr;
    int row_ = 0;
    std::int32_t left_ = 0;
    std::int32_t mid_ = 0;
    std::int32_t right_ = 0;
    std::uint8_t state_ = 0;
    CalibrationWindow* window_ = nullptr;
};

} // namespace qdx::diag
