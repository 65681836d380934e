#include "platform/audio/PlateModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace qdx::audio;

namespace {

PlateSettings quiet() {
    PlateSettings s;
    s.plateGain = 1.0;
    s.noiseRms = 0;
    return s;
}

struct Response {
    double plate;      // amplitude of the left input
    double probe;      // amplitude of the right input
    double quadrature; // probe correlated with the plate's velocity, normalised
};

// Drives the plate for two seconds with a sine and a square level in step, then measures.
Response drive(PlateModel& model, double hz, double amplitude, double level) {
    const int rate = 48000;
    const int frames = 2 * rate;
    std::vector<std::int16_t> out(2 * frames), in(2 * frames);
    for (int i = 0; i < frames; ++i) {
        const double s = amplitude * std::sin(2 * std::numbers::pi * hz * i / rate);
        out[2 * i] = toSample(s);
        out[2 * i + 1] = toSample(s > 0 ? level : s < 0 ? -level : 0);
    }
    model.process(out.data(), in.data(), frames);
    double plate = 0, probe = 0, corr = 0, norm = 0;
    for (int i = frames / 2; i < frames; ++i) {
        plate = std::max(plate, std::abs(double(in[2 * i])));
        probe = std::max(probe, std::abs(double(in[2 * i + 1])));
        const double velocity = in[2 * i] - in[2 * i - 2];
        corr += velocity * in[2 * i + 1];
        norm += velocity * velocity;
    }
    return {plate, probe, corr / std::sqrt(norm) / probe};
}

} // namespace

TEST(PlateModel, ThePickUpIsTheDriveThroughAResonance) {
    PlateModel model(quiet());
    EXPECT_NEAR(drive(model, 161.0, 2000, 0).plate, 2000, 20);
    PlateModel off(quiet());
    EXPECT_LT(drive(off, 120.0, 2000, 0).plate, 2000 / 10.0);
}

TEST(PlateModel, TheProbeFollowsPotentialMinusLevelAQuarterPeriodOffThePlate) {
    auto probeAt = [&](double potential, double level) {
        PlateSettings s = quiet();
        s.potential = potential;
        PlateModel model(s);
        return drive(model, 161.0, 4000, level);
    };
    const Response up = probeAt(3000, 0);
    const Response twice = probeAt(6000, 0);
    const Response nulled = probeAt(3000, 3000);
    const Response down = probeAt(-3000, 0);
    EXPECT_NEAR(up.probe, 8.0 * 3000 * 4000 / 32768.0, 30);
    EXPECT_NEAR(twice.probe / up.probe, 2.0, 0.02);
    EXPECT_LE(nulled.probe, 1.0);
    EXPECT_NEAR(down.probe, up.probe, 1.0);
    // In phase with minus the velocity for a positive difference, against it for a negative one.
    EXPECT_LT(up.quadrature, -0.9);
    EXPECT_GT(down.quadrature, 0.9);
}

TEST(PlateModel, SamplesAreHeldToTheSixteenBitRange) {
    EXPECT_EQ(toSample(40000.0), 32767);
    EXPECT_EQ(toSample(-40000.0), -32768);
    EXPECT_EQ(toSample(1.6), 2);
    EXPECT_EQ(toSample(std::nan("")), 0);
}
