#pragma once
// The trough monitor's main window: a bar across the top of the screen with the menus, the
// New Experiment button, the readout of both balances, temperature, pH, surface potential and
// AD, the two balances' filter choices, the sample interval and graph buffer, and the status
// bar. At its first showing it opens the device link (no device is required), derives what
// the chain offers and sets the balances' filters; closing is refused while a run is on, and
// at the end only the BAM elevator is held.

#include "lbcontrol/forms/ReadoutLabels.h"
#include "lbcontrol/forms/StatusPanels.h"
#include "lbcontrol/forms/TFormExpSetup.h"
#include "troughmonitor/engine/MonitorViews.h"

#include <QMainWindow>

#include <memory>

namespace qdx::tmengine {
class TExpDevModule;
}

namespace qdx::tmforms {

namespace Ui {
class TForm1;
}

class TroughMonitorWindows;

class TForm1 : public QMainWindow,
               public tmengine::MonitorWindowView,
               public lbforms::ExpSetupHost,
               public lbforms::ExpSetupProgram {
    Q_OBJECT
public:
    static constexpr int kStatusPanels = 2;
    // Program exit code when the device link cannot be opened.
    static constexpr int kStartFailed = 1;

    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The windows and modules made after this one; set before the first showing.
    void setWindows(TroughMonitorWindows* windows);

    void NewIsothermClick();
    void ExperimentalSetup1Click();
    void EditDB1Click();
    void EditDevParms1Click();
    void MnuTr0CtrlsClick();
    void Tr0GraphClick();
    void MnuBamCtrlsClick();
    void MnuSpmExtCtrlsClick();
    void MnuSpmCtrlsClick();
    void About1Click();
    // Balance 0 or 1, filter "1" Heavy, "2" Medium, "0" Light.
    void setFilter(int balance, const char* filter);
    void BamServerBamServerEvent();

    // Runs once, at the first showing. False when the program must end: the window is then
    // hidden and the application asked to exit with kStartFailed.
    bool FormShow();
    bool FormCloseQuery();
    void FormClose();

    // tmengine::MonitorWindowView
    const tmengine::MonitorCapabilities& capabilities() const override { return caps_; }
    void showReadout(const lbengine::ReadoutTexts& texts) override;
    void setStatusText(int panel, const QString& text) override;

    // lbforms::ExpSetupHost
    void experimentStarted() override;
    void showTrough2Captions(const QString&, const QString&, const QString&) override {}
    void showGraph(int graph) override;

    // lbforms::ExpSetupProgram
    void setupStarted() override;
    void setupAbandoned() override;

    QString statusText(int panel) const;
    // Null before the first showing and after closing.
    tmengine::TExpDevModule* devModule() const { return module_; }
    bool startFailed() const { return startFailed_; }

    bool ExpStartedOnce = false;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void connectActions();
    bool openLink();
    void terminate();
    void deriveCapabilities();
    void takeBamLift();
    void enableMenus();
    void connectOutsideServices();

    std::unique_ptr<Ui::TForm1> ui_;
    TroughMonitorWindows* windows_ = nullptr;
    tmengine::TExpDevModule* module_ = nullptr; // a child of the window
    lbforms::StatusPanels panels_;
    lbforms::ReadoutLabels readout_;
    tmengine::MonitorCapabilities caps_;
    bool dataSocket_ = false; // LBDev.DataSocket at the first showing
    bool shown_ = false;
    bool startFailed_ = false;
    bool closed_ = false;
};

} // namespace qdx::tmforms
