#pragma once
// How a curve is drawn: line, marks or both, the mark's shape and size, colour and width.

#include <QColor>

namespace qdx::chart {

enum class Plotting { PointsPlusLine, Line, Points };

enum class PointMark { Dot, Disc, Circle, Square, Diamond, Triangle, Cross, Plus, Star };

struct CurveStyle {
    Plotting plotting = Plotting::PointsPlusLine;
    PointMark mark = PointMark::Disc;
    double markSize_px = 4;
    double lineWidth_px = 1;
    QColor colour; // invalid: the chart's colour for the curve's index

    bool operator==(const CurveStyle&) const = default;
};

// Forty well-told-apart colours (the most curves a graph window holds), then round again.
QColor curveColour(int index);

} // namespace qdx::chart
