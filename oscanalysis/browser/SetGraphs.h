#pragma once
// What the graph window shows for a run or a whole set, as plain data read from the graph
// module's tables: titles, axis labels and two curves of points in the tables' order (the
// runs of a set by rising frequency). An empty field is the chart's null value, a gap.

#include <QString>

#include <vector>

namespace qdx::db {
class Table;
}

namespace qdx::oscbrowser {

struct GraphCurve {
    QString name;
    bool rightAxis = false;
    std::vector<double> x;
    std::vector<double> y;
};

struct GraphContent {
    QString title;
    QString xLabel;
    QString yLabel;
    QString rightLabel;
    std::vector<GraphCurve> curves;
};

// Kinds 1 and 2 of one run over its analysed rows: area with the pressure (1) or the
// corrected pressure (2) on the right axis.
GraphContent sourceGraph(int kind, const db::Table& rows);
// Kinds 1 to 4 of the whole set over its runs: G' and G'' versus frequency (1) or angular
// velocity (2), both on the left axis; G with the phase in degrees (3) or radians (4) on the
// right axis.
GraphContent setGraph(int kind, const db::Table& runs);

} // namespace qdx::oscbrowser
