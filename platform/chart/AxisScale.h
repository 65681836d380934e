#pragma once
// How an axis chooses its range: each end automatic (from the data, with a small margin) or
// manual, on a linear or a logarithmic scale. Pure, so the rules are tested without a chart.

#include "platform/chart/CurveData.h"

namespace qdx::chart {

enum class Axis { X, Y, Y2 }; // bottom, left, right

// The numbers are the ones the axis-scale dialog stores.
enum class ScaleControl { Auto = 0, ManualMin = 1, ManualMax = 2, ManualMinMax = 3 };

// The min and max are kept while the control is Auto, so a dialog shows the last manual range.
struct AxisScale {
    ScaleControl control = ScaleControl::Auto;
    double min = 0;
    double max = 10;

    bool manualMin() const {
        return control == ScaleControl::ManualMin || control == ScaleControl::ManualMinMax;
    }
    bool manualMax() const {
        return control == ScaleControl::ManualMax || control == ScaleControl::ManualMinMax;
    }
    bool operator==(const AxisScale&) const = default;
};

enum class AxisType { Linear, Log };

struct Range {
    double lower = 0;
    double upper = 10;
    bool operator==(const Range&) const = default;
};

// The range an axis shows for data spanning `data`. A manual end that a log axis cannot show
// (not above 0) counts as automatic; a manual minimum at or above the maximum is repaired
// rather than shown as an empty axis.
Range shownRange(const AxisScale& scale, AxisType type, const Extent& data);

} // namespace qdx::chart
