#pragma once
// The calculation of one resonance search: a recorded period of the played sequence becomes
// the impulse response and then its magnitude spectrum, with the sequence's shaping undone.

#include "plim/dsp/Fftw.h"
#include "plim/dsp/Mls.h"

namespace qdx::dsp {

// In place over the sequence's length of values: deconvolution, FFT, |z| of each bin, and
// unshaping when the sequence was shaped. The two buffers hold at least that many elements and
// are written whole before they are read, so a caller keeps them from one search to the next.
void responseSpectrum(MLSGen<double>& sequence, double* response, TFFTBuf& in, TFFTBuf& out);

// Undoes the 1/sqrt(f) shaping of the played sequence on a magnitude spectrum of `length` bins.
void unshapeSpectrum(double* magnitudes, int length);

} // namespace qdx::dsp
