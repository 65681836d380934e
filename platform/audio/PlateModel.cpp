/*
 * Simulates the plate that the simulated sound card drives. design() turns the settings and frame
 * rate into the coefficients of a two-pole resonator and a velocity scale. process() then runs
 * each frame: the left output drives the resonator, and the right output's sign-tracked level sets
 * the probe's bias. The probe signal is the bias difference times the plate's negated velocity,
 * and Gaussian noise is added to both recorded channels. The setters only redesign the
 * coefficients; the filter state carries over, so the plate keeps moving.
 */
#include "platform/audio/PlateModel.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace qdx::audio {

std::int16_t toSample(double value) {
    // A NaN compares unequal to itself, so it becomes silence instead of reaching clamp and lrint.
    if (!(value == value))
        return 0;
    return std::int16_t(std::lrint(std::clamp(value, -32768.0, 32767.0)));
}

PlateModel::PlateModel(const PlateSettings& settings, int frameRate)
    : settings_(settings), frameRate_(frameRate), random_(settings.seed) {
    design();
}

void PlateModel::setSettings(const PlateSettings& settings) {
    // Reseeding only on a new seed lets the noise sequence run on undisturbed when other settings
    // change.
    const bool reseed = settings.seed != settings_.seed;
    settings_ = settings;
    if (reseed)
        random_.seed(settings.seed);
    design();
}

void PlateModel::setFrameRate(int frameRate) {
    frameRate_ = frameRate;
    design();
}

// A two-pole resonance with zeros at DC and Nyquist, scaled to the plate gain at its centre.
void PlateModel::design() {
    // For example, 161 Hz at 48000 frames per second gives theta ≈ 0.02107 rad per frame, and with
    // q 30 the pole radius is r ≈ 0.99965.
    const double theta = 2.0 * std::numbers::pi * settings_.resonanceHz / frameRate_;
    const double r = std::exp(-theta / (2.0 * settings_.q));
    a1_ = 2.0 * r * std::cos(theta);
    a2_ = -r * r;
    const std::complex<double> z1 = std::polar(1.0, -theta);
    // z1 stands for z^-1 at the centre frequency, so this is the filter's magnitude there;
    // dividing plateGain by it makes the peak gain exactly plateGain.
    const double response = std::abs((1.0 - z1 * z1) / (1.0 - a1_ * z1 - a2_ * z1 * z1));
    b0_ = settings_.plateGain / response;
    // This is 1/theta (≈ 47.45 for 161 Hz at 48000), so the one-frame difference of a sine at
    // resonance comes back to the sine's own amplitude.
    velocityScale_ = frameRate_ / (2.0 * std::numbers::pi * settings_.resonanceHz);
}

double PlateModel::noise() {
    return settings_.noiseRms > 0 ? settings_.noiseRms * normal_(random_) : 0.0;
}

void PlateModel::process(const std::int16_t* out, std::int16_t* in, int frames) {
    for (int i = 0; i < frames; ++i) {
        const double drive = out ? out[2 * i] : 0.0;
        const double square = out ? out[2 * i + 1] : 0.0;
        // The level latches on the drive's sign and holds on zero drive. Drive 1000 with right
        // 1500, or drive -1000 with right -1500, both give level 1500, so a square wave in step
        // with the drive reads as a constant level.
        if (drive > 0)
            level_ = square;
        else if (drive < 0)
            level_ = -square;
        // d2_ still holds the drive from two frames back here; the shifts come after the output is
        // computed.
        const double x = b0_ * (drive - d2_) + a1_ * x1_ + a2_ * x2_;
        d2_ = d1_;
        d1_ = drive;
        // The capacitance falls as the plate moves out: the probe sees minus its velocity.
        const double motion = -(x - x1_) * velocityScale_;
        x2_ = x1_;
        x1_ = x;
        const double probe =
            settings_.probeGain * (settings_.potential - level_) * motion / 32768.0;
        if (in) {
            in[2 * i] = toSample(x + noise());
            in[2 * i + 1] = toSample(probe + noise());
        }
    }
}

} // namespace qdx::audio
