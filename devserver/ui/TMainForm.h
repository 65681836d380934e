#pragma once
// The device server's main window "Device Server": the launcher of the system's programs (the
// dialog "Run Experiment", a bar of measurement programs and one of extra programs, the
// manual-control program), the Setup dialog, the debug window and the about box. It refuses
// to close while a measurement program runs, closes the manual-control program first, and
// asks while ports are in use.

#include "devserver/ui/ProgramCatalog.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <memory>

class QCloseEvent;
class QEventLoop;

namespace qdx::bus {
class ServerSetup;
} // namespace qdx::bus

namespace qdx::server {
class BusPorts;
class ServerCore;
} // namespace qdx::server

namespace qdx::serverui {

namespace Ui {
class TMainForm;
}

class TAboutBox;
class TDebugForm;
class TExecCtlThread;
class TFormConfig;
class TFormRun;
class TUsbDeviceSelectionForm;
class WindowServerUi;

// The registry string naming the manual-control program (a name looked up beside the server,
// then on PATH, or a path); never written by the server.
inline constexpr const char* kManualControlProgramValue = "ManualControlProgram";
inline constexpr const char* kDefaultManualControlProgram = "corvale";

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // Makes the server's windows in their order: this one, Setup (which reads the settings),
    // Run Experiment (which finds the programs of the folders), the about box, the debug
    // window and the USB connection chooser; then starts the manual-control program when
    // Setup says so.
    TMainForm(server::ServerCore& core, bus::ServerSetup& setup, WindowServerUi& ui,
              server::BusPorts& ports, const QStringList& folders = launcherFolders(),
              QWidget* parent = nullptr);
    ~TMainForm() override;

    TFormConfig& setupDialog() { return *config_; }
    TFormRun& runDialog() { return *run_; }
    TAboutBox& aboutBox() { return *about_; }
    TDebugForm& debugWindow() { return *debug_; }
    TUsbDeviceSelectionForm& usbChooser() { return *usb_; }

    // The title of the running measurement program, empty when none.
    const QString& runningMeasurement() const { return runningMeasurement_; }
    // Launched programs running: the measurement program and the manual-control program.
    int runningPrograms() const { return runningCount_; }
    bool manualControlRunning() const;

    // The menu "Experiments" (also "Open" and "Select Experiment"): the dialog, then the
    // chosen program.
    void ExperimentsClick();
    void ManualControlClick();
    void SetupClick();
    void DebugWindowClick();
    void AboutClick();
    void TbarMeasClick(int section);
    void TbarExtClick(int section);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void startMeasurement(const QString& file, const QString& title);
    void measurementStarting(const QString& title);
    void measurementEnded();
    void manualControlStarting();
    void manualControlEnded();
    void closeManualControl();
    void addBarSections();
    void programFailed(const QString& file);

    std::unique_ptr<Ui::TMainForm> ui_;
    server::ServerCore& core_;
    bus::ServerSetup& setup_;
    WindowServerUi& serverUi_;
    TFormConfig* config_;
    TFormRun* run_;
    TAboutBox* about_;
    TDebugForm* debug_;
    TUsbDeviceSelectionForm* usb_;
    std::unique_ptr<TExecCtlThread> manualControl_;
    QString runningMeasurement_;
    int runningCount_ = 0;
    bool closing_ = false;
    QEventLoop* manualControlWait_ = nullptr;
};

} // namespace qdx::serverui
