#pragma once
// The least-squares straight line through a run of a curve's points, as the graph window fits
// it between two picked points, and the critical area it gives. Pure.

#include <QVariant>

#include <vector>

namespace qdx::analysisdata {

struct LineFit {
    enum class Status {
        Fitted,
        TooFewPoints, // under two points with both values
        EqualX,       // every point on one x: no line y(x)
    };
    Status status = Status::TooFewPoints;
    double slope = 0;
    double intercept = 0;
    int points = 0; // the points the sums took
};

// The line through the points first..last (either order) of x and y; a point whose x or y is
// the null value -99999 or not finite is left out.
LineFit fitLine(const std::vector<double>& x, const std::vector<double>& y, int first, int last);

// Where the line reaches y = 0: -intercept / slope; null for a horizontal line.
QVariant criticalArea(const LineFit& fit);

} // namespace qdx::analysisdata
