#pragma once
// Stand-ins for the windows and links that come later: each keeps what the engine reads back
// (Rec On down, Stop down, the BAM choices) and what it was last told, and answers "not
// available" where the real one can fail. The engine answers with them until the main window
// sets the real ones; tests read them.

#include "lbcontrol/engine/EngineViews.h"

#include <map>
#include <utility>

namespace qdx::lbengine {

class StandInMainWindow : public MainWindowView {
public:
    const Capabilities& capabilities() const override { return caps; }
    void showReadout(const ReadoutTexts& texts) override;
    void setStatusText(int panel, const QString& text) override { panels[panel] = text; }
    void setNewExpCondition(NewExpEnabler enabler, const QString& name, bool state) override {
        conditions[{enabler, name}] = state;
    }

    Capabilities caps;
    ReadoutTexts readout;
    std::map<int, QString> panels;
    std::map<std::pair<NewExpEnabler, QString>, bool> conditions;
};

class StandInBarrierWindow : public BarrierWindowView {
public:
    bool recOnDown() const override { return recOn; }
    void showRecOnDown() override { recOn = true; }
    void showRecOffDown() override { recOn = false; }
    void showStopDown() override { stopDown = true; }
    void setCondition(BarrierEnabler enabler, const QString& name, bool state) override {
        conditions[{enabler, name}] = state;
    }
    void setSetupEnabled(bool enabled) override { setupEnabled = enabled; }
    void setStopAndRecOnEnabled(bool enabled) override { stopAndRecOnEnabled = enabled; }
    void closeWindows() override { ++closes; }

    bool recOn = false; // Rec Off is down at start
    bool stopDown = true;
    bool setupEnabled = false;
    bool stopAndRecOnEnabled = true;
    int closes = 0;
    std::map<std::pair<BarrierEnabler, QString>, bool> conditions;
};

class StandInDipperWindow : public DipperWindowView {
public:
    void show() override { shown = true; }
    void close() override { shown = false; }
    void showStopDown() override { stopDown = true; }
    void showDipperStopDown(int dipper) override { dipperStopDown[dipper] = true; }
    void setCondition(DipperEnabler enabler, const QString& name, bool state) override {
        conditions[{enabler, name}] = state;
    }
    void setTroughAndDipEnabled(bool enabled) override { troughAndDipEnabled = enabled; }
    void showHeadTrough(int trough) override { headTrough = trough; }
    bool autoDipChecked() const override { return autoDip; }
    void uncheckAutoDip() override { autoDip = false; }
    void pressStart() override { ++starts; }
    void pressStop() override { stopDown = true; }
    void setManualTroughsEnabled(bool enabled) override { manualTroughsEnabled = enabled; }
    void setDipEnabled(bool enabled) override { dipEnabled = enabled; }
    void releaseDip() override { dipDown = false; }

    bool shown = false;
    bool stopDown = true;
    bool dipperStopDown[2] = {true, true};
    bool troughAndDipEnabled = false;
    int headTrough = -1;
    bool autoDip = false;
    int starts = 0;
    bool manualTroughsEnabled = true;
    bool dipEnabled = true;
    bool dipDown = false;
    std::map<std::pair<DipperEnabler, QString>, bool> conditions;
};

// Keeps the axes it was given and how many points came since the last clear.
class StandInGraph : public GraphView {
public:
    void ResetGraph() override;
    void SetAxes(const GraphAxes& axes) override;
    void ClearData(bool clear) override;
    void AddPoint(const db::Record& row) override;
    int xChoice() const override { return xItem; }
    void clearXChoice() override { xItem = -1; }

    int xItem = -1;
    int yItem = -1;
    int y2Item = -1;
    GraphAxes lastAxes;
    int resets = 0;
    int points = 0;
    db::Record lastPoint;
};

// Manual grabbing, auto-grab off, trough 1, the lift standing.
class StandInBamWindow : public BamWindowView {
public:
    void showLiftPosition(const QString& text) override { liftPosition = text; }
    bool stopDown() const override { return stop; }
    void pressStop() override {
        stop = true;
        ++stops;
    }
    double liftSpeed() const override { return speed; }
    BamGrabOption grabOption() const override { return option; }
    bool autoGrabOn() const override { return autoGrab; }
    int selectedTrough() const override { return trough; }
    void Grab() override { ++grabs; }

    QString liftPosition;
    bool stop = true;
    int stops = 0;
    double speed = 0;
    BamGrabOption option = BamGrabOption::Manual;
    bool autoGrab = false;
    int trough = 1;
    int grabs = 0;
};

// No image server: it cannot be connected, and a grab only notes the name.
class StandInBamServer : public BamImageServer {
public:
    bool Connect() override { return false; }
    void Grab(const QString& fileName, int format) override {
        lastFileName = fileName;
        lastFormat = format;
    }

    QString lastFileName;
    int lastFormat = -1;
};

// No sound-card meter: never connected, so it reads 0.
class StandInSpmMeter : public SpmMeter {
public:
    int SpmConnect() override { return 0; }
    int SpmGetStatus() override { return -1; }
    double SpmGetValue() override { return 0; }
    bool lastReadingReady() const override { return false; }
    void SpmZero() override {}
    int SpmDisconnect() override { return 0; }
};

class StandInSetupDialog : public SetupDialogView {
public:
    void close() override { ++closes; }

    int closes = 0;
};

// One stand-in of each; views() points at them (no remote control, no publisher).
struct StandInViews {
    StandInMainWindow mainWindow;
    StandInSetupDialog setupDialog;
    StandInBarrierWindow barrierWindow[2];
    StandInDipperWindow dipperWindow;
    StandInGraph isoGraph[2];
    StandInGraph dipGraph;
    StandInBamWindow bamWindow;
    StandInBamServer bamServer;
    StandInSpmMeter spmMeter;

    EngineViews views();
};

} // namespace qdx::lbengine
