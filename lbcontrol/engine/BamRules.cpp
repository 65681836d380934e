/*
 * Pure decisions for the BAM handler: autoGrabStep turns one sample's inputs into whether to grab,
 * liftAction reads the lift's status bits against the travel direction, and liftSpeed scales a
 * track-bar position. Nothing is kept between calls, so the caller stores the step's lastPressure
 * and lastTime and passes them back on the next sample.
 */
#include "lbcontrol/engine/BamRules.h"

#include <cmath>

namespace qdx::lbengine {

namespace {
constexpr int kUpperSwitch = 2;
constexpr int kLowerSwitch = 4;
constexpr double kSpeedPerStep = 0.1;
} // namespace

AutoGrabStep autoGrabStep(const AutoGrabInputs& in) {
    AutoGrabStep step;
    step.lastPressure = in.lastPressure;
    step.lastTime = in.lastTime;
    // Manual grabbing, the switch off or a trough not recording leave applies false and hand back
    // the old last-grab values unchanged.
    if (in.option == BamGrabOption::Manual || !in.autoGrabOn || !in.troughRecording)
        return step;
    step.applies = true;
    step.pressure = std::isnan(in.pressure) ? 0 : in.pressure;
    if (step.pressure <= in.startPressure)
        return step;
    if (!in.rowsRecorded) {
        step.grab = true;
        step.lastTime = in.now_s;
        step.lastPressure = step.pressure;
        return step;
    }
    // Example: with the last grab at 10.0 mN/m and a step of 0.5, a reading of 10.4 gives no grab,
    // while 10.5 grabs and becomes lastPressure.
    if (in.option == BamGrabOption::ByPressure &&
        std::abs(in.lastPressure - step.pressure) >= in.pressureStep) {
        step.lastPressure = step.pressure;
        step.grab = true;
    }
    if (in.option == BamGrabOption::ByTime && in.now_s - in.lastTime >= in.timeStep) {
        step.lastTime = in.now_s;
        step.grab = true;
    }
    return step;
}

LiftAction liftAction(int status, int direction, bool stopDown, double speed_mps) {
    LiftAction action;
    if (status < 0)
        return action;
    const bool atTop = (status & kUpperSwitch) != 0;
    const bool atBottom = (status & kLowerSwitch) != 0;
    action.pressStop = ((atTop && direction == 1) || (atBottom && direction == -1)) && !stopDown;
    if (atTop && direction == -1) {
        action.sendMove = true;
        action.moveSpeed = -speed_mps;
    }
    if (atBottom && direction == 1) {
        action.sendMove = true;
        action.moveSpeed = speed_mps;
    }
    return action;
}

double liftSpeed(int trackBarPosition, double maxSpeed_mps) {
    return trackBarPosition * maxSpeed_mps * kSpeedPerStep;
}

} // namespace qdx::lbengine
