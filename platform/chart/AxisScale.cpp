#include "platform/chart/AxisScale.h"

#include <cmath>
#include <utility>

namespace qdx::chart {

namespace {

// Share of the span left free beyond an automatic end, so points at the edge stay whole.
constexpr double kAutoMargin = 0.02;

// Works in log10 for a log axis, so every rule below is the linear one.
struct Scale {
    bool log;
    double to(double v) const { return log ? std::log10(v) : v; }
    double from(double v) const { return log ? std::pow(10.0, v) : v; }
    bool valid(double v) const { return std::isfinite(v) && (!log || v > 0); }
};

} // namespace

Range shownRange(const AxisScale& scale, AxisType type, const Extent& data) {
    const Scale s{type == AxisType::Log};
    const bool fixMin = scale.manualMin() && s.valid(scale.min);
    const bool fixMax = scale.manualMax() && s.valid(scale.max);

    double lower = 0;
    double upper = 1;
    if (!data.isEmpty()) {
        lower = s.to(data.min);
        upper = s.to(data.max);
    } else if (s.valid(scale.min) && s.valid(scale.max) && scale.min < scale.max) {
        lower = s.to(scale.min);
        upper = s.to(scale.max);
    }
    if (lower == upper) {
        const double half = lower == 0 || s.log ? 0.5 : std::abs(lower) * 0.05;
        lower -= half;
        upper += half;
    }
    if (fixMin)
        lower = s.to(scale.min);
    if (fixMax)
        upper = s.to(scale.max);
    if (fixMin && fixMax && lower > upper)
        std::swap(lower, upper);
    if (!(lower < upper)) {
        if (fixMax && !fixMin)
            lower = upper - 1;
        else
            upper = lower + 1;
    }

    const double margin = (upper - lower) * kAutoMargin;
    if (!fixMin)
        lower -= margin;
    if (!fixMax)
        upper += margin;
    return {s.from(lower), s.from(upper)};
}

} // namespace qdx::chart
