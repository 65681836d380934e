#pragma once
// Requests the dipper window writes for the dipping machines; each becomes the machine's state
// at the next sample.

#include "lbcontrol/engine/TroughRun.h"

namespace qdx::lbengine {

// DipRequest: single dipping and the alternate machine.
enum DipRequest : int {
    kDipStartSingle = 2,
    kDipStop = 6,
    kDipFinished = kRequestEnd, // ends the part as a trough's end does
    kAltStart = 104,
    kAltManualDip = 128,  // one dip on the trough under the head
    kAltManualTurn = 138, // the head to the chosen trough
};

// AltManRequest: the head's initialisation.
enum HeadInitRequest : int {
    kHeadInitStart = 101,
    kHeadInitStop = 131,
};

// Dipper0ManRequest, Dipper1ManRequest: a dipper's hand moves.
enum DipperManualRequest : int {
    kDipperStop = 6,
    kDipperUp = 7,
    kDipperDown = 8,
    kDipperZero = 12,
};

} // namespace qdx::lbengine
