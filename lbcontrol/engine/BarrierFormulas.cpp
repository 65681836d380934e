/*
 * Stateless arithmetic for the isotherm engine; BarrierMachine feeds it the trough geometry from
 * the experiment record and the live readings, and only advanceRamp changes its argument.
 * areaFactor and gainFactor carry the symmetric case: area formulas multiply by k, and the
 * regulator gain by k'.
 */
#include "lbcontrol/engine/BarrierFormulas.h"

#include "lbcontrol/data/LBUnits.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace qdx::lbengine {

using lbdata::kMilliNewtonPerMetrePerNewtonPerMm;
using lbdata::kMmPerM;
using lbdata::kSecondsPerMinute;

namespace {
// The regulator works in thousandths of the device's SI values.
constexpr double kSetPointFactor = 0.001;
constexpr double kRegulatorScale = 1000;
// One cm² of target area is 100 mm² of trough.
constexpr double kMm2PerCm2 = 100;
// Å² x molecules to cm².
constexpr double kCm2PerA2 = 1e-16;
constexpr double kNm2PerMm2 = 1e12;
constexpr double kPercent = 0.01;
constexpr double kHzPerMilliHz = 0.001;
// Image numbers count tenths of a microday since 2003-06-03 from 10^12 on.
constexpr double kBamEpochDays = 37775.0;
constexpr double kBamTicksPerDay = 1e7;
constexpr std::int64_t kBamNumberBase = 1000000000000LL;
} // namespace

double areaFactor(bool symmetric) {
    return symmetric ? 2.0 : 1.0;
}

double gainFactor(bool symmetric) {
    return symmetric ? 1.0 : 2.0;
}

double BarrierSpeedLimit(int compType, double par1, double rate, const TroughGeometry& trough,
                         double barrier_mm, double maxSpeed_mmPerMin) {
    double speed = rate;
    if (compType == 1) {
        speed = par1;
    } else if (compType == 2) {
        const double k = areaFactor(trough.symmetric);
        // Example: area 60000 mm², width 100 mm, one barrier (k 1) at 200 mm and a rate of 10
        // %/min. 10 % of the 400 mm left is 40 mm/min, before the cap at maxSpeed.
        speed = rate * kPercent * (trough.area_mm2 / trough.width_mm - barrier_mm * k) / k;
    }
    return std::min(speed, maxSpeed_mmPerMin);
}

double positionSetPoint(int targetType, double target, const TroughGeometry& trough,
                        double molecules) {
    const double k = areaFactor(trough.symmetric);
    switch (targetType) {
    case 1:
        // Target Å² x molecules x 1e-16 is the film area in cm², and x 100 it is in mm². The
        // barrier stands where the remaining trough area equals it, so the swept part is divided
        // by the width and k.
        return (trough.area_mm2 - kMm2PerCm2 * target * molecules * kCm2PerA2) /
               (trough.width_mm * k);
    case 2:
        return (trough.area_mm2 - kMm2PerCm2 * target) / (trough.width_mm * k);
    default:
        return target;
    }
}

double pressureSetPoint(double wettedLength_mm, double pressure) {
    // Negative because surfacePressure negates the balance reading: the set point has the sign the
    // balance itself reads.
    return -kSetPointFactor * wettedLength_mm * pressure;
}

double pressureGain(double gain, double balanceGain, bool symmetric, double wettedLength_mm) {
    return gain * (-kRegulatorScale * gainFactor(symmetric)) * balanceGain / wettedLength_mm;
}

bool usableWettedLength(double wettedLength_mm) {
    return std::isfinite(wettedLength_mm) && wettedLength_mm > 0;
}

double advanceRamp(PressureRamp& ramp, double now_s, double rate, bool paused, double target) {
    if (!paused)
        ramp.pressure += rate * (now_s - ramp.time_s) / kSecondsPerMinute;
    ramp.time_s = now_s;
    const bool passed = rate >= 0 ? ramp.pressure > target : ramp.pressure < target;
    if (passed)
        ramp.pressure = target;
    return ramp.pressure;
}

double oscillationLength(const TroughGeometry& trough, double position_m) {
    return trough.area_mm2 / trough.width_mm - position_m * kMmPerM * areaFactor(trough.symmetric);
}

double oscillationAmplitude(double par2_percent, double length_mm, double k) {
    return par2_percent * kPercent * length_mm / k;
}

double oscillationSpeed(double amplitude_mm, double frequency_mHz, double elapsed_s) {
    const double omega = 2 * std::numbers::pi * frequency_mHz * kHzPerMilliHz;
    // The position follows amplitude x sin(ωt), so the speed is its derivative amplitude x ω x
    // cos(ωt). Dividing the mm by 1000 gives m/s.
    return amplitude_mm / kMmPerM * omega * std::cos(omega * elapsed_s);
}

bool oscillationDone(int cycles, double frequency_mHz, double elapsed_s) {
    // cycles / f is the run time in s: 3 cycles at 50 mHz end after 60 s. A count of 0 or 1 never
    // ends here.
    return cycles > 1 && cycles / (frequency_mHz * kHzPerMilliHz) < elapsed_s;
}

double surfacePressure(double balance_N, double wettedLength_mm) {
    return -kMilliNewtonPerMetrePerNewtonPerMm * balance_N / wettedLength_mm;
}

double troughArea(const TroughGeometry& trough, double barrier_mm) {
    return trough.area_mm2 - trough.width_mm * areaFactor(trough.symmetric) * barrier_mm;
}

double molecularArea_nm2(double area_mm2, double molecules) {
    return kNm2PerMm2 * area_mm2 / molecules;
}

RowBalances rowBalances(int trough, int balUsage) {
    // Trough 0 carries balance 0 unless both balances belong to trough 2, and carries balance 1
    // only when both belong to trough 1. Trough 1 mirrors this.
    if (trough == 0)
        return {balUsage != 2, balUsage == 1};
    return {balUsage == 2, balUsage != 1};
}

int barrierStateCode(const BarrierStateInputs& in) {
    if (in.status == 2)
        return 5;
    if (in.state == 0 || in.state == 3)
        return 0;
    if (in.paused)
        return 1;
    if (in.onTarget)
        return 4;
    if (in.speed > 0)
        return 2;
    if (in.speed < 0)
        return 3;
    return -1;
}

QString bamImageName(double days, bool jpeg) {
    // The system computes with the single-precision constants 37775 and 1e7; both are exact
    // in a float, so double arithmetic gives the same numbers.
    const auto n = static_cast<std::int64_t>(std::trunc((days - kBamEpochDays) * kBamTicksPerDay)) +
                   kBamNumberBase;
    return QString::number(n) + (jpeg ? QStringLiteral("00.jpg") : QStringLiteral("00.bmp"));
}

} // namespace qdx::lbengine
