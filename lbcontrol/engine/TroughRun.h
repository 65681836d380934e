#pragma once
// The run members of one trough. The system names each twice, Tr0... for trough 1 and Tr1...
// for trough 2 (Tr0State, Tr1State); here each trough has one TroughRun, TExpDevModule::Tr0
// and TExpDevModule::Tr1, whose members keep the names after the prefix (Tr0.State). Windows
// write the requests and the choices of a Go; the barrier machine and the per-sample handler
// keep the rest.

namespace qdx::lbengine {

// Requests a window, the remote control or a safety stop writes into Request.
enum TroughRequest : int {
    kRequestStop = 3,     // hold the barrier, back to idle
    kRequestForward = 6,  // manual compress
    kRequestBackward = 7, // manual expand; with GoKind 15 the position is zeroed at the switch
    kRequestZeroPos = 9,  // zero the barrier position
    kRequestEnd = 11,     // hold the barrier and end the trough's part
    kRequestZeroBal = 18, // zero the trough's balance
    kRequestGo = 23,      // Go and Go/Hold: start after the wait before Go
};

// GoKind: what the window started.
enum GoKind : int {
    kGoManual = 0,
    kGo = 4,
    kGoHold = 5,
    kGoInit = 15,
};

// Device::Status of a barrier: an end switch reached (compared by equality).
enum BarrierStatus : int {
    kCompressionEndSwitch = 2,
    kExpansionEndSwitch = 4,
};

// Tr0StepResult when the barrier hit an end switch while holding its target.
inline constexpr int kSafetySwitchHit = 16;

struct TroughRun {
    int State = 0;
    int Request = 0;
    int StepResult = 0;
    // The choices of the running Go, copied from the parameter row by the window.
    int CompType = 0;
    int TargetType = 0;
    int RecType = 0;
    int GoKind = 0;
    int Cycles = 0;

    bool Running = false;   // the part of the experiment runs
    bool RecOn = false;     // the window's Rec On is down
    bool AtTarget = false;  // rows get Status 2
    bool Regulated = false; // a regulator runs on the barrier
    bool Paused = false;
    bool ParCopied = false;    // the parameter row is in the experiment file
    bool ResCreated = false;   // the result table exists in the experiment file
    bool RowsRecorded = false; // a result row has been posted in this experiment

    double StartTime = 0;   // time origin of the Time column, s
    double LastRowTime = 0; // time of the last recorded row, s
    int CycleCount = 0;     // legs done
    int RowCount = 0;       // Record_no of the next row

    // Linear pressure ramp.
    double RampTime = 0;     // s
    double RampPressure = 0; // mN/m

    // Oscillation.
    double OscStart = 0;     // s
    double OscElapsed = 0;   // s
    double OscAmplitude = 0; // mm
    double OscLength = 0;    // mm
    double OscSpeed = 0;     // m/s
    double OscInterval = 0;  // s
    int OscSkip = 0;
};

} // namespace qdx::lbengine
