#pragma once
// Stand-ins for the trough monitor's windows until the main window sets its own: each keeps
// what it was last told. The graph, BAM and meter stand-ins are the LB engine's.

#include "lbcontrol/engine/StandInViews.h"
#include "troughmonitor/engine/MonitorViews.h"

#include <map>

namespace qdx::tmengine {

class StandInMonitorWindow : public MonitorWindowView {
public:
    const MonitorCapabilities& capabilities() const override { return caps; }
    void showReadout(const lbengine::ReadoutTexts& texts) override { shown.showReadout(texts); }
    void setStatusText(int panel, const QString& text) override { panels[panel] = text; }
    const lbengine::ReadoutTexts& readout() const { return shown.readout; }

    MonitorCapabilities caps;
    lbengine::StandInMainWindow shown; // keeps the fields that got a value
    std::map<int, QString> panels;
};

class StandInRunWindow : public RunWindowView {
public:
    void setGoStopEnabled(bool enabled) override { goStopEnabled = enabled; }
    void close() override { ++closes; }

    bool goStopEnabled = false;
    int closes = 0;
};

// One stand-in of each; views() points at them (no publisher).
struct StandInMonitorViews {
    StandInMonitorWindow mainWindow;
    StandInRunWindow runWindow;
    lbengine::StandInGraph graph;
    lbengine::StandInBamWindow bamWindow;
    lbengine::StandInBamServer bamServer;
    lbengine::StandInSpmMeter spmMeter;

    MonitorViews views();
};

} // namespace qdx::tmengine
