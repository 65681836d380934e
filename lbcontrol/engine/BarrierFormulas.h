#pragma once
// The arithmetic of the isotherm engine as pure functions: speed limits and set points of the
// barrier regulator, the pressure ramp, the oscillation, the live readout's quantities, the
// barrier state the remote control reports, which balances a row carries, and BAM image names.
// Positions in mm, areas in mm², speeds in mm/min unless named otherwise.

#include <QString>

namespace qdx::lbengine {

// The trough of the experiment (LBExp).
struct TroughGeometry {
    double area_mm2 = 0; // with the barriers at position 0
    double width_mm = 0;
    bool symmetric = false; // both barriers move
};

// k: the area swept per mm of barrier travel counts twice when both barriers move.
double areaFactor(bool symmetric);
// k': the factor of a pressure regulator's gain, 1 when both barriers move, else 2.
double gainFactor(bool symmetric);

// Speed limit of a compression leg, mm/min: CompType 0 and 3 the rate, 1 Par1, 2 the rate in
// percent of the remaining barrier travel per minute from the barrier's position; never above
// the barrier's maximum speed.
double BarrierSpeedLimit(int compType, double par1, double rate, const TroughGeometry& trough,
                         double barrier_mm, double maxSpeed_mmPerMin);

// TargetType 1 (mean molecular area, Å²), 2 (area, cm²) and 3 (position, mm) as the barrier
// position the regulator drives to, mm.
double positionSetPoint(int targetType, double target, const TroughGeometry& trough,
                        double molecules);
// A surface pressure (mN/m) as the balance force the regulator holds, in thousandths of N.
double pressureSetPoint(double wettedLength_mm, double pressure);
// The gain of a regulator fed by the trough's balance.
double pressureGain(double gain, double balanceGain, bool symmetric, double wettedLength_mm);
// A wetted length a pressure can be computed with: finite and above 0.
bool usableWettedLength(double wettedLength_mm);

// The pressure ramp of a linear compression. While paused only the time moves on; otherwise
// the pressure grows by rate (mN/m per min) for the time since the last step, and stops at
// the target once it passes it (from below for a rate >= 0, from above for a negative one).
struct PressureRamp {
    double time_s = 0;
    double pressure = 0;
};
double advanceRamp(PressureRamp& ramp, double now_s, double rate, bool paused, double target);

// Oscillation of a trough: the travel left (mm), the amplitude of a Par2 percent area change
// (mm, k the trough's area factor), the barrier speed at a moment (m/s, so that the barrier follows
// amplitude x sin(ωt) with f = par1 mHz) and whether the last of the cycles is over (1 cycle runs
// until Stop).
double oscillationLength(const TroughGeometry& trough, double position_m);
double oscillationAmplitude(double par2_percent, double length_mm, double k);
double oscillationSpeed(double amplitude_mm, double frequency_mHz, double elapsed_s);
bool oscillationDone(int cycles, double frequency_mHz, double elapsed_s);

// The live readout: surface pressure (mN/m) of a balance force (N), the trough area at a
// barrier position, the area per molecule in nm².
double surfacePressure(double balance_N, double wettedLength_mm);
double troughArea(const TroughGeometry& trough, double barrier_mm);
double molecularArea_nm2(double area_mm2, double molecules);

// Which balances a trough's result row carries (LBDev.BalUsage 0: each trough its own, 1:
// both on trough 1, 2: both on trough 2).
struct RowBalances {
    bool balance0 = false;
    bool balance1 = false;
};
RowBalances rowBalances(int trough, int balUsage);

// What the remote control reports of a trough, in this order of precedence: 5 at the
// compression end switch, 0 idle or stopping, 1 paused, 4 within 0.1 of the target, 2
// compressing, 3 expanding, -1 none of these (speed 0 away from the target).
struct BarrierStateInputs {
    int status = 0;
    int state = 0;
    bool paused = false;
    bool onTarget = false;
    double speed = 0;
};
int barrierStateCode(const BarrierStateInputs& in);

// "<n>00.jpg" (or ".bmp") with n = trunc((days - 37775) x 1e7) + 10^12: 37775 is
// 2003-06-03 00:00.
QString bamImageName(double days, bool jpeg);

} // namespace qdx::lbengine
