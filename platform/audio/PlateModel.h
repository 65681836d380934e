#pragma once
// The vibrating plate of the surface-potential meter as the simulated sound card sees it. The
// left output drives the plate; the plate moves as a resonance near 160 Hz and its pick-up is the
// left input. The right output carries the compensation level as a square wave in step with the
// drive; the probe current on the right input is proportional to the surface potential minus
// that level and to the rate at which the probe capacitance changes, so it stands a quarter
// period off the plate's position. Potentials and levels are in sample units: the potential P
// is nulled by a compensation level of P.

#include <cstdint>
#include <random>

namespace qdx::audio {

struct PlateSettings {
    double resonanceHz = 161.0;
    double q = 30.0;
    double plateGain = 0.15; // pick-up amplitude per drive amplitude at the resonance
    double probeGain = 8.0;  // probe amplitude per (potential - level) at full-scale motion
    double potential = 0.0;  // surface potential, in compensation levels
    double noiseRms = 2.0;   // added to both inputs
    std::uint32_t seed = 1;
};

class PlateModel {
public:
    explicit PlateModel(const PlateSettings& settings = {}, int frameRate = 48000);

    const PlateSettings& settings() const { return settings_; }
    // Changes take effect at the next frame; the plate keeps moving.
    void setSettings(const PlateSettings& settings);
    void setPotential(double potential) { settings_.potential = potential; }
    void setFrameRate(int frameRate);

    // One block: `out` holds the frames played, `in` receives the frames recorded (16-bit
    // stereo, interleaved). Either may be null: no output plays silence.
    void process(const std::int16_t* out, std::int16_t* in, int frames);

private:
    void design();
    double noise();

    PlateSettings settings_;
    int frameRate_;
    double a1_ = 0, a2_ = 0, b0_ = 0; // x[n] = b0 (d[n] - d[n-2]) + a1 x[n-1] + a2 x[n-2]
    double d1_ = 0, d2_ = 0, x1_ = 0, x2_ = 0;
    double velocityScale_ = 0;
    double level_ = 0; // the compensation level last seen on the right output
    std::mt19937 random_;
    std::normal_distribution<double> normal_{0.0, 1.0};
};

// A double as a 16-bit sample: rounded, then held to the sample range.
std::int16_t toSample(double value);

} // namespace qdx::audio
