#include "plim/dsp/ResponseSpectrum.h"

#include <cmath>

namespace qdx::dsp {

void responseSpectrum(MLSGen<double>& sequence, double* response) {
    const int L = sequence.length();
    sequence.deconvolve(response);
    TFFTBuf a(L), b(L);
    for (int i = 0; i < L; ++i)
        a.re(i) = response[i];
    sequence.fft().forward(a, b);
    TFFTBufOpGetAbs magnitude(response);
    b.apply(magnitude, L);
    if (sequence.shaped())
        unshapeSpectrum(response, L);
}

void unshapeSpectrum(double* magnitudes, int length) {
    for (int k = 1; k <= length / 2 - 1; ++k)
        magnitudes[k] *= std::sqrt(double(k));
}

} // namespace qdx::dsp
