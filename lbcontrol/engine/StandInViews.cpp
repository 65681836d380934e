#include "lbcontrol/engine/StandInViews.h"

namespace qdx::lbengine {

void StandInMainWindow::showReadout(const ReadoutTexts& texts) {
    const auto keep = [](std::optional<QString>& field, const std::optional<QString>& value) {
        if (value)
            field = value;
    };
    keep(readout.LDB0, texts.LDB0);
    keep(readout.LDB1, texts.LDB1);
    keep(readout.LDBrr0, texts.LDBrr0);
    keep(readout.LDBrr1, texts.LDBrr1);
    keep(readout.LDD0, texts.LDD0);
    keep(readout.LDD1, texts.LDD1);
    keep(readout.LDT0, texts.LDT0);
    keep(readout.LDPh0, texts.LDPh0);
    keep(readout.LDSpm0, texts.LDSpm0);
    keep(readout.LDAd0, texts.LDAd0);
}

void StandInGraph::ResetGraph() {
    xItem = yItem = -1;
    y2Item = -1;
    ++resets;
    ClearData(true);
}

// The x and y choices stick once set, until ResetGraph or clearXChoice; y2 follows every call that
// gives one.
void StandInGraph::SetAxes(const GraphAxes& axes) {
    lastAxes = axes;
    if (axes.xItem >= 0 && xItem < 0)
        xItem = axes.xItem;
    if (axes.yItem >= 0 && yItem < 0)
        yItem = axes.yItem;
    if (axes.y2Item >= 0)
        y2Item = axes.y2Item;
    if (axes.clear)
        ClearData(true);
}

void StandInGraph::ClearData(bool clear) {
    if (clear) {
        points = 0;
        lastPoint = {};
    }
}

void StandInGraph::AddPoint(const db::Record& row) {
    ++points;
    lastPoint = row;
}

// dataSender and remoteControl are not set here.
EngineViews StandInViews::views() {
    EngineViews v;
    v.mainWindow = &mainWindow;
    v.setupDialog = &setupDialog;
    v.barrierWindow = {&barrierWindow[0], &barrierWindow[1]};
    v.dipperWindow = &dipperWindow;
    v.isoGraph = {&isoGraph[0], &isoGraph[1]};
    v.dipGraph = &dipGraph;
    v.bamWindow = &bamWindow;
    v.bamServer = &bamServer;
    v.spmMeter = &spmMeter;
    return v;
}

} // namespace qdx::lbengine
