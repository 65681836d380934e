#pragma once
// The narrow band-pass that each input channel of the meter passes before detection, tuned to
// the drive frequency (the plate resonates between 120 and 180 Hz).

#include "plim/dsp/Mkresonator.h"

namespace qdx::dsp {

class Resonator {
public:
    // Designed for 160 Hz, Q 30 at 48000 frames/s, as at program start.
    Resonator();

    // A new design clears the state.
    void design(double f, double frameRate, double q);
    // y[n] = b0 (x[n] - x[n-2]) + a1 y[n-1] + a2 y[n-2]
    double step(double x) {
        const double y = d_.b0 * x + s1_;
        s1_ = d_.a1 * y + s2_;
        s2_ = d_.a2 * y - d_.b0 * x;
        return y;
    }

    const ResonatorDesign& coefficients() const { return d_; }

private:
    ResonatorDesign d_;
    double s1_ = 0.0;
    double s2_ = 0.0;
};

inline constexpr double kResonatorQ = 30.0;

} // namespace qdx::dsp
