#pragma once
// The BAM's rules as pure functions: when the per-sample handler grabs an image by itself, what
// it does with the lift at an end switch, and the lift's speed from the window's track bar.

#include "lbcontrol/engine/BamWindowView.h"

namespace qdx::lbengine {

// Automatic grabbing, once per sample, for the trough chosen in the BAM window.
struct AutoGrabInputs {
    BamGrabOption option = BamGrabOption::Manual;
    bool autoGrabOn = false;
    bool troughRecording = false; // the trough runs and its Rec On is down
    bool rowsRecorded = false;    // the trough has posted a row in this experiment
    double pressure = 0;          // the trough's surface pressure, NaN when none
    double startPressure = 0;     // grabbing starts above it
    double pressureStep = 0;      // By Pressure: at least this far from the last grab's pressure
    double timeStep = 0;          // By Time: at least this long (s) after the last grab
    double now_s = 0;             // time()
    double lastPressure = 0;      // of the last grab
    double lastTime = 0;          // of the last grab, s
};

struct AutoGrabStep {
    bool applies = false; // the rules ran: pressure, lastPressure and lastTime are new
    bool grab = false;
    double pressure = 0; // as the rules read it: 0 for NaN
    double lastPressure = 0;
    double lastTime = 0;
};

// Above the start pressure: the first grab before the trough's first row, then one per pressure
// step or time step.
AutoGrabStep autoGrabStep(const AutoGrabInputs& in);

// What the lift's end switches ask for (every second sample).
struct LiftAction {
    bool pressStop = false; // the switch ahead: the window's Stop
    bool sendMove = false;  // standing on the switch behind: the move again, at moveSpeed
    double moveSpeed = 0;   // m/s, signed
};

// Lift status bits: at the upper (2) or lower (4) end switch. A negative status could not be
// read: no switch. direction 1 up, -1 down, 0 standing; speed in m/s, unsigned.
LiftAction liftAction(int status, int direction, bool stopDown, double speed_mps);

// The lift's speed at a track-bar position (1 to 10): a tenth of its maximum per step.
double liftSpeed(int trackBarPosition, double maxSpeed_mps);

} // namespace qdx::lbengine
