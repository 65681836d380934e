#pragma once
// The peak search of the resonance search over the magnitude spectrum of one sequence period:
// the drive frequency is taken on the lower flank, where the response has fallen to 5/6 of its
// peak, not at the peak.

#include <QString>

#include <utility>
#include <vector>

namespace qdx::dsp {

// The frequency in Hz, or 0 when the band [low, high) holds no peak at least three times its
// smallest value. `length` is the number of bins (the sequence period).
double findResonance(const double* magnitudes, int length, double frameRate, double low,
                     double high);

// What the frequency display shows: tenths of a hertz in the default number form, or
// "Not Found" for 0.
QString resonanceText(double frequency);

// The chart of the spectrum: (frequency, magnitude x 1e-9) from bin 1 up to the first point
// above 300 Hz.
std::vector<std::pair<double, double>> responsePoints(const double* magnitudes, int length,
                                                      double frameRate);

} // namespace qdx::dsp
