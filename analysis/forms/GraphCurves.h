#pragma once
// The curves of the graph window as the browser's graph builder fills them: up to 40, each a
// label, its Y axis and one (x, y) per point; every curve has as many points as the graph,
// the ones it has no value for null (-99999, drawn as gaps).

#include "platform/chart/AxisScale.h"

#include <QString>

#include <vector>

namespace qdx::analysisforms {

class GraphCurves {
public:
    static constexpr int kMaxCurves = 40;

    struct Curve {
        QString label;
        chart::Axis axis = chart::Axis::Y;
        std::vector<double> x;
        std::vector<double> y;
    };

    // The new curve's number; -1, adding nothing, when the graph holds 40 already.
    int addCurve(const QString& label, chart::Axis axis);
    void setLabel(int curve, const QString& label);
    // Grows (or cuts) every curve to this many points; new points are null.
    void resize(int points);
    void setPoint(int curve, int point, double x, double y);
    void clear();

    int curveCount() const { return static_cast<int>(curves_.size()); }
    int pointCount() const { return points_; }
    const Curve& curve(int curve) const { return curves_.at(size_t(curve)); }

private:
    std::vector<Curve> curves_;
    int points_ = 0;
};

} // namespace qdx::analysisforms
