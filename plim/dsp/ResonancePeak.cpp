/*
 * Searches a magnitude spectrum for the resonance, formats it for display and lists chart points;
 * bin i stands for i × frameRate/length Hz.
 */
#include "plim/dsp/ResonancePeak.h"

#include <algorithm>
#include <cmath>

namespace qdx::dsp {

double findResonance(const double* magnitudes, int length, double frameRate, double low,
                     double high) {
    const double df = frameRate / length;
    double maximum = 0.0;
    double minimum = 1e99;
    int peak = 0;
    // E.g. frameRate 48000 and length 4095 give df ≈ 11.72 Hz, so a 120–180 Hz band covers bins 10
    // to 15.
    for (int i = int(std::trunc(low / df)); i < high / df && i < length; ++i) {
        if (i < 0)
            continue;
        if (magnitudes[i] > maximum) {
            maximum = magnitudes[i];
            peak = i;
        }
        if (magnitudes[i] < minimum)
            minimum = magnitudes[i];
    }
    // Gives 0 for an empty band or a peak in bin 0 (peak stays 0), for a zero minimum, or for a
    // peak at most three times the minimum.
    if (peak * df == 0.0 || !(minimum > 0.0) || maximum / minimum <= 3.0)
        return 0.0;
    // Down the flank; a spectrum that stays high to the band's start stops at bin 1.
    int j = peak - 1;
    // Returns the first bin at or below 5/6 of the peak. A peak at 12 with bins 11 and 10 above
    // and 9 below gives 9 × df.
    while (j > 1 && magnitudes[j] > 5.0 / 6.0 * maximum)
        --j;
    return std::max(j, 1) * df;
}

QString resonanceText(double frequency) {
    if (frequency == 0.0)
        return "Not Found";
    // Half-up to tenths, e.g. 140.64 gives 140.6; 15 significant digits hide the binary residue of
    // × 0.1.
    return QString::number(std::floor(frequency * 10.0 + 0.5) * 0.1, 'g', 15);
}

std::vector<std::pair<double, double>> responsePoints(const double* magnitudes, int length,
                                                      double frameRate) {
    const double df = frameRate / length;
    std::vector<std::pair<double, double>> points;
    for (int i = 1; i < length; ++i) {
        // The first point above 300 Hz is kept before the loop stops.
        points.emplace_back(i * df, magnitudes[i] * 1e-9);
        if (i * df > 300.0)
            break;
    }
    return points;
}

} // namespace qdx::dsp
