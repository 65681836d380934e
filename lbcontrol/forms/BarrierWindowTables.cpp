/*
 * Fills the window tables declared in the header and gives two small helpers the barrier windows
 * use. Each array is indexed by the stored choice it serves: kCompTypeRows by CompType, where only
 * row 3 (kOscillationCompType) hides the options button, marks Osc and records at target.
 * optionIndex turns a stored value into a safe index into these arrays, and oscillationPeakSpeed
 * is the window's estimate of the barrier speed an oscillation needs.
 */
#include "lbcontrol/forms/BarrierWindowTables.h"

#include "lbcontrol/data/TDMExp.h"
#include "lbcontrol/engine/BarrierFormulas.h"

#include <cmath>

namespace qdx::lbforms {

// clang-format off
const CompTypeRow kCompTypeRows[kCompTypes] = {
    // options rate                    par1                    par2                  par3
    //   options rate                  options par1            edits opt.par1 pressure osc  target
    {true,  "Rate [mm/min] :",         "",                     "",                   "",
            "Rate [mm/min] :",         "",                     0,    false,  false,   true,  false},
    {true,  "Rate [mN/m/min] :",       "Max. Rate [mm/min] :", "",                   "",
            "Rate [mN/m/min] :",       "Max. Rate [mm/min] :", 1,    true,   true,    true,  false},
    {true,  "Area change [%/min] :",   "",                     "",                   "",
            "Area change [%/min] :",   "",                     0,    false,  false,   true,  false},
    {false, "Rate [mm/min] :",         "Frequency [mHz]",      "Area change [%] :",  "Wait after Tgt [s] :",
            "Rate [mm/min] :",         "",                     3,    false,  false,   false, true},
};

// Indexed by TargetType; entry 1 (kMolecularAreaTarget) is the one a compression row may disable
// when there are no molecules.
const TargetTypeRow kTargetTypeRows[kTargetTypes] = {
    {"Surface Pressure",    "Target [mN/m] :",     "Return Target [mN/m] :"},
    {"Mean Molecular Area", "Target [A2/molec] :", "Return Target [A2/molec]"},
    {"Trough Area",         "Target [cm2] :",      "Return Target [cm2] :"},
    {"Barrier Position",    "Target [mm] :",       "Return Target [mm] :"},
};

// Indexed by RecType through optionIndex; entry 1 is kRecordFromGoToStop and entry 2
// kRecordFromTarget.
const char* const kRecTypeButtons[kRecTypes] = {
    "From Go to Target", "From Go to Stop/Dip", "From Target to Stop", "Manual"};

// Entry 0 is the plain trough-2 window, entry 1 the surface levelling tool.
const LevellingLayout kLevellingLayouts[2] = {
    {"Trough2 Controls",       "Gain Control",          152, 81,  "After Target Parameters"},
    {"Surface Levelling Tool", "Compensation Strength", 8,   225, "Maximum Compensation Rates"},
};

// Entry 0 serves the trough-1 window (cyclesOnExit set), entry 1 the trough-2 window (levelling
// set); parSource picks the TDMExp parameter source each window edits.
const BarrierTwin kBarrierTwins[2] = {
    {0, "Trough1 Controls", "Trough1 Control Options", "Barrier Oscillation",
     &lbdata::TDMExp::DSTr0Par, true,  false, 120, 0},
    {1, "Trough2 Controls", "Trough2 Control Options", "Oscillating Barrier",
     &lbdata::TDMExp::DSTr1Par, false, true,  140, 20},
};
// clang-format on

int optionIndex(int stored, int count) {
    // Out-of-range values fall back to button 0: with count 4, stored 2 gives 2, while 5 or -1
    // give 0.
    return stored >= 0 && stored < count ? stored : 0;
}

// The window's estimate: a quarter period's travel of the amplitude in mm/min, acos(0) x 0.24
// per mHz, the peak of the speed the oscillation sends.
double oscillationPeakSpeed(double par1_mHz, double par2_percent,
                            const lbengine::TroughGeometry& trough) {
    constexpr double kMmPerMinPerMHz = 0.24;
    // The trough length is taken as area divided by width, so the estimate spans the full trough.
    const double amplitude = lbengine::oscillationAmplitude(
        par2_percent, trough.area_mm2 / trough.width_mm, lbengine::areaFactor(trough.symmetric));
    // acos(0) is pi/2; for 10 mHz and an amplitude of 5 the result is 1.5708 x 0.24 x 10 x 5,
    // about 18.85 mm/min.
    return std::acos(0.0) * kMmPerMinPerMHz * par1_mHz * amplitude;
}

} // namespace qdx::lbforms
