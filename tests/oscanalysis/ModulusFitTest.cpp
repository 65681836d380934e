// The reference values come from modulus_reference.py beside this file.

#include "oscanalysis/data/ModulusFit.h"
#include "oscanalysis/data/SourceExpKey.h"
#include "platform/clock/Clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace qdx;
using namespace qdx::oscdata;

namespace {

// Area 20000 + 500 cos ωt mm², pressure 20 - 5 cos(ωt + phase) mN/m at 10 mHz.
std::vector<RunRow> run(double t0, double t1, double phase) {
    const double w = twoPi() * 0.010;
    std::vector<RunRow> rows;
    for (double t = t0; t <= t1 + 1e-9; t += 1)
        rows.push_back({t, 20 - 5 * std::cos(w * t + phase), 20000 + 500 * std::cos(w * t)});
    return rows;
}

} // namespace

TEST(ModulusFit, AnElasticFilmInAntiphaseHasNoLoss) {
    const ModulusFit fit = analyseRun(run(0.5, 499.5, 0), 0.010);
    ASSERT_TRUE(fit.result) << fit.refusal.toStdString();
    const ModulusResult& r = *fit.result;
    EXPECT_EQ(r.periods, 3);
    EXPECT_DOUBLE_EQ(r.startTime_s, 199.5);
    ASSERT_EQ(r.window.size(), 300u);
    EXPECT_EQ(r.window.front(), 200u); // the row at 200.5 s
    EXPECT_NEAR(r.Area_Mean, 20000, 1e-9);
    EXPECT_NEAR(r.Area_Amplitude, 500, 1e-9);
    EXPECT_NEAR(r.Area_Phase, std::numbers::pi / 2, 1e-9);
    EXPECT_NEAR(r.SP_Mean, 20, 1e-9);
    EXPECT_NEAR(r.ST_Amplitude, 5, 1e-9);
    EXPECT_NEAR(r.G, 200, 1e-9);
    EXPECT_NEAR(r.Gr, 200, 1e-9);
    EXPECT_NEAR(r.Gi, 0, 1e-9);
    EXPECT_NEAR(r.Phase_Diff, 0, 1e-9);
    EXPECT_NEAR(r.Cos_Phase, 1, 1e-9);
}

TEST(ModulusFit, APhaseLeadOfThePressureGivesALossModulus) {
    const ModulusFit fit = analyseRun(run(0.5, 499.5, std::numbers::pi / 6), 0.010);
    ASSERT_TRUE(fit.result);
    const ModulusResult& r = *fit.result;
    EXPECT_NEAR(r.Gr, 173.205080757, 1e-8);
    EXPECT_NEAR(r.G, 200, 1e-8);
    EXPECT_NEAR(r.Gi, -100, 1e-8);
    EXPECT_NEAR(r.Phase_Diff, -std::numbers::pi / 6, 1e-10);
    // A whole-period oscillation is no drift.
    EXPECT_NEAR(r.ST_a1, 0, 1e-12);
    EXPECT_NEAR(r.ST_a0, 20, 1e-9);
}

TEST(ModulusFit, ARunOfExactlyFivePeriodsUsesFourAndLeavesTheStartRowOut) {
    const ModulusFit fit = analyseRun(run(0, 500, 0), 0.010);
    ASSERT_TRUE(fit.result);
    const ModulusResult& r = *fit.result;
    EXPECT_EQ(r.periods, 4);
    EXPECT_DOUBLE_EQ(r.startTime_s, 100);
    ASSERT_EQ(r.window.size(), 400u);
    EXPECT_EQ(r.window.front(), 101u); // the row at 100 s itself is left out
    EXPECT_NEAR(r.Phase_Diff, 0, 1e-10);
    EXPECT_NEAR(r.Gi, 0, 1e-8);
}

// A fast oscillation recorded for a little over two periods leaves one period to analyse: a line
// fitted to the pressure alone would take a slope from the oscillation itself and report a lag
// that the film does not have.
TEST(ModulusFit, AOnePeriodWindowKeepsThePhaseAndRemovesOnlyTheDrift) {
    const double f = 0.2;
    const double w = twoPi() * f;
    const struct Case {
        const char* what;
        double phase;
        double drift; // mN/m per s
    } cases[] = {
        {"elastic film", 0, 0},
        {"elastic film on a drifting balance", 0, 0.02},
        {"pressure leading by pi/6 on a drifting balance", std::numbers::pi / 6, 0.02},
        {"pressure lagging by pi/4", -std::numbers::pi / 4, -0.05},
    };
    for (const Case& c : cases) {
        std::vector<RunRow> rows;
        for (int i = 0; i < 44; ++i) {
            const double t = 0.3 + 0.25 * i;
            rows.push_back({t, 20 + c.drift * t - 5 * std::cos(w * t + c.phase),
                            20000 + 500 * std::cos(w * t)});
        }
        const ModulusFit fit = analyseRun(rows, f);
        ASSERT_TRUE(fit.result) << c.what;
        const ModulusResult& r = *fit.result;
        EXPECT_EQ(r.periods, 1) << c.what;
        EXPECT_EQ(r.window.size(), 20u) << c.what;
        EXPECT_NEAR(r.ST_a1, c.drift, 1e-9) << c.what;
        EXPECT_NEAR(r.ST_a0, 20, 1e-9) << c.what;
        EXPECT_NEAR(r.Phase_Diff, -c.phase, 1e-9) << c.what;
        EXPECT_NEAR(r.G, 200, 1e-7) << c.what;
    }
}

TEST(ModulusFit, ATrendTheOscillationCannotBeToldFromIsTheLineAlone) {
    const struct Case {
        const char* what;
        std::vector<double> times;
        std::vector<double> pressures;
        double ST_a1;
        double ST_a0;
    } cases[] = {
        {"three rows: too few to fit a line and an oscillation together",
         {0, 1, 2},
         {1, 3, 5},
         2,
         1},
        {"every row at a node of the sine (half periods apart): the sine is no help",
         {0, 2.5, 5, 7.5, 10},
         {1, 6, 11, 16, 21},
         2,
         1},
        // Sine and cosine alternate together, so only their sum is known; the alternating part
        // of the pressure stays in the line: its mean is 0.2 above 1 + 2t.
        {"two rows a period: sine and cosine in step",
         {0.5, 3, 5.5, 8, 10.5},
         {3, 6, 13, 16, 23},
         2,
         1.2},
    };
    for (const Case& c : cases) {
        const PressureTrend trend = pressureTrend(c.times, c.pressures, twoPi() * 0.2);
        EXPECT_DOUBLE_EQ(trend.ST_a1, c.ST_a1) << c.what;
        EXPECT_DOUBLE_EQ(trend.ST_a0, c.ST_a0) << c.what;
    }
}

TEST(ModulusFit, AllTimesEqualGiveSlopeOneAndNoResult) {
    const std::vector<double> t = {5, 5, 5, 5};
    const std::vector<double> p = {1, 2, 3, 6};
    const PressureTrend trend = pressureTrend(t, p, twoPi() * 0.010);
    EXPECT_EQ(trend.ST_a1, 1.0);
    EXPECT_DOUBLE_EQ(trend.ST_a0, (12.0 - 20.0) / 4);
    std::vector<RunRow> rows;
    for (size_t i = 0; i < t.size(); ++i)
        rows.push_back({t[i], p[i], 20000.0 + double(i)});
    const ModulusFit fit = analyseRun(rows, 0.010);
    EXPECT_FALSE(fit.result);
    EXPECT_FALSE(fit.refusal.isEmpty());
}

TEST(ModulusFit, APhaseDifferenceOutsideHalfATurnWrapsIntoIt) {
    // Area phase and pressure deviation phase 3π/2 apart, either way round, before wrapping.
    const double w = twoPi() * 0.010;
    const double q = std::numbers::pi / 4;
    const struct Case {
        const char* what;
        double areaPhase;
        double pressurePhase;
        double wrapped;
    } cases[] = {
        {"down from above pi", 3 * q, -3 * q, -2 * q},
        {"up from below -pi", -3 * q, 3 * q, 2 * q},
    };
    for (const Case& c : cases) {
        std::vector<RunRow> rows;
        for (double t = 0.5; t < 500; t += 1)
            rows.push_back({t, 20 - 5 * std::sin(w * t + c.pressurePhase),
                            20000 + 500 * std::sin(w * t + c.areaPhase)});
        const ModulusFit fit = analyseRun(rows, 0.010);
        ASSERT_TRUE(fit.result) << c.what;
        const ModulusResult& r = *fit.result;
        EXPECT_NEAR(r.Area_Phase, c.areaPhase, 1e-9) << c.what;
        EXPECT_NEAR(std::abs(r.Area_Phase - r.ST_Phase), 6 * q, 0.05) << c.what;
        EXPECT_NEAR(r.Phase_Diff, c.wrapped, 0.05) << c.what;
        // Wrapped by exactly one turn, towards zero.
        const double turn = r.Area_Phase > r.ST_Phase ? twoPi() : -twoPi();
        EXPECT_NEAR(r.Phase_Diff, r.Area_Phase - r.ST_Phase - turn, 1e-12) << c.what;
        EXPECT_LE(std::abs(r.Phase_Diff), std::numbers::pi) << c.what;
        EXPECT_NEAR(r.Gi, 200 * std::sin(c.wrapped), 10) << c.what;
    }
}

TEST(ModulusFit, ARunWithoutADefinedResultIsRefused) {
    std::vector<RunRow> gap = run(0.5, 499.5, 0);
    gap[300].pressure.reset(); // a row of the window without a balance reading
    std::vector<RunRow> still = run(0.5, 499.5, 0);
    for (RunRow& r : still)
        r.area = 20000; // no area change: no amplitude to divide by
    const struct Case {
        const char* what;
        std::vector<RunRow> rows;
        double f;
    } cases[] = {
        {"no frequency", run(0.5, 499.5, 0), 0},
        {"negative frequency", run(0.5, 499.5, 0), -0.01},
        {"no rows", {}, 0.010},
        {"under two rows in the window", run(0.5, 150.5, 0), 0.010},
        {"a window row without pressure", gap, 0.010},
        {"no area change", still, 0.010},
    };
    for (const Case& c : cases) {
        const ModulusFit fit = analyseRun(c.rows, c.f);
        EXPECT_FALSE(fit.result) << c.what;
        EXPECT_FALSE(fit.refusal.isEmpty()) << c.what;
    }
    // A row outside the window may lack a reading.
    std::vector<RunRow> early = run(0.5, 499.5, 0);
    early[10].area.reset();
    EXPECT_TRUE(analyseRun(early, 0.010).result);
}

TEST(SourceExpKey, TheStartToTheSecondFoldsIntoThirtyTwoBits) {
    const auto days = [](int y, int mo, int d, int h, int mi, int s, int ms) {
        return toDays(QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms)));
    };
    EXPECT_EQ(SourceExpKey(days(2000, 1, 1, 0, 0, 0, 0)), 324172800);
    // Midnight starts its own day, also after a month of 30 days.
    EXPECT_EQ(SourceExpKey(days(2024, 5, 1, 0, 0, 0, 0)), 1106265600);
    EXPECT_EQ(SourceExpKey(days(2024, 1, 31, 23, 59, 59, 0)), 1098230399);
    // Milliseconds are dropped: the whole second shares one key.
    EXPECT_EQ(SourceExpKey(days(2024, 1, 31, 23, 59, 59, 999)), 1098230399);
    // The stored day and time of day as they stand: 02:30 exists on every stored day, even
    // where a clock change skips it.
    EXPECT_EQ(SourceExpKey(days(2024, 3, 31, 1, 0, 0, 0) + 1.5 / 24) -
                  SourceExpKey(days(2024, 3, 31, 1, 0, 0, 0)),
              5400);
}
