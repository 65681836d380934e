#pragma once
// What the experiment engine needs of a live graph window (the two isotherm graphs and the
// dipping graph): one point per recorded row, the axes a run starts with, and clearing. The
// window keeps its own buffer and redraws later: nothing here draws inside a sample.

#include "platform/db/Record.h"

namespace qdx::lbengine {

// Items of the isotherm graphs' axis choices that the engine names.
enum IsoGraphItem : int {
    kIsoTime_s = 0,
    kIsoBarrier_mm = 2,
    kIsoArea_cm2 = 4,
    kIsoMma_A2 = 6,
    kIsoPressure = 8,
    kIsoNone = 16, // right axis only
};

// Items of the dipping graph's axis choices that the engine names.
enum DipGraphItem : int {
    kDipLayerNo = 2,
    kDipTransfer = 5,
    kDipPressure1 = 12,
    kDipPressure2 = 13,
    kDipNone = 18, // right axis only
};

// The axes of a run: an item below 0 leaves that axis alone. X and Y take the item only while
// the user has chosen none; the right axis takes it always. A range with both ends 0 is
// automatic, else manual.
struct GraphAxes {
    bool clear = false; // empty the graph and re-plot, else only redraw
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

class GraphView {
public:
    virtual ~GraphView() = default;

    // No axis choices, no titles, no data.
    virtual void ResetGraph() = 0;
    virtual void SetAxes(const GraphAxes& axes) = 0;
    virtual void ClearData(bool clear) = 0;
    // One recorded row with its calculated fields, posted or not; null fields are gaps.
    virtual void AddPoint(const db::Record& row) = 0;
    // The chosen X item, -1 for none; clearXChoice makes it none.
    virtual int xChoice() const = 0;
    virtual void clearXChoice() = 0;
};

} // namespace qdx::lbengine
