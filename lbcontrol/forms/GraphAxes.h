#pragma once
// The axes a run asks a live graph for: an item (-1 none) and a range per axis, where a range
// of 0 to 0 means automatic scaling.

namespace qdx::lbforms {

struct GraphAxes {
    bool clear = false; // empty the graph and re-plot
    int xItem = -1;
    double xMin = 0;
    double xMax = 0;
    int yItem = -1;
    double yMin = 0;
    double yMax = 0;
    int y2Item = -1;
    double y2Min = 0;
    double y2Max = 0;
};

} // namespace qdx::lbforms
