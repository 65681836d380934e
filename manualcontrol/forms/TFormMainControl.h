#pragma once
// The manual-control program's main window " Manual Control Unit". Beside the measurement
// program it attaches as the port's secondary client, shows the live values of every device,
// moves each by hand (taking it from the manual-control box while it does), wires the chain's
// displays and the box at the start, dispenses to a target and keeps the trough at a
// temperature through the chain's controller or a Julabo circulator.

#include "devlink/client/Device.h"
#include "lbcontrol/data/TLBDataModule.h"
#include "manualcontrol/julabo/TJulabo.h"
#include "manualcontrol/logic/DeviceWiring.h"
#include "manualcontrol/logic/DriveRules.h"
#include "manualcontrol/logic/TempPar.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"

#include <QCoreApplication>
#include <QStringList>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

class QAbstractButton;
class QLineEdit;
class QSlider;

namespace qdx::devlink {
class QdxSystem;
}

namespace qdx::manual {

namespace Ui {
class TFormMainControl;
}

class TFormParEdit;
class TManDevModule;

// A driven device with the controls of its page.
struct DriveControls {
    const char* name = nullptr;
    QAbstractButton* positive = nullptr; // Close, Up, Go
    QAbstractButton* negative = nullptr; // Open, Down; the stirrer has none
    QAbstractButton* stop = nullptr;
    QSlider* track = nullptr;
    QLineEdit* position = nullptr; // readouts of barriers and dippers, in mm
    QLineEdit* speed = nullptr;    // ... and mm/min
    devlink::Device* device = nullptr;
    manlogic::SpeedScale scale;  // full speed, SI units per second
    manlogic::SpeedScale speeds; // at the track bar's position
    int direction = 0;           // +1 closing or up, -1 opening or down, 0 stopped
};

enum DriveIndex { kBarrier0, kBarrier1, kDipper0, kDipper1, kStirrer0, kDriveCount };

// True when the program's arguments (its own name first) hold "-m" as an argument of its own.
bool startsMinimised(const QStringList& arguments);

class TFormMainControl : public QWidget {
    Q_OBJECT
public:
    // arguments: the program's own, its name first.
    explicit TFormMainControl(QWidget* parent = nullptr,
                              const QStringList& arguments = QCoreApplication::arguments());
    ~TFormMainControl() override;

    Ui::TFormMainControl& ui() const { return *ui_; }
    void setParEditor(TFormParEdit* editor) { parEditor_ = editor; }

    // Opens the link, wires displays and box, shows the pages of the devices present.
    void FormShow();
    // Minimises on the first activation when started with "-m"; keeps the limits in order.
    void FormActivate();
    // False keeps the window open (Cancel on the question about a running circulator).
    bool FormCloseQuery();
    // Stops the dispenser's regulator, gives the box its devices back and closes the link.
    void FormClose();
    void LookUpDevices();
    void CheckTempLimits();
    bool ReadRate();
    bool ReadTarget();
    void updateDisp0Settings();

    // The temperature page's Stop, also run when the circulator gives up.
    void BTempSClick();
    void BCircOnClick();
    void BCircOffClick();

    // Null before FormShow and after FormClose.
    TManDevModule* module() const { return module_.get(); }
    const lbdata::LBFolders& folders() const { return folders_; }
    julabo::TJulabo& circulator() { return Julabo; }
    DriveControls& drive(DriveIndex index) { return drives_[std::size_t(index)]; }
    double dispenserRate() const { return dispenserRate_; }
    double dispenserTarget() const { return dispenserTarget_; }
    double boxVersion() const { return boxVersion_; }
    // The parameter row, or nothing while TempPar is not open.
    std::optional<manlogic::TempPar> tempPar() const;
    bool temperatureControllerPresent() const { return TempCtlA0 || TempCtlB0; }
    bool milligrams() const;
    // The plate perimeters of the last LBDev row read; a failed read keeps the last ones.
    void refreshDeviceData();
    double perimeter(int balance) const { return perimeters_[std::size_t(balance)]; }
    // Shows or hides a readout with its caption and unit.
    static void setReadoutVisible(QLineEdit* readout, bool visible);

    // A drive's Stop: the box gets its devices back, the drive MOVE 0.
    void stopDrive(DriveControls& drive);

    // The devices, found by name after every DevOpen; null when the chain has none.
    devlink::Device* Balance0 = nullptr;
    devlink::Device* Balance1 = nullptr;
    devlink::Device* Barrier0 = nullptr;
    devlink::Device* Barrier1 = nullptr;
    devlink::Device* Dispenser0 = nullptr;
    devlink::Device* Dipper0 = nullptr;
    devlink::Device* Dipper1 = nullptr;
    devlink::Device* Altern0 = nullptr;
    devlink::Device* TempCtlA0 = nullptr;
    devlink::Device* TempCtlB0 = nullptr;
    devlink::Device* Ph0 = nullptr;
    devlink::Device* Spm0 = nullptr;
    devlink::Device* Stirrer0 = nullptr;
    devlink::Device* Elevator0 = nullptr;
    devlink::Device* Man0 = nullptr;
    devlink::Device* Display[manlogic::kDisplays] = {};

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openDatabases();
    void setUpDrives();
    void connectControls();
    void connectDrive(DriveControls& drive);
    void connectTemperature();
    void connectDispenser();
    void connectAlternateHead();
    void connectElevators();
    void connectZeroButtons();
    void clearDevices();
    void readSpeedScale(DriveControls& drive, devlink::Device* device);
    void setTrackSpeeds(DriveControls& drive);
    void trackMoved(DriveControls& drive);
    void movePositive(DriveControls& drive);
    void moveNegative(DriveControls& drive);
    void holdBox();
    void resumeBox();
    void readBoxVersion();
    void wireDisplaysAndBox();
    manlogic::WiringInput wiringInput() const;
    devlink::Device* wired(manlogic::WiredDevice device) const;
    void showPresentPages();
    void showCirculatorButtons();
    void elevatorPressed(const char* mask);
    void endElevatorPress();
    void tempEdited(const char* field, const QString& text);
    void changeTempPar(const char* field, double value);
    void spinTemp(const char* field, double step);
    void spinTarget(double step);
    void BTempCClick();
    void BTempBClick();
    void DispenseClick();
    void DispenseUntilClick();
    void FillClick();
    void showCirculatorError();
    void openParEditor();

    std::unique_ptr<Ui::TFormMainControl> ui_;
    lbdata::LBFolders folders_;

public:
    db::Database dbLBDeviceData;
    db::Table TblDev;
    db::Database dbTempPar;
    db::Table TblTempPar;
    julabo::TJulabo Julabo;

private:
    std::array<DriveControls, kDriveCount> drives_;
    std::unique_ptr<TManDevModule> module_;
    TFormParEdit* parEditor_ = nullptr;
    std::array<double, 2> perimeters_ = {0.0, 0.0};
    double dispenserRate_ = 0.0;
    double dispenserTarget_;
    double maxDispenserRate_ = 0.0;
    double boxVersion_ = 0.0;
    bool minimiseOnActivation_;
    bool bathPressed_ = false;
    bool controlPressed_ = false;
    bool shown_ = false;
    bool closed_ = false;
    bool elevatorHeld_ = false;
};

} // namespace qdx::manual
