#pragma once
// Fourth-order Butterworth low-pass at 0.2 of the Nyquist frequency with unit gain at DC,
// advanced once per audio block; it smooths the plate amplitude and the compensation output.

namespace qdx::dsp {

class SmoothingFilter {
public:
    double step(double x);
    void reset();

private:
    double x_[4] = {}; // x[k-1] .. x[k-4]
    double y_[4] = {}; // y[k-1] .. y[k-4]
};

} // namespace qdx::dsp
