#pragma once
// The arithmetic of the dipping machines as pure functions: the layer quantities of a recorded
// row, the first stroke's direction, the alternate head's targets, speeds and troughs, and the
// texts of its head and clip commands. Positions in mm (0 at the subphase surface, negative
// below it), speeds in mm/min.

#include "platform/db/Record.h"

#include <QByteArray>

namespace qdx::lbengine {

// Device::Status of a dipper standing at an end switch (compared by equality: -1, unreadable,
// is neither).
enum DipperStatus : int {
    kDipperUpperSwitch = 2,
    kDipperLowerSwitch = 4,
};
// Dipper0ZeroAtStop, Dipper1ZeroAtStop: zero the dipper when its manual move ends at a switch.
inline constexpr int kZeroAtStop = 15;

// LBDev's head geometry and turn speed codes, with h = LBExp.Substrate_height.
struct AltGeometry {
    double h = 0;
    double dh = 137;   // Alt_d_h
    double dd = 156;   // Alt_d_d
    double dum = 35;   // Alt_d_um
    double dlm = 15;   // Alt_d_lm
    double du = 10;    // Alt_d_u
    double dumin = 35; // Alt_d_umin
    int turnSpdUp = 192;
    int turnSpdDown = 64;
};

// One cycle of the automatic method: a record of the sequence programme.
struct AltRecord {
    int troughDown = 0;
    double speedDown = 0;
    double waitDown_s = 0;
    int troughUp = 0;
    double speedUp = 0;
    double waitUp_s = 0;
};

// What a recorded dipping row's layer quantities depend on. ExpKind 1 uses Dipper0 and the
// stroke's limits; ExpKind 2 both dippers and the head geometry.
struct LayerInputs {
    int expKind = 1;
    bool up = false;
    int layerCount = 0;
    double p0_mm = 0;
    double p1_mm = 0;
    double upperLimit_mm = 0;
    double lowerLimit_mm = 0;
    AltGeometry geometry;
};

struct LayerQuantities {
    double layer = 0;    // LayerCount plus the fraction of the stroke done
    double layer_mm = 0; // substrate length coated in this stroke
    double depth_mm = 0; // immersed length
};

// A zero denominator of the stroke fraction (a stroke with no length, a substrate with no
// height) gives the fraction 0: a NaN Layer would refuse every post.
LayerQuantities layerQuantities(const LayerInputs& in);

// The first stroke of single dipping goes up only from below the surface nearer the lower
// limit.
bool firstStrokeUp(double p0_mm, double upperLimit_mm, double lowerLimit_mm);

// The set values of the alternate machine's dipper moves for the offset o (0, then 0.5 from
// the first clip hand-over on).
struct AltTargets {
    double dipper0Parked;    // 104, 123: Dipper0 up, the substrate clear of the head
    double dipper0AboveBath; // 106, 122: just above the surface
    double dipper0AtSurface; // 107, 121
    double dipper0HandOver;  // 108, 111, 135: down where the clips hand over
    double dipper0TurnClear; // 132, 137: high enough for the head to turn
    double dipper1Parked;    // 104, 118: Dipper1 up at the hand-over
    double dipper1AtSurface; // 111, 117
    double dipper1BelowBath; // 112, 116
    double dipper1Bottom;    // 113
};
AltTargets altTargets(const AltGeometry& g, double offset_mm);

// The dipping speed S: method 0 the manual speeds, 1 and 2 the repeat sets, 3 the record's.
double altDipSpeed(int method, bool up, const db::Record& altPar, const AltRecord& record);
// The trough of the running part: method 0 the manual selection, 1 and 2 the repeat sets
// (TroughUp truncated), 3 the record's; 0 for any other method.
int altTrough(int method, bool up, int manualTrough, const db::Record& altPar,
              const AltRecord& record);

// The head's MOVE text for a target (1 rear, 2 front, 0 centre): the hexadecimal of the speed
// code plus 1, 2 or 3. Empty for any other target: nothing is sent.
QByteArray headText(int target, int speedCode);
// The clip's MOVE text for a wanted state (4, 8 of clip 1; 16, 32 of clip 2): its hexadecimal.
// Empty for any other state.
QByteArray clipText(int state);

} // namespace qdx::lbengine
