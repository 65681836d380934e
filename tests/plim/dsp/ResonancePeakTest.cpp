/*
 * Tests for findResonance, which looks for the resonance in a magnitude spectrum within a
 * frequency band; resonanceText, which formats the result; and responsePoints, which builds chart
 * points. All use a 65535-bin spectrum at 48000 Hz.
 */
#include "plim/dsp/ResonancePeak.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qdx::dsp;

namespace {
constexpr int L = 65535;
constexpr double kRate = 48000.0;
// Bin width 48000 / 65535, about 0.7324 Hz.
constexpr double df = kRate / L;
} // namespace

TEST(ResonancePeak, TheDefaultBandIsBins68To273) {
    const struct {
        int peak;
        int expected; // bin of the answer, 0 for none
    } cases[] = {{67, 0}, {68, 67}, {150, 149}, {273, 272}, {274, 0}};
    // A lone peak of 10 over a floor of 1.0 gives the bin just below it, since that neighbour is
    // already under 5/6 of the peak; peaks at bins 67 and 274 lie outside the 50 to 200 Hz band.
    for (const auto& c : cases) {
        std::vector<double> m(L, 1.0);
        m[c.peak] = 10.0;
        const double f = findResonance(m.data(), L, kRate, 50, 200);
        EXPECT_DOUBLE_EQ(f, c.expected * df) << c.peak;
    }
}

TEST(ResonancePeak, TheFrequencyIsWhereTheLowerFlankFallsTo5Sixths) {
    std::vector<double> m(L, 1.0);
    m[200] = 12.0;
    m[201] = 11.0;
    m[199] = 10.5; // above 5/6 of the peak
    m[198] = 10.0; // at 5/6
    // 5/6 of 12 is 10: bin 199 at 10.5 is above it, and bin 198 at exactly 10 ends the walk.
    EXPECT_DOUBLE_EQ(findResonance(m.data(), L, kRate, 50, 200), 198 * df);
}

TEST(ResonancePeak, APeakUnderThreeTimesTheBandsMinimumIsNotFound) {
    std::vector<double> m(L, 1.0);
    m[150] = 2.9;
    EXPECT_EQ(findResonance(m.data(), L, kRate, 50, 200), 0.0);
    // The band's minimum is 1.0, so the peak must exceed 3; 2.9 fails and 3.1 passes.
    m[150] = 3.1;
    EXPECT_GT(findResonance(m.data(), L, kRate, 50, 200), 0.0);
    m[100] = 0.0; // a zero in the band
    EXPECT_EQ(findResonance(m.data(), L, kRate, 50, 200), 0.0);
}

TEST(ResonancePeak, TheFlankWalkStopsAtBinOne) {
    std::vector<double> m(L, 10.0);
    m[0] = 5.0;
    for (int i = 1; i < 5; ++i)
        m[i] = 39.0;
    m[5] = 40.0;
    // 5/6 of 40 is about 33.3; bins 4 down to 1, at 39, stay above it, and the answer is bin 1
    // rather than bin 0.
    EXPECT_DOUBLE_EQ(findResonance(m.data(), L, kRate, 0, 10), df);
}

TEST(ResonancePeak, TheDisplayShowsTenthsOfAHertz) {
    EXPECT_EQ(resonanceText(0.0), "Not Found");
    EXPECT_EQ(resonanceText(159.2344), "159.2");
    // Tenths round half up, and a whole number is shown without decimals.
    EXPECT_EQ(resonanceText(159.25), "159.3");
    EXPECT_EQ(resonanceText(160.0), "160");
    // 217 × 0.7324 is about 158.94 Hz.
    EXPECT_EQ(resonanceText(217 * df), "158.9");
}

TEST(ResonancePeak, TheChartEndsWithTheFirstPointAbove300Hz) {
    std::vector<double> m(L, 2e9);
    const auto points = responsePoints(m.data(), L, kRate);
    EXPECT_DOUBLE_EQ(points.front().first, df);
    // A magnitude of 2e9 shows as 2.0 on the chart, and the first point is bin 1, not bin 0.
    EXPECT_EQ(points.front().second, 2.0);
    EXPECT_GT(points.back().first, 300.0);
    EXPECT_LE(points[points.size() - 2].first, 300.0);
}
