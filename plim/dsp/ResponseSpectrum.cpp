/*
 * Turns a recorded period into an unshaped magnitude spectrum, with the response array reused for
 * the result and the sequence's own FFT plan used.
 */
#include "plim/dsp/ResponseSpectrum.h"

#include <cmath>
#include <stdexcept>

namespace qdx::dsp {

void responseSpectrum(MLSGen<double>& sequence, double* response, TFFTBuf& in, TFFTBuf& out) {
    const int L = sequence.length();
    // Checked before deconvolve, so buffers that are too small leave response untouched.
    if (in.size() < L || out.size() < L)
        throw std::invalid_argument("FFT buffer size mismatch");
    sequence.deconvolve(response);
    for (int i = 0; i < L; ++i) {
        in.re(i) = response[i];
        in.im(i) = 0.0;
    }
    sequence.fft().forward(in, out);
    // Lets apply start at bin 0 even after an earlier search consumed out.
    out.rewind();
    TFFTBufOpGetAbs magnitude(response);
    out.apply(magnitude, L);
    if (sequence.shaped())
        unshapeSpectrum(response, L);
}

void unshapeSpectrum(double* magnitudes, int length) {
    // Multiplies bins 1 .. L/2-1 by √k, reversing their division in MakeShapedSequence.
    for (int k = 1; k <= length / 2 - 1; ++k)
        magnitudes[k] *= std::sqrt(double(k));
}

} // namespace qdx::dsp
