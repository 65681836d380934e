#pragma once
// The main window of the LB control program: a narrow bar across the top of the screen with
// the menus, the buttons for a new isotherm, dipping or alternate-dipping experiment, the live
// readout of every device and the status bar. When it is first shown it opens the device link
// through the experiment device module, checks the instrument and derives what it can do;
// closing is refused while an experiment runs, and a close leaves every moving device held.

#include "lbcontrol/engine/MainWindowView.h"
#include "lbcontrol/forms/Capabilities.h"
#include "lbcontrol/forms/ReadoutLabels.h"
#include "lbcontrol/forms/StatusPanels.h"
#include "lbcontrol/forms/TControlEnabler.h"
#include "lbcontrol/forms/TFormExpSetup.h"

#include <QMainWindow>

#include <array>
#include <memory>
#include <optional>

namespace qdx::lbengine {
class TExpDevModule;
}

namespace qdx::lblinks {
class EngineBamHost;
class TFormLBComm;
class TFormSender;
class Trough1Adapter;
} // namespace qdx::lblinks

namespace qdx::lbforms {

namespace Ui {
class TForm1;
}

class LBControlWindows;

class TForm1 : public QMainWindow, public lbengine::MainWindowView, public ExpSetupHost {
    Q_OBJECT
public:
    static constexpr int kStatusPanels = 11;
    // Program exit code when the start fails (no link, no complete trough).
    static constexpr int kStartFailed = 1;

    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The windows and modules made after this one; set before the first showing.
    void setWindows(LBControlWindows* windows);

    // Menu items and buttons.
    void NewIsothermClick();
    void NewDippingClick();
    void NewAltDippingClick();
    void EditDB1Click();
    void EditDevParms1Click();
    void ExperimentalSetup1Click();
    void MnuTr0CtrlsClick();
    void MnuTr1CtrlsClick();
    void MnuDipCtrlsClick();
    void MnuBamCtrlsClick();
    void Tr0GraphClick();
    void Tr1GraphClick();
    void DipGraphClick();
    void About1Click();
    void MnuSpmExtCtrlsClick();
    void MnuSpmCtrlsClick();
    // The BAM image service asks for a grab: the BAM window's "Grab Image".
    void BamServerBamServerEvent();

    // "Fill Exp Setup Table": a new experiment of kind 0 isotherm, 1 dipping, 2 alternate.
    void FillExpSetup(int kind);

    // Runs once, at the first showing (later calls do nothing). False when the program must
    // end: the window is then hidden and the application asked to exit with kStartFailed.
    bool FormShow();
    // True when the window may close.
    bool FormCloseQuery();
    void FormClose();

    // lbengine::MainWindowView
    const lbengine::Capabilities& capabilities() const override { return caps_; }
    void showReadout(const lbengine::ReadoutTexts& texts) override;
    void setStatusText(int panel, const QString& text) override;
    void setNewExpCondition(lbengine::NewExpEnabler enabler, const QString& name,
                            bool state) override;

    // ExpSetupHost
    void experimentStarted() override;
    void showTrough2Captions(const QString& controlsItem, const QString& graphItem,
                             const QString& graphCaption) override;
    void showGraph(int graph) override;

    QString statusText(int panel) const;
    // Null before the first showing and after closing.
    lbengine::TExpDevModule* devModule() const { return module_; }
    bool startFailed() const { return startFailed_; }
    const TControlEnabler& enabler(lbengine::NewExpEnabler which) const;
    // Made by the first showing: the remote control always, the publisher when the settings
    // ask for it and it can be made; null otherwise and after closing.
    lblinks::TFormLBComm* remoteControl() const { return remote_.get(); }
    lblinks::TFormSender* dataSender() const { return sender_.get(); }

    // Set by the set-up dialog's Start.
    bool ExpStartedOnce = false;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void connectActions();
    bool openLink();
    void deleteModule();
    void terminate();
    lbforms::ChainFacts chainFacts() const;
    void deriveCapabilities();
    void takeBamLift(int slot);
    void enableMenus();
    void showSetup(Qt::WindowModality modality);
    void initialiseSettings();
    void giveWindowsTheModule(lbengine::TExpDevModule* module);
    void connectOutsideServices();
    void startPublishing();
    void startRemoteControl();
    std::optional<QString> holdDevices();

    std::unique_ptr<Ui::TForm1> ui_;
    LBControlWindows* windows_ = nullptr;
    lbengine::TExpDevModule* module_ = nullptr; // a child of the window
    // These act on the module and go before it.
    std::unique_ptr<lblinks::EngineBamHost> bamHost_;
    std::unique_ptr<lblinks::Trough1Adapter> trough1_;
    std::unique_ptr<lblinks::TFormLBComm> remote_;
    std::unique_ptr<lblinks::TFormSender> sender_;
    StatusPanels panels_;
    ReadoutLabels readout_;
    std::array<TControlEnabler, 3> enablers_;
    lbengine::Capabilities caps_;
    bool shown_ = false;
    bool startFailed_ = false;
    bool closed_ = false;
};

} // namespace qdx::lbforms
