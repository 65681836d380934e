/*
 * Clears the state and sets c = f/frameRate, damping e = 1 - c, and the cosine and sine of 2πc.
 */
#include "plim/dsp/QuadratureDetector.h"

#include <cmath>
#include <numbers>

namespace qdx::dsp {

void QuadratureDetector::design(double f, double frameRate) {
    s1_ = s2_ = 0.0;
    c_ = f / frameRate;
    e_ = 1.0 - c_;
    const double omega = 2.0 * std::numbers::pi * c_;
    cos_ = std::cos(omega);
    sin_ = std::sin(omega);
}

} // namespace qdx::dsp
