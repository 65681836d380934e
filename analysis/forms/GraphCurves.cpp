/*
 * Keeps a grid of curves in which every curve holds one x and one y slot per graph point. addCurve
 * creates curves at the current length and resize keeps all curves at the same length, filling new
 * slots with chart::kNullValue. Curve numbers go through at(), so an unknown curve throws
 * std::out_of_range, while setPoint silently ignores a point outside the range.
 */
#include "analysis/forms/GraphCurves.h"

#include "platform/chart/CurveData.h"

#include <algorithm>

namespace qdx::analysisforms {

int GraphCurves::addCurve(const QString& label, chart::Axis axis) {
    if (curveCount() >= kMaxCurves)
        return -1;
    Curve c{label, axis, std::vector<double>(size_t(points_), chart::kNullValue),
            std::vector<double>(size_t(points_), chart::kNullValue)};
    curves_.push_back(std::move(c));
    return curveCount() - 1;
}

void GraphCurves::setLabel(int curve, const QString& label) {
    curves_.at(size_t(curve)).label = label;
}

void GraphCurves::resize(int points) {
    // A negative count becomes zero, which empties every curve.
    points_ = std::max(points, 0);
    for (Curve& c : curves_) {
        c.x.resize(size_t(points_), chart::kNullValue);
        c.y.resize(size_t(points_), chart::kNullValue);
    }
}

void GraphCurves::setPoint(int curve, int point, double x, double y) {
    Curve& c = curves_.at(size_t(curve));
    if (point < 0 || point >= points_)
        return;
    c.x[size_t(point)] = x;
    c.y[size_t(point)] = y;
}

void GraphCurves::clear() {
    curves_.clear();
    points_ = 0;
}

} // namespace qdx::analysisforms
