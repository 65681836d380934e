/*
 * Checks the barrier formulas against hand-worked numbers on one trough of 24300 mm² at position 0
 * and 75 mm wide, where a symmetric trough loses area from both sides and a one-sided trough from
 * one. The tests cover the barrier speed each compression type picks and how area and pressure
 * targets become set points. They also cover how a pressure ramp and an oscillation advance with
 * time, and how readouts, balance usage, barrier states and BAM image names are derived. Each test
 * calls free functions with plain values; only the ramp tests carry an object from call to call.
 */
#include "lbcontrol/engine/BarrierFormulas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qdx::lbengine;

namespace {

// The trough of the examples: 24300 mm² at position 0, 75 mm wide.
TroughGeometry trough(bool symmetric) {
    return {24300, 75, symmetric};
}

constexpr double kFast = 1e9; // a barrier that could go faster than any rate
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

TEST(BarrierSpeedLimit, EachCompressionTypeTakesItsParameter) {
    struct Case {
        int compType;
        bool symmetric;
        double expected;
    };
    // Rate 10, Par1 200, barrier at 50 mm.
    const Case cases[] = {
        {0, true, 10},
        {3, true, 10},
        {1, true, 200},
        // 10 % of the remaining travel per minute: (324 - 50 k) / k mm.
        {2, true, 11.2},
        {2, false, 27.4},
    };
    // For type 2, the symmetric trough leaves (324 - 100) / 2 = 112 mm, and a tenth of that is
    // 11.2. The one-sided trough leaves 274 mm, giving 27.4.
    for (const Case& c : cases)
        EXPECT_NEAR(BarrierSpeedLimit(c.compType, 200, 10, trough(c.symmetric), 50, kFast),
                    c.expected, 1e-9)
            << c.compType << " " << c.symmetric;
}

TEST(BarrierSpeedLimit, IsCappedAtTheBarriersMaximumSpeed) {
    // The result is the smaller of the type's speed and the last argument, so 200 is cut to 150
    // and 27.4 to 20.
    EXPECT_EQ(BarrierSpeedLimit(1, 200, 10, trough(true), 50, 150), 150);
    EXPECT_EQ(BarrierSpeedLimit(2, 200, 10, trough(false), 50, 20), 20);
}

TEST(BarrierSetPoint, TargetsBecomeBarrierPositionsOrBalanceForces) {
    // 40 Å² a molecule of 2e16 molecules is 80 cm² on a symmetric trough.
    EXPECT_NEAR(positionSetPoint(1, 40, trough(true), 2e16), 108.667, 5e-4);
    // Type 2 reads its target as cm². 10000 mm² leaves 14300 mm², which is 95.333 mm over both
    // barriers' 150 mm or 190.667 mm over one. Type 3 passes 42.5 through unchanged.
    EXPECT_NEAR(positionSetPoint(2, 100, trough(true), 0), 95.333, 5e-4);
    EXPECT_NEAR(positionSetPoint(2, 100, trough(false), 0), 190.667, 5e-4);
    EXPECT_EQ(positionSetPoint(3, 42.5, trough(true), 0), 42.5);
    // The force set point is -pressure × wetted length / 1000, so -20 × 39.24 / 1000 = -0.7848.
    EXPECT_NEAR(pressureSetPoint(39.24, 20), -0.7848, 1e-12);
}

TEST(BarrierSetPoint, APressureRegulatorsGainHalvesOnAOneSidedTrough) {
    // The gain is -0.5 × 1000 / 39.24 on a symmetric trough and twice that on a one-sided one.
    EXPECT_NEAR(pressureGain(1, 0.5, true, 39.24), -500 / 39.24, 1e-12);
    EXPECT_NEAR(pressureGain(1, 0.5, false, 39.24), -1000 / 39.24, 1e-12);
}

TEST(BarrierSetPoint, OnlyAFiniteWettedLengthAboveZeroIsUsable) {
    EXPECT_TRUE(usableWettedLength(39.24));
    for (double bad : {0.0, -1.0, kNaN, std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(usableWettedLength(bad)) << bad;
}

TEST(PressureRamp, GrowsByItsRateStandsWhilePausedAndStopsAtTheTarget) {
    PressureRamp ramp{0, 5};
    EXPECT_NEAR(advanceRamp(ramp, 30, 10, false, 20), 10, 1e-12);
    EXPECT_NEAR(advanceRamp(ramp, 90, 10, true, 20), 10, 1e-12);
    // From 90 to 120 s the ramp gains 10 per minute × 0.5 min = 5, so the paused stretch before 90
    // s adds nothing.
    EXPECT_NEAR(advanceRamp(ramp, 120, 10, false, 20), 15, 1e-12);

    PressureRamp capped{0, 5};
    advanceRamp(capped, 30, 10, false, 12);
    advanceRamp(capped, 90, 10, true, 12);
    // The target of 12 caps both the returned value and the stored pressure.
    EXPECT_EQ(advanceRamp(capped, 120, 10, false, 12), 12);
    EXPECT_EQ(capped.pressure, 12);
}

TEST(PressureRamp, ANegativeRateStopsAtATargetBelow) {
    PressureRamp ramp{0, 30};
    // Sixty seconds at -10 per minute would pass 25, so the ramp stops there.
    EXPECT_NEAR(advanceRamp(ramp, 60, -10, false, 25), 25, 1e-12);
}

TEST(Oscillation, TenPercentOfASymmetricTroughAtOneTenthHertz) {
    const double length = oscillationLength(trough(true), 0);
    EXPECT_NEAR(length, 324, 1e-9);
    const double amplitude = oscillationAmplitude(10, length, 2);
    EXPECT_NEAR(amplitude, 16.2, 1e-9);
    // The peak 2π × 0.1 × 16.2 = 10.1788 comes out divided by 1000. At 2.5 s, a quarter of the 10
    // s period, the speed is zero.
    EXPECT_NEAR(oscillationSpeed(amplitude, 100, 0), 0.0101788, 1e-7);
    EXPECT_NEAR(oscillationSpeed(amplitude, 100, 2.5), 0, 1e-12); // a quarter period
}

TEST(Oscillation, EndsAfterItsCyclesButOneCycleRunsUntilStop) {
    // Three cycles of 10 s end after 30 s; with one cycle the function never reports done.
    EXPECT_FALSE(oscillationDone(3, 100, 30));
    EXPECT_TRUE(oscillationDone(3, 100, 30.2));
    EXPECT_FALSE(oscillationDone(1, 100, 1e6));
}

TEST(Readout, PressureAreaAndMolecularArea) {
    EXPECT_NEAR(surfacePressure(-0.0007848, 39.24), 20, 1e-9);
    // Area falls by 75 mm² per mm of travel, twice over on a symmetric trough: 24300 - 7500 =
    // 16800.
    EXPECT_NEAR(troughArea(trough(true), 50), 16800, 1e-9);
    EXPECT_NEAR(troughArea(trough(false), 50), 20550, 1e-9);
    // 16800 mm² over 2e16 molecules: 0.84 nm² each.
    EXPECT_NEAR(molecularArea_nm2(16800, 2e16), 0.84, 1e-12);
}

TEST(RowBalances, EachUsageGivesTheTroughsItsBalances) {
    struct Case {
        int trough;
        int usage;
        bool balance0;
        bool balance1;
    };
    const Case cases[] = {
        {0, 0, true, false},  {1, 0, false, true},  // each trough its own
        {0, 1, true, true},   {1, 1, false, false}, // both on trough 1
        {0, 2, false, false}, {1, 2, true, true},   // both on trough 2
    };
    for (const Case& c : cases) {
        const RowBalances b = rowBalances(c.trough, c.usage);
        EXPECT_EQ(b.balance0, c.balance0) << c.trough << " " << c.usage;
        EXPECT_EQ(b.balance1, c.balance1) << c.trough << " " << c.usage;
    }
}

TEST(BarrierStateCode, FollowsItsOrderOfPrecedence) {
    struct Case {
        BarrierStateInputs in;
        int expected;
    };
    const Case cases[] = {
        {{2, 0, true, true, 1}, 5},                                     // the end switch first
        {{0, 0, true, true, 1}, 0},                                     // idle
        {{0, 3, true, true, 1}, 0},                                     // stopping
        {{0, 12, true, true, 1}, 1},                                    // paused
        {{0, 12, false, true, 1}, 4},                                   // on target
        {{0, 12, false, false, 1}, 2},                                  // compressing
        {{0, 13, false, false, -1}, 3}, {{4, 12, false, false, 0}, -1}, // standing off target
    };
    for (const Case& c : cases)
        EXPECT_EQ(barrierStateCode(c.in), c.expected) << c.expected;
}

TEST(BamImageName, CountsTenthsOfAMicrodaySinceJune2003) {
    // Each day past 37775 adds 1e9 to a base of 1e14, so 943 days give 100943000000000; the flag
    // picks jpg over bmp.
    EXPECT_EQ(bamImageName(38718.0, true), "100943000000000.jpg");
    EXPECT_EQ(bamImageName(38718.0, false), "100943000000000.bmp");
    EXPECT_EQ(bamImageName(37775.0, true), "100000000000000.jpg");
}
