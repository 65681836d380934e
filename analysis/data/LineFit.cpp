/*
 * Fits a least-squares line through an index range of two parallel arrays, skipping points whose x
 * or y is -99999 or not finite, and gives where that line meets y = 0.
 */
#include "analysis/data/LineFit.h"

#include <algorithm>
#include <cmath>

namespace qdx::analysisdata {

namespace {

constexpr double kNullValue = -99999;

bool valid(double v) {
    return std::isfinite(v) && v != kNullValue;
}

} // namespace

LineFit fitLine(const std::vector<double>& x, const std::vector<double>& y, int first, int last) {
    LineFit fit;
    const int a = std::max(std::min(first, last), 0);
    // Clamped to the shorter array's end; with an empty array b is -1, the loop never runs and the
    // fit stays TooFewPoints.
    const int b =
        std::min(std::max(first, last), static_cast<int>(std::min(x.size(), y.size())) - 1);
    double sx = 0, sy = 0, sxy = 0, sxx = 0;
    for (int i = a; i <= b; ++i) {
        if (!valid(x[size_t(i)]) || !valid(y[size_t(i)]))
            continue;
        sx += x[size_t(i)];
        sy += y[size_t(i)];
        sxy += x[size_t(i)] * y[size_t(i)];
        sxx += x[size_t(i)] * x[size_t(i)];
        ++fit.points;
    }
    if (fit.points < 2)
        return fit;
    const double n = fit.points;
    // For (1,2),(2,4),(3,6): n 3, d = 14 - 36/3 = 2, slope (28 - 24)/2 = 2, intercept (12 - 2·6)/3
    // = 0.
    const double d = sxx - sx * sx / n;
    if (d == 0) {
        fit.status = LineFit::Status::EqualX;
        return fit;
    }
    fit.status = LineFit::Status::Fitted;
    fit.slope = (sxy - sx * sy / n) / d;
    fit.intercept = (sy - fit.slope * sx) / n;
    return fit;
}

QVariant criticalArea(const LineFit& fit) {
    if (fit.status != LineFit::Status::Fitted || fit.slope == 0)
        return {};
    return -fit.intercept / fit.slope;
}

} // namespace qdx::analysisdata
