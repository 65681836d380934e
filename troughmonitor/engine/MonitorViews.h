#pragma once
// The windows and links the trough monitor's engine talks to. The graph, the BAM window and
// image server, the meter and the DataSocket publisher are the LB control program's
// interfaces; the main window and the run window are the trough monitor's own.

#include "lbcontrol/engine/BamWindowView.h"
#include "lbcontrol/engine/GraphView.h"
#include "lbcontrol/engine/LinkViews.h"
#include "lbcontrol/engine/MainWindowView.h"

#include <QString>

namespace qdx::tmengine {

// Derived once by the main window at its first showing; the engine only reads them. Those of
// the LB control program (the barrier, dipper and alternate-head ones stay false here), and
// the balances.
struct MonitorCapabilities : lbengine::Capabilities {
    bool HasBalance0 = false;
    bool HasBalance1 = false;
};

// Status panel 1 of the main window: the experiment.
inline constexpr int kPanelExperiment = lbengine::kPanelExperiment;

class MonitorWindowView {
public:
    virtual ~MonitorWindowView() = default;

    virtual const MonitorCapabilities& capabilities() const = 0;
    // LDB0, LDB1, LDT0, LDPh0, LDSpm0 and LDAd0; a field without a value is left as it stands.
    virtual void showReadout(const lbengine::ReadoutTexts& texts) = 0;
    virtual void setStatusText(int panel, const QString& text) = 0;
};

// The run window "Trough1 Controls": the engine ends a run through it.
class RunWindowView {
public:
    virtual ~RunWindowView() = default;

    virtual void setGoStopEnabled(bool enabled) = 0;
    virtual void close() = 0;
};

struct MonitorViews {
    MonitorWindowView* mainWindow = nullptr;
    RunWindowView* runWindow = nullptr;
    lbengine::GraphView* graph = nullptr; // "Trough1 Isotherm Data"
    lbengine::BamWindowView* bamWindow = nullptr;
    lbengine::BamImageServer* bamServer = nullptr;
    lbengine::SpmMeter* spmMeter = nullptr;
    lbengine::DataSenderView* dataSender = nullptr; // null unless publishing
};

} // namespace qdx::tmengine
