/*
 * Tests for the two-pole resonator and its design, the quadrature detector and the smoothing
 * filter, driven with 160 Hz sines at 48000 Hz.
 */
#include "plim/dsp/Filter120_180.h"
#include "plim/dsp/QuadratureDetector.h"
#include "plim/dsp/SmoothingFilter.h"
#include "tests/plim/PlimTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

using namespace qdx::dsp;

using qdx::test::raised;

namespace {

// Evaluates H at z⁻¹ = e^(-2πif/rate) as b0(1 - z⁻²) / (1 - a1·z⁻¹ - a2·z⁻²). The numerator holds
// because the tests expect b1 = 0 and b2 = -b0, and the denominator's signs match the recursion
// checked below.
std::complex<double> responseAt(const ResonatorDesign& d, double f, double rate) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * f / rate);
    return d.b0 * (1.0 - z1 * z1) / (1.0 - d.a1 * z1 - d.a2 * z1 * z1);
}

} // namespace

TEST(Resonator, At160HzAndQ30ItHasUnitGainAndZeroPhaseAtItsCentre) {
    const ResonatorDesign d = DesignResonator(160.0, 48000.0, 30.0);
    EXPECT_NEAR(d.r, 0.999650995, 1e-9);
    EXPECT_NEAR(d.a2, -d.r * d.r, 1e-15);
    EXPECT_EQ(d.b1, 0.0);
    // b2 = -b0 with b1 = 0 puts zeros at DC and at half the rate.
    EXPECT_EQ(d.b2, -d.b0);
    const auto h = responseAt(d, 160.0, 48000.0);
    EXPECT_NEAR(std::abs(h), 1.0, 1e-9);
    EXPECT_NEAR(std::arg(h), 0.0, 1e-9);
    // 40 Hz below the centre, the gain is under 0.1.
    EXPECT_LT(std::abs(responseAt(d, 120.0, 48000.0)), 0.1);

    // A steady sine at the centre comes out as it went in.
    Resonator resonator;
    double worst = 0;
    // 48000 steps make one second; only the last 7999 are checked, after the start-up transient.
    for (int i = 0; i < 48000; ++i) {
        const double x = 1000.0 * std::sin(2 * std::numbers::pi * 160.0 * i / 48000.0);
        const double y = resonator.step(x);
        if (i > 40000)
            worst = std::max(worst, std::abs(y - x));
    }
    EXPECT_LT(worst, 0.01);
}

TEST(Resonator, AnImpulseGivesTheRecursionOfItsCoefficients) {
    Resonator resonator;
    resonator.design(150.0, 48000.0, kResonatorQ);
    const ResonatorDesign& d = resonator.coefficients();
    // The impulse traces y[n] = b0·x[n] + b2·x[n-2] + a1·y[n-1] + a2·y[n-2]: first b0, then a1·b0,
    // then a1²·b0 + a2·b0 - b0, when the impulse reaches the b2 term.
    EXPECT_DOUBLE_EQ(resonator.step(1.0), d.b0);
    EXPECT_DOUBLE_EQ(resonator.step(0.0), d.a1 * d.b0);
    EXPECT_NEAR(resonator.step(0.0), d.a1 * d.a1 * d.b0 + d.a2 * d.b0 - d.b0, 1e-15);
    resonator.design(150.0, 48000.0, kResonatorQ); // a redesign clears the state
    EXPECT_DOUBLE_EQ(resonator.step(0.0), 0.0);
}

TEST(Resonator, ADesignForZeroHertzNeverConverges) {
    // At 0 Hz the design throws the text shown instead of returning coefficients.
    EXPECT_EQ(raised([] { DesignResonator(0.0, 48000.0, 30.0); }),
              "Filter: warning: failed to converge\n");
}

TEST(QuadratureDetector, ASteadySineSettlesToAConstantPowerPerPeriod) {
    QuadratureDetector detector(160.0, 48000.0);
    std::vector<double> power; // mean of re^2 + im^2 over each 300-frame period
    double sum = 0;
    for (int i = 0; i < 48000; ++i) {
        const auto [re, im] =
            detector.step(1000.0 * std::sin(2 * std::numbers::pi * 160.0 * i / 48000.0));
        sum += re * re + im * im;
        // 160 Hz at 48000 Hz is 300 frames per cycle, so each mean covers one whole cycle.
        if (i % 300 == 299) {
            power.push_back(sum / 300);
            sum = 0;
        }
    }
    const double settled = power.back();
    // Each period in the second half must be within 1e-4 of the last one.
    for (std::size_t k = power.size() / 2; k < power.size(); ++k)
        EXPECT_NEAR(power[k] / settled, 1.0, 1e-4) << k;
    // The settled magnitude matches the input amplitude of 1000 to within 60.
    EXPECT_NEAR(std::sqrt(settled), 1000.0, 60.0);
}

TEST(SmoothingFilter, HasUnitGainAtDcAndStartsFromRest) {
    SmoothingFilter filter;
    EXPECT_NEAR(filter.step(1.0), 0.004824343357154233, 1e-15);
    double y = 0;
    for (int i = 0; i < 200; ++i)
        y = filter.step(1.0);
    // After 200 unit inputs, the output is 1 to within 1e-6.
    EXPECT_NEAR(y, 1.0, 1e-6);
    filter.reset();
    // After reset, the filter is at rest again, so zero in gives zero out.
    EXPECT_EQ(filter.step(0.0), 0.0);
}
