/*
 * Runs a fourth-order recursive filter one sample per call, keeping its last four inputs and
 * outputs newest first.
 */
#include "plim/dsp/SmoothingFilter.h"

namespace qdx::dsp {

namespace {
constexpr double kGain = 0.004824343357154233;
constexpr double kA[4] = {2.3695130072, -2.3139884144, 1.0546654059, -0.1873794924};
} // namespace

double SmoothingFilter::step(double x) {
    // Feed-forward weights 1, 4, 6, 4, 1 scaled by kGain, plus feedback through kA on the last
    // four outputs.
    const double y = kGain * (x + 4.0 * x_[0] + 6.0 * x_[1] + 4.0 * x_[2] + x_[3]) + kA[0] * y_[0] +
                     kA[1] * y_[1] + kA[2] * y_[2] + kA[3] * y_[3];
    // Shifting from the oldest end moves each value before it is overwritten.
    for (int i = 3; i > 0; --i) {
        x_[i] = x_[i - 1];
        y_[i] = y_[i - 1];
    }
    x_[0] = x;
    y_[0] = y;
    return y;
}

void SmoothingFilter::reset() {
    for (int i = 0; i < 4; ++i)
        x_[i] = y_[i] = 0.0;
}

} // namespace qdx::dsp
