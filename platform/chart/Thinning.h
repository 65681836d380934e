#pragma once
// Picks the points of a curve worth drawing at a given resolution, so a graph of a million rows
// draws a few thousand segments and marks and looks the same. Pure: the data and the pixel
// mapping in, record indices out, in record order.
//
// The line: consecutive points in one column of the grid keep the first, the lowest, the
// highest and the last, since the line through them covers what the whole run covered;
// consecutive points beyond one side of the view keep only the first and the last, since the
// segments between them never enter it. A gap is kept as its own index (its point is NaN).
// The marks: a point whose mark-grid cell already holds a mark adds nothing to be seen.

#include "platform/chart/CurveData.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace qdx::chart {

// Coordinate to pixel along one axis: linear, or linear in log10 on a log axis.
struct AxisMap {
    bool log = false;
    double lower = 0;  // the coordinate (its log10 on a log axis) at `origin`
    double origin = 0; // pixel
    double scale = 1;  // pixels per unit (per decade on a log axis); negative upwards

    double pixel(double v) const { return origin + ((log ? std::log10(v) : v) - lower) * scale; }
};

// The visible rectangle in pixels and the cell sizes of the two grids.
struct DrawView {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    double lineCell = 1; // 0: the curve draws no line
    double markCell = 0; // 0: the curve draws no marks
};

struct PointsToDraw {
    std::vector<std::size_t> line;
    std::vector<std::size_t> marks;
};

PointsToDraw pointsToDraw(const CurveData& data, const AxisMap& x, const AxisMap& y,
                          const DrawView& view);

} // namespace qdx::chart
