/*
 * The manual control window: it opens two tables, and on its first show creates a TManDevModule
 * that opens the device link. LookUpDevices stores the link's devices by name in member pointers
 * through kNamedDevices, and which of them exist decides the visible pages and readouts, the
 * displays and box channels wired, and which buttons act. Button signals go to small handlers that
 * move devices, holding the box (Man0) during a manual move and resuming it when the move stops.
 * Temperature limits live in the TempPar table and are checked again after each change, and the
 * dispenser page reads its rate and target from two edits. Closing asks about the circulator, then
 * releases the link.
 */
#include "manualcontrol/forms/TFormMainControl.h"

#include "ui_TFormMainControl.h"

#include "devlink/BusCommand.h"
#include "devlink/client/QdxSystem.h"
#include "lbcontrol/data/LBSchema.h"
#include "manualcontrol/forms/TFormParEdit.h"
#include "manualcontrol/forms/TManDevModule.h"
#include "manualcontrol/logic/DispenserControl.h"
#include "manualcontrol/logic/HeadIndicators.h"
#include "manualcontrol/logic/NumberText.h"
#include "platform/app/Application.h"
#include "platform/paths/Paths.h"
#include "platform/prompt/Prompt.h"

#include <QCloseEvent>
#include <QDir>

#include <cmath>
#include <limits>

namespace qdx::manual {

namespace {

using dbwidgets::SpinButton;
using devlink::Device;
using manlogic::WiredDevice;

// A reader of "LBDeviceData.abs" waits this long at most for the control program's writes:
// a tick must never stall on them.
constexpr int kDeviceDataBusy_ms = 20;
constexpr const char* kDeviceDataName = "LBDeviveData";
constexpr const char* kDeviceDataFile = "LBDeviceData.abs";

// Captions of the two errors showCirculatorError can show.
const QString kNotRespondingCaption =
    QStringLiteral("ERROR! : Circulator not responding, may be the power is off.");
const QString kNotRemoteCaption = QStringLiteral("ERROR! : Circulator not on remote state.");

// Pairs a device's name on the link with the member that holds it, so lookup and clearing walk the
// same table.
struct NamedDevice {
    const char* name;
    Device* TFormMainControl::*member;
};

// Fifteen entries, one for each single device member that LookUpDevices fills; the displays are
// looked up separately by indexed name.
const NamedDevice kNamedDevices[] = {
    {"Balance0", &TFormMainControl::Balance0},
    {"Balance1", &TFormMainControl::Balance1},
    {"Barrier0", &TFormMainControl::Barrier0},
    {"Barrier1", &TFormMainControl::Barrier1},
    {"Dispenser0", &TFormMainControl::Dispenser0},
    {"Dipper0", &TFormMainControl::Dipper0},
    {"Dipper1", &TFormMainControl::Dipper1},
    {"Altern0", &TFormMainControl::Altern0},
    {"TempCtlA0", &TFormMainControl::TempCtlA0},
    {"TempCtlB0", &TFormMainControl::TempCtlB0},
    {"Ph0", &TFormMainControl::Ph0},
    {"Spm0", &TFormMainControl::Spm0},
    {"Stirrer0", &TFormMainControl::Stirrer0},
    {"Elevator0", &TFormMainControl::Elevator0},
    {"Man0", &TFormMainControl::Man0},
};

struct WiredName {
    WiredDevice device;
    Device* TFormMainControl::*member;
};

// The twelve devices the wiring plans can name; a WiredDevice value without an entry here makes
// wired() return null.
const WiredName kWiredDevices[] = {
    {WiredDevice::Balance0, &TFormMainControl::Balance0},
    {WiredDevice::Balance1, &TFormMainControl::Balance1},
    {WiredDevice::Barrier0, &TFormMainControl::Barrier0},
    {WiredDevice::Barrier1, &TFormMainControl::Barrier1},
    {WiredDevice::Dipper0, &TFormMainControl::Dipper0},
    {WiredDevice::Dipper1, &TFormMainControl::Dipper1},
    {WiredDevice::TempCtlA0, &TFormMainControl::TempCtlA0},
    {WiredDevice::TempCtlB0, &TFormMainControl::TempCtlB0},
    {WiredDevice::Spm0, &TFormMainControl::Spm0},
    {WiredDevice::Ph0, &TFormMainControl::Ph0},
    {WiredDevice::Stirrer0, &TFormMainControl::Stirrer0},
    {WiredDevice::Elevator0, &TFormMainControl::Elevator0},
};

// The LB programs' folders; on a machine where no LB program ran yet the root is made first, so
// that "Quorlan.INI" can be written there.
lbdata::LBFolders resolveFolders() {
    // mkpath also creates missing parent folders and succeeds when the folder already exists.
    QDir().mkpath(paths::below(paths::commonAppDataDir(), QStringLiteral("\\QDX\\Quorlan\\")));
    return lbdata::resolveLBFolders();
}

} // namespace

// mid(1) skips argument 0, the program itself, and an argument must equal "-m" exactly.
bool startsMinimised(const QStringList& arguments) {
    // A folder or file name that merely holds "-m" is no request to minimise.
    return arguments.mid(1).contains(QStringLiteral("-m"));
}

// Members are initialised in declaration order; folders_ comes before the two databases because
// their file paths are built from folders_.commonDataPath. dispenserTarget_ starts as NaN, which
// is what ReadTarget gets before any target was read.
TFormMainControl::TFormMainControl(QWidget* parent, const QStringList& arguments)
    : QWidget(parent), ui_(std::make_unique<Ui::TFormMainControl>()), folders_(resolveFolders()),
      dbLBDeviceData(QString::fromLatin1(kDeviceDataName),
                     folders_.commonDataPath + QLatin1String(kDeviceDataFile)),
      TblDev(dbLBDeviceData, lbdata::tableDef(QStringLiteral("LBDev"))),
      dbTempPar(QString::fromLatin1(manlogic::kTempParTable),
                folders_.commonDataPath + QLatin1String(manlogic::kTempParFile)),
      TblTempPar(dbTempPar, manlogic::tempParTableDef()),
      dispenserTarget_(std::numeric_limits<double>::quiet_NaN()),
      minimiseOnActivation_(startsMinimised(arguments)) {
    // setupUi must come first, since the drives and connections take the ui's widgets; every
    // device pointer stays null until the link is open.
    ui_->setupUi(this);
    setUpDrives();
    connectControls();
    openDatabases();
    clearDevices();
}

TFormMainControl::~TFormMainControl() {
    // The module's ticks use the window: it goes first.
    module_.reset();
}

void TFormMainControl::openDatabases() {
    // Without the device data the balances read force; without TempPar the temperature page
    // does nothing: neither keeps the program from running.
    try {
        dbLBDeviceData.setBusyTimeout(kDeviceDataBusy_ms);
        dbLBDeviceData.open(db::Database::Access::ReadOnly);
        TblDev.setReadOnly(true);
        TblDev.open();
    } catch (const std::exception&) {
    }
    // A failure here leaves the table inactive; the temperature handlers check isActive and
    // tempPar before they touch it.
    try {
        manlogic::openTempPar(dbTempPar, TblTempPar);
    } catch (const std::exception&) {
    }
}

void TFormMainControl::setUpDrives() {
    Ui::TFormMainControl& u = *ui_;
    // Builds one drive's controls. The stirrer has no negative button and no readouts, so code
    // that uses negative checks it for null first.
    const auto drive = [](const char* name, QAbstractButton* positive, QAbstractButton* negative,
                          QAbstractButton* stop, QSlider* track, QLineEdit* position,
                          QLineEdit* speed) {
        DriveControls controls;
        controls.name = name;
        controls.positive = positive;
        controls.negative = negative;
        controls.stop = stop;
        controls.track = track;
        controls.position = position;
        controls.speed = speed;
        return controls;
    };
    // drives_ is indexed by these constants; each name is also the device name that LookUpDevices
    // passes to FindDevice.
    drives_[kBarrier0] =
        drive("Barrier0", u.BBrr0C, u.BBrr0O, u.BBrr0S, u.TBBrr0, u.DispBrr0Pos, u.DispBrr0Spd);
    drives_[kBarrier1] =
        drive("Barrier1", u.BBrr1C, u.BBrr1O, u.BBrr1S, u.TBBrr1, u.DispBrr1Pos, u.DispBrr1Spd);
    drives_[kDipper0] = drive("Dipper0", u.BDip0U, u.BDip0D, u.BDip0S, u.TBDip0, u.DispDipper0Pos,
                              u.DispDipper0Spd);
    drives_[kDipper1] = drive("Dipper1", u.BDip1U, u.BDip1D, u.BDip1S, u.TBDip1, u.DispDipper1Pos,
                              u.DispDipper1Spd);
    drives_[kStirrer0] =
        drive("Stirrer0", u.BStiG, nullptr, u.BStiS, u.TBStirrer0, nullptr, nullptr);
}

void TFormMainControl::connectControls() {
    // The lambdas in connectDrive capture each element by reference, so drives_ must stay in place
    // as long as the connections live.
    for (DriveControls& drive : drives_)
        connectDrive(drive);
    connectTemperature();
    connectDispenser();
    connectAlternateHead();
    connectElevators();
    connectZeroButtons();
}

void TFormMainControl::connectDrive(DriveControls& drive) {
    // With this as the context object, each connection ends when the window is destroyed.
    connect(drive.positive, &QAbstractButton::clicked, this,
            [this, &drive] { movePositive(drive); });
    if (drive.negative)
        connect(drive.negative, &QAbstractButton::clicked, this,
                [this, &drive] { moveNegative(drive); });
    connect(drive.stop, &QAbstractButton::clicked, this, [this, &drive] { stopDrive(drive); });
    // Moving the slider recomputes the speeds and resends a running move, see trackMoved.
    connect(drive.track, &QSlider::valueChanged, this, [this, &drive] { trackMoved(drive); });
}

void TFormMainControl::connectTemperature() {
    Ui::TFormMainControl& u = *ui_;
    const std::pair<QLineEdit*, const char*> edits[] = {
        {u.EditTmin, "T_min"}, {u.EditTset, "T_tgt"}, {u.EditTmax, "T_max"}};
    for (const auto& [edit, field] : edits) {
        // field = field copies the binding, which a C++17 lambda cannot capture directly.
        connect(edit, &QLineEdit::textEdited, this,
                [this, field = field](const QString& text) { tempEdited(field, text); });
        // After each finished edit, the three limits are checked and put back in order.
        connect(edit, &QLineEdit::editingFinished, this, &TFormMainControl::CheckTempLimits);
    }
    // Limits step by one degree; the target steps by a tenth and only within the limits, see
    // spinTarget.
    connect(u.SBTmin, &SpinButton::upClicked, this, [this] { spinTemp("T_min", 1.0); });
    connect(u.SBTmin, &SpinButton::downClicked, this, [this] { spinTemp("T_min", -1.0); });
    connect(u.SBTmax, &SpinButton::upClicked, this, [this] { spinTemp("T_max", 1.0); });
    connect(u.SBTmax, &SpinButton::downClicked, this, [this] { spinTemp("T_max", -1.0); });
    connect(u.SBTset, &SpinButton::upClicked, this, [this] { spinTarget(0.1); });
    connect(u.SBTset, &SpinButton::downClicked, this, [this] { spinTarget(-0.1); });
    connect(u.BTempC, &QAbstractButton::clicked, this, &TFormMainControl::BTempCClick);
    connect(u.BTempB, &QAbstractButton::clicked, this, &TFormMainControl::BTempBClick);
    connect(u.BTempS, &QAbstractButton::clicked, this, &TFormMainControl::BTempSClick);
    connect(u.BCircOn, &QAbstractButton::clicked, this, &TFormMainControl::BCircOnClick);
    connect(u.BCircOff, &QAbstractButton::clicked, this, &TFormMainControl::BCircOffClick);
    // The filter turns a double click on the group box into opening the parameter editor.
    u.GBTempControls->installEventFilter(this);
}

void TFormMainControl::connectDispenser() {
    Ui::TFormMainControl& u = *ui_;
    connect(u.BDispense, &QAbstractButton::clicked, this, &TFormMainControl::DispenseClick);
    connect(u.BDispenseUntil, &QAbstractButton::clicked, this,
            &TFormMainControl::DispenseUntilClick);
    connect(u.BFill, &QAbstractButton::clicked, this, &TFormMainControl::FillClick);
    connect(u.BStopDisp, &QAbstractButton::clicked, this, [this] {
        if (module_)
            module_->StopDispense();
    });
    for (QLineEdit* edit : {u.EdRate, u.EdTarget}) {
        connect(edit, &QLineEdit::editingFinished, this, &TFormMainControl::updateDisp0Settings);
        // With the filter, a mouse press in either edit also reads the settings again, as
        // finishing an edit does.
        edit->installEventFilter(this);
    }
}

void TFormMainControl::connectAlternateHead() {
    for (const manlogic::HeadButton& head : manlogic::kHeadButtons) {
        auto* button = findChild<QAbstractButton*>(QLatin1String(head.name));
        // The move text is sent even without a module; only the head group's record needs the
        // module.
        connect(button, &QAbstractButton::clicked, this, [this, &head] {
            if (!Altern0)
                return;
            Altern0->MoveText(head.moveText, "");
            if (module_)
                module_->head().pressed(head.group);
        });
    }
}

void TFormMainControl::connectElevators() {
    for (const manlogic::ElevatorButton& lift : manlogic::kElevatorButtons) {
        auto* button = findChild<QAbstractButton*>(QLatin1String(lift.name));
        // Pressing starts the lifts and releasing stops them; the filter also stops them when the
        // button loses focus.
        connect(button, &QAbstractButton::pressed, this,
                [this, mask = lift.mask] { elevatorPressed(mask); });
        connect(button, &QAbstractButton::released, this, &TFormMainControl::endElevatorPress);
        button->installEventFilter(this);
    }
}

void TFormMainControl::connectZeroButtons() {
    Ui::TFormMainControl& u = *ui_;
    // Member pointers are resolved at click time, so each button uses whatever device the last
    // lookup found and does nothing for an absent one.
    const std::pair<QAbstractButton*, Device * TFormMainControl::*> zeros[] = {
        {u.BBal0Z, &TFormMainControl::Balance0}, {u.BBal1Z, &TFormMainControl::Balance1},
        {u.BBrr0Z, &TFormMainControl::Barrier0}, {u.BBrr1Z, &TFormMainControl::Barrier1},
        {u.BDip0Z, &TFormMainControl::Dipper0},  {u.BDip1Z, &TFormMainControl::Dipper1},
        {u.BSpmZ, &TFormMainControl::Spm0},      {u.BZeroDispAmount, &TFormMainControl::Dispenser0},
    };
    for (const auto& [button, member] : zeros)
        connect(button, &QAbstractButton::clicked, this, [this, member = member] {
            if (Device* device = this->*member)
                device->SimpleCommand(devlink::bcZero);
        });
}

void TFormMainControl::clearDevices() {
    // Every device pointer is reset before a lookup, so a device missing from a new link cannot
    // remain from an earlier one.
    for (const NamedDevice& named : kNamedDevices)
        this->*named.member = nullptr;
    for (Device*& display : Display)
        display = nullptr;
    for (DriveControls& drive : drives_)
        drive.device = nullptr;
}

// ---- the link's devices

void TFormMainControl::LookUpDevices() {
    clearDevices();
    // connection() may be null, for instance after DevOpen failed; then all devices stay null.
    devlink::QdxSystem* link = module_ ? module_->connection() : nullptr;
    if (!link)
        return;
    for (const NamedDevice& named : kNamedDevices)
        this->*named.member = link->FindDevice(named.name);
    // Looks up "Display0", "Display1" and so on, up to kDisplays - 1.
    for (int i = 0; i < manlogic::kDisplays; ++i)
        Display[i] = link->FindDevice("Display" + std::to_string(i));
    for (DriveControls& drive : drives_)
        readSpeedScale(drive, link->FindDevice(drive.name));
    // Stays 0 when there is no dispenser or its record yields no speed scale.
    maxDispenserRate_ = 0.0;
    if (Dispenser0) {
        const devlink::DeviceRecord& record = *Dispenser0->Record();
        if (const auto scale = manlogic::speedScale(record.positiveDriveLimit,
                                                    record.negativeDriveLimit, record.siToDrive0))
            maxDispenserRate_ = scale->positive;
    }
    readBoxVersion();
}

void TFormMainControl::readSpeedScale(DriveControls& drive, Device* device) {
    drive.device = device;
    // For an absent drive only the device is cleared; its handlers return early on a null device.
    if (!device)
        return;
    const devlink::DeviceRecord& record = *device->Record();
    if (const auto scale = manlogic::speedScale(record.positiveDriveLimit,
                                                record.negativeDriveLimit, record.siToDrive0)) {
        drive.scale = *scale;
        setTrackSpeeds(drive);
    }
}

void TFormMainControl::readBoxVersion() {
    boxVersion_ = 0.0;
    // Zero-initialised; ReadHead returning 0 means the head was read, anything else leaves the
    // version at 0.0.
    devlink::DeviceRecord head{};
    // A box whose record cannot be read counts as the oldest kind.
    if (Man0 && Man0->ReadHead(&head) == 0)
        boxVersion_ = head.version;
}

// ---- moves

void TFormMainControl::setTrackSpeeds(DriveControls& drive) {
    // The speeds depend on both the slider position and the device's scale, so both a new scale
    // and a slider move recompute them.
    drive.speeds = manlogic::trackSpeeds(drive.track->value(), drive.scale);
}

void TFormMainControl::trackMoved(DriveControls& drive) {
    setTrackSpeeds(drive);
    if (!drive.device)
        return;
    // Only a move already under way is resent at the new speed; with neither direction checked the
    // slider only stores speeds.
    if (drive.positive->isChecked())
        drive.device->Move(drive.speeds.positive);
    else if (drive.negative && drive.negative->isChecked())
        drive.device->Move(drive.speeds.negative);
}

void TFormMainControl::movePositive(DriveControls& drive) {
    if (!drive.device)
        return;
    // The box is held for the length of a manual move and resumed by stopDrive.
    holdBox();
    drive.device->Move(drive.speeds.positive);
    drive.direction = 1;
}

void TFormMainControl::moveNegative(DriveControls& drive) {
    if (!drive.device)
        return;
    holdBox();
    drive.device->Move(drive.speeds.negative);
    drive.direction = -1;
}

void TFormMainControl::stopDrive(DriveControls& drive) {
    if (!drive.device)
        return;
    // Resumes the box before stopping the drive, the reverse order of movePositive and
    // moveNegative.
    resumeBox();
    drive.device->Move(0.0);
    drive.direction = 0;
}

void TFormMainControl::holdBox() {
    if (Man0)
        Man0->Hold();
}

void TFormMainControl::resumeBox() {
    if (Man0)
        Man0->Resume();
}

void TFormMainControl::elevatorPressed(const char* mask) {
    if (!Elevator0)
        return;
    holdBox();
    Elevator0->MoveText(manlogic::kElevatorSpeed, mask);
    // Set only after the move was sent, so endElevatorPress stops the lifts only when a press
    // really started them.
    elevatorHeld_ = true;
}

void TFormMainControl::endElevatorPress() {
    // However a press ends (released, dragged off, focus or window lost), the lifts stop once.
    if (!elevatorHeld_)
        return;
    // Cleared before anything else, so a second end of the same press returns at once, even
    // without Elevator0.
    elevatorHeld_ = false;
    if (!Elevator0)
        return;
    // kElevatorStop serves as both the speed text and the mask.
    Elevator0->MoveText(manlogic::kElevatorStop, manlogic::kElevatorStop);
    resumeBox();
}

// ---- start: wiring and pages

void TFormMainControl::FormShow() {
    // Created on the first show only, see showEvent; DevOpen may throw, and the window then
    // carries on with no link.
    module_ = std::make_unique<TManDevModule>(*this);
    try {
        module_->DevOpen(true);
    } catch (const std::exception&) {
        // Without the link the window still shows, with every device page hidden.
        Application::showCurrentException();
    }
    // wiringInput reads perimeters_ and boxVersion_, so the device data must be refreshed before
    // the wiring.
    refreshDeviceData();
    wireDisplaysAndBox();
    showPresentPages();
    showCirculatorButtons();
}

void TFormMainControl::refreshDeviceData() {
    if (!TblDev.isActive())
        return;
    try {
        // Refresh first, then take the last row, the newest one written.
        TblDev.refresh();
        TblDev.last();
        const double p0 = TblDev.fieldByName(QStringLiteral("Bal0Perimeter")).asDouble();
        const double p1 = TblDev.fieldByName(QStringLiteral("Bal1Perimeter")).asDouble();
        // Both perimeters are replaced together, and only when both fields were read.
        perimeters_ = {p0, p1};
    } catch (const std::exception&) {
        // Busy or gone for a moment: the last perimeters stay.
    }
}

Device* TFormMainControl::wired(WiredDevice device) const {
    // A linear search over twelve entries; null when the value has no entry or the device is
    // absent.
    for (const WiredName& named : kWiredDevices)
        if (named.device == device)
            return this->*named.member;
    return nullptr;
}

manlogic::WiringInput TFormMainControl::wiringInput() const {
    manlogic::WiringInput input;
    // A device counts as present exactly when its member is non-null.
    for (const WiredName& named : kWiredDevices)
        if (this->*named.member)
            input.present.insert(named.device);
    for (int i = 0; i < manlogic::kDisplays; ++i)
        input.displays[std::size_t(i)] = Display[i] != nullptr;
    input.altern = Altern0 != nullptr;
    input.perimeter0_mm = perimeters_[0];
    input.perimeter1_mm = perimeters_[1];
    input.boxVersion = boxVersion_;
    return input;
}

void TFormMainControl::wireDisplaysAndBox() {
    devlink::QdxSystem* link = module_ ? module_->connection() : nullptr;
    if (!link)
        return;
    const manlogic::WiringInput input = wiringInput();
    // Both pointers are dereferenced as they stand: displayPlan must name only displays and
    // sources that wiringInput marked present.
    for (const manlogic::DisplayInstall& install : manlogic::displayPlan(input))
        link->InstallDisplay(*Display[install.display], *wired(install.source), install.precision,
                             install.gain, 0.0, false, install.unit);
    if (!Man0)
        return;
    // The box is resumed before its channels are linked.
    Man0->Resume();
    for (const manlogic::ChannelLink& channel : manlogic::boxPlan(input))
        link->LinkManualChannel(*Man0, *wired(channel.device), channel.channel, channel.fast,
                                channel.slow);
}

void TFormMainControl::showPresentPages() {
    Ui::TFormMainControl& u = *ui_;
    // In this order a present device's page becomes the current one, so the last present one
    // shows first. An absent device hides its page, but the second balance shares the first
    // one's page and leaves it.
    struct Page {
        bool present;
        QWidget* page;
        bool hiddenWhenAbsent;
    };
    // For example, with only Stirrer0 and Dipper0 present, both pages show and TSDipper0 ends
    // current, since it comes later.
    const Page pages[] = {
        {Dispenser0 != nullptr, u.TSDispenser, true},
        {Stirrer0 != nullptr, u.TSStirrer, true},
        {Elevator0 != nullptr, u.TSElevator, true},
        {Spm0 != nullptr, u.TSSpm, true},
        {temperatureControllerPresent(), u.TSTemperature, true},
        {Altern0 != nullptr, u.TSAltern, true},
        {Dipper1 != nullptr, u.TSDipper1, true},
        {Balance1 != nullptr, u.TSBalance, false},
        {Barrier1 != nullptr, u.TSBarrier1, true},
        {Dipper0 != nullptr, u.TSDipper0, true},
        {Balance0 != nullptr, u.TSBalance, true},
        {Barrier0 != nullptr, u.TSBarrier0, true},
    };
    for (const Page& page : pages) {
        const int index = u.PCManCtrls->indexOf(page.page);
        // Balance1's entry leaves the shared page alone when absent; as Balance0's entry comes
        // later, TSBalance ends visible exactly when Balance0 is present.
        if (page.present || page.hiddenWhenAbsent)
            u.PCManCtrls->setTabVisible(index, page.present);
        if (page.present)
            u.PCManCtrls->setCurrentIndex(index);
    }
    const std::pair<bool, QLineEdit*> readouts[] = {
        {Spm0 != nullptr, u.DispSpm},
        {temperatureControllerPresent(), u.DispTemp},
        {temperatureControllerPresent(), u.DispTout},
        {temperatureControllerPresent(), u.DispTbath},
        {Dipper1 != nullptr, u.DispDipper1Pos},
        {Dipper1 != nullptr, u.DispDipper1Spd},
        {Balance1 != nullptr, u.DispBal1},
        {Barrier1 != nullptr, u.DispBrr1Pos},
        {Barrier1 != nullptr, u.DispBrr1Spd},
        {Dipper0 != nullptr, u.DispDipper0Pos},
        {Dipper0 != nullptr, u.DispDipper0Spd},
        {Balance0 != nullptr, u.DispBal0},
        {Barrier0 != nullptr, u.DispBrr0Pos},
        {Barrier0 != nullptr, u.DispBrr0Spd},
        {Ph0 != nullptr, u.DispPh},
        {Dispenser0 != nullptr, u.DispDispenser0Pos},
    };
    for (const auto& [present, readout] : readouts)
        setReadoutVisible(readout, present);
    // A zero button acts only for a balance that exists.
    u.BBal1Z->setEnabled(Balance1 != nullptr);
    u.BBal0Z->setEnabled(Balance0 != nullptr);
}

void TFormMainControl::setReadoutVisible(QLineEdit* readout, bool visible) {
    // Each readout sits in a frame of its own with its caption and unit.
    readout->parentWidget()->setVisible(visible);
}

void TFormMainControl::showCirculatorButtons() {
    Ui::TFormMainControl& u = *ui_;
    const std::optional<manlogic::TempPar> par = tempPar();
    // Without a controller, a TempPar row or the RS232 flag, the circulator controls are all
    // disabled and Off is shown checked.
    if (!temperatureControllerPresent() || !par || !par->RS232) {
        u.BCircOff->setChecked(true);
        for (QWidget* control :
             {static_cast<QWidget*>(u.BCircOn), static_cast<QWidget*>(u.BCircOff),
              static_cast<QWidget*>(u.BTempB), static_cast<QWidget*>(u.BTempC)})
            control->setEnabled(false);
        return;
    }
    // Opens only when not already open; the result also decides whether the bath readout and the
    // Off button are available.
    const bool open = Julabo.isOpen() || Julabo.Open();
    try {
        // IsRunning talks to the circulator and may throw.
        if (open && Julabo.IsRunning())
            u.BCircOn->setChecked(true);
    } catch (const std::exception&) {
        // Not answering now: the first polls find out.
    }
    setReadoutVisible(u.DispTbath, open);
    u.BCircOff->setEnabled(open);
}

// ---- window events

void TFormMainControl::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // shown_ makes FormShow run once, not on every show after a hide or a restore.
    if (shown_)
        return;
    shown_ = true;
    FormShow();
}

void TFormMainControl::hideEvent(QHideEvent* event) {
    // A hidden window can no longer get the button release, so a running lift stops here.
    endElevatorPress();
    QWidget::hideEvent(event);
}

void TFormMainControl::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange)
        return;
    // On gaining activation the limits are checked again; on losing it a running lift stops.
    if (isActiveWindow())
        FormActivate();
    else
        endElevatorPress();
}

bool TFormMainControl::eventFilter(QObject* watched, QEvent* event) {
    Ui::TFormMainControl& u = *ui_;
    if (watched == u.GBTempControls && event->type() == QEvent::MouseButtonDblClick) {
        openParEditor();
        // Returning true consumes the double click.
        return true;
    }
    // The press is not consumed: it still reaches the edit after the settings were read.
    if ((watched == u.EdRate || watched == u.EdTarget) && event->type() == QEvent::MouseButtonPress)
        updateDisp0Settings();
    // The elevator buttons are the only watched buttons, so this stops a lift whose button lost
    // focus during a press.
    if (event->type() == QEvent::FocusOut && qobject_cast<QAbstractButton*>(watched))
        endElevatorPress();
    return QWidget::eventFilter(watched, event);
}

void TFormMainControl::FormActivate() {
    // Minimises only at the first activation, when started with "-m".
    if (minimiseOnActivation_) {
        showMinimized();
        minimiseOnActivation_ = false;
    }
    CheckTempLimits();
}

void TFormMainControl::closeEvent(QCloseEvent* event) {
    // After one accepted close, further close events are accepted without asking again.
    if (!closed_ && !FormCloseQuery()) {
        event->ignore();
        return;
    }
    if (!closed_)
        FormClose();
    closed_ = true;
    event->accept();
}

bool TFormMainControl::FormCloseQuery() {
    // With no open circulator there is nothing to ask about.
    if (!Julabo.isOpen())
        return true;
    try {
        if (!Julabo.IsRunning())
            return true;
    } catch (const std::exception&) {
        return true; // a circulator that no longer answers cannot keep the window open
    }
    const PromptButton answer = Prompt::instance().message(
        this, QStringLiteral("You are about to close the Manual Control Unit !"),
        QStringLiteral("Do you want to leave the Circulator running?"), PromptIcon::Question,
        PromptButton::Yes | PromptButton::No | PromptButton::Cancel, PromptButton::Yes);
    // Cancel keeps the window open; Yes leaves the circulator running; No stops it, and an error
    // there is shown without keeping the window.
    if (answer == PromptButton::Cancel)
        return false;
    if (answer == PromptButton::No) {
        try {
            Julabo.SetRunning(false);
        } catch (const std::exception&) {
            Application::showCurrentException();
        }
    }
    return true;
}

void TFormMainControl::FormClose() {
    endElevatorPress();
    if (module_) {
        try {
            // A server that died raises here: the link and the window close all the same.
            if (devlink::QdxSystem* link = module_->connection()) {
                link->CheckServer();
                module_->releaseDispenser();
                resumeBox();
            }
        } catch (const devlink::TQdxError&) {
        }
        // Runs even when CheckServer threw, so the link is always closed and the module freed.
        module_->DevClose();
        module_.reset();
    }
    // No member may keep pointing at a device of the closed link.
    clearDevices();
}

// ---- temperature page

std::optional<manlogic::TempPar> TFormMainControl::tempPar() const {
    // Null when the table could not be opened or has no row.
    if (!TblTempPar.isActive() || TblTempPar.isEmpty())
        return std::nullopt;
    return manlogic::readTempPar(TblTempPar);
}

void TFormMainControl::changeTempPar(const char* field, double value) {
    // Edit, set and post; on an exception the callers cancel, so the table does not stay in edit
    // state.
    TblTempPar.edit();
    TblTempPar.setValue(QLatin1String(field), value);
    TblTempPar.post();
}

void TFormMainControl::tempEdited(const char* field, const QString& text) {
    // ParseNumber gives NaN for text that is no number, such as a half-typed value; that text
    // changes nothing.
    const double value = manlogic::ParseNumber(text);
    if (std::isnan(value) || !TblTempPar.isActive())
        return;
    // The value after RoundToTenth is written only when it differs from the stored one, so
    // retyping the stored value posts nothing.
    const double rounded = manlogic::RoundToTenth(value);
    try {
        if (rounded != TblTempPar.value(QLatin1String(field)).toDouble())
            changeTempPar(field, rounded);
    } catch (const std::exception&) {
        TblTempPar.cancel();
    }
}

void TFormMainControl::spinTemp(const char* field, double step) {
    if (!TblTempPar.isActive())
        return;
    try {
        // Adds the step to the stored value; CheckTempLimits then puts the three limits in order
        // again.
        changeTempPar(field, TblTempPar.value(QLatin1String(field)).toDouble() + step);
    } catch (const std::exception&) {
        TblTempPar.cancel();
    }
    CheckTempLimits();
}

void TFormMainControl::spinTarget(double step) {
    const std::optional<manlogic::TempPar> par = tempPar();
    if (!par)
        return;
    // The target moves up only while below T_max and down only while above T_min: with T_tgt 30
    // and T_max 30, the up button writes nothing.
    const bool room = step > 0 ? par->T_tgt < par->T_max : par->T_tgt > par->T_min;
    try {
        if (room)
            changeTempPar("T_tgt", par->T_tgt + step);
    } catch (const std::exception&) {
        TblTempPar.cancel();
    }
    CheckTempLimits();
}

void TFormMainControl::CheckTempLimits() {
    const std::optional<manlogic::TempPar> par = tempPar();
    if (!par)
        return;
    const manlogic::TempLimits old{par->T_min, par->T_tgt, par->T_max};
    // Only fields whose checked value differs are posted.
    const manlogic::TempLimits limits = manlogic::CheckTempLimits(old);
    const std::tuple<const char*, double, double> fields[] = {
        {"T_min", old.T_min, limits.T_min},
        {"T_tgt", old.T_tgt, limits.T_tgt},
        {"T_max", old.T_max, limits.T_max},
    };
    try {
        for (const auto& [field, before, after] : fields)
            if (after != before)
                changeTempPar(field, after);
    } catch (const std::exception&) {
        TblTempPar.cancel();
    }
    // setText does not emit textEdited, so filling the edits does not loop back into tempEdited.
    ui_->EditTmin->setText(manlogic::readoutText(limits.T_min, 1));
    ui_->EditTset->setText(manlogic::readoutText(limits.T_tgt, 1));
    ui_->EditTmax->setText(manlogic::readoutText(limits.T_max, 1));
}

void TFormMainControl::BTempCClick() {
    // A second click is ignored until Stop; while control runs, Off and the bath button are
    // disabled.
    if (controlPressed_ || !module_)
        return;
    module_->temperature().request(manlogic::TempControl::kControl);
    controlPressed_ = true;
    ui_->BCircOff->setEnabled(false);
    ui_->BTempB->setEnabled(false);
}

void TFormMainControl::BTempBClick() {
    if (bathPressed_ || !module_)
        return;
    module_->temperature().request(manlogic::TempControl::kBath);
    bathPressed_ = true;
    ui_->BCircOff->setEnabled(false);
    ui_->BTempC->setEnabled(false);
}

// Stop clears both modes; the circulator buttons come back only when RS232 is set.
void TFormMainControl::BTempSClick() {
    if (module_)
        module_->temperature().request(manlogic::TempControl::kStop);
    bathPressed_ = false;
    controlPressed_ = false;
    ui_->BTempB->setEnabled(true);
    ui_->BTempC->setEnabled(true);
    const std::optional<manlogic::TempPar> par = tempPar();
    if (par && par->RS232) {
        ui_->BCircOff->setEnabled(true);
        ui_->BCircOn->setEnabled(true);
    }
}

void TFormMainControl::BCircOnClick() {
    const std::optional<manlogic::TempPar> par = tempPar();
    if (!par || !par->RS232) {
        Prompt::error(QStringLiteral("ERROR !"), QStringLiteral("RS232 CheckBox not checked !"),
                      this);
        return;
    }
    if (!temperatureControllerPresent())
        return;
    // Open is tried once, and isOpen then decides whether it worked.
    if (!Julabo.isOpen())
        Julabo.Open();
    if (!Julabo.isOpen()) {
        ui_->BCircOff->setChecked(true);
        ui_->BTempB->setEnabled(false);
        ui_->BTempC->setEnabled(false);
        showCirculatorError();
        return;
    }
    Julabo.SetRunning(true);
    setReadoutVisible(ui_->DispTbath, true);
    ui_->BTempB->setEnabled(true);
    ui_->BTempC->setEnabled(true);
}

void TFormMainControl::showCirculatorError() {
    const QString text = QString::fromStdString(Julabo.message() + "\rStatus: " + Julabo.reply());
    // A missing status means no answer; status 0 or 1 means not in remote state; any other status
    // shows no prompt.
    if (Julabo.status() == julabo::TJulabo::kNoStatus)
        Prompt::error(kNotRespondingCaption, text, this);
    else if (Julabo.status() == 0 || Julabo.status() == 1)
        Prompt::error(kNotRemoteCaption, text, this);
}

void TFormMainControl::BCircOffClick() {
    // With the circulator off, neither temperature mode can be started.
    if (Julabo.isOpen())
        Julabo.SetRunning(false);
    ui_->BTempB->setEnabled(false);
    ui_->BTempC->setEnabled(false);
}

void TFormMainControl::openParEditor() {
    // No editor means a double click does nothing; exec shows it modally.
    if (parEditor_)
        parEditor_->exec();
}

// ---- dispenser page

bool TFormMainControl::ReadRate() {
    // The edit is rewritten only when ReadRate returns a shown text; the maximum comes from the
    // dispenser's speed scale.
    const manlogic::EditRead read =
        manlogic::ReadRate(ui_->EdRate->text(), dispenserRate_, maxDispenserRate_);
    if (read.shownText)
        ui_->EdRate->setText(*read.shownText);
    dispenserRate_ = read.value;
    return read.changed;
}

bool TFormMainControl::ReadTarget() {
    const manlogic::EditRead read = manlogic::ReadTarget(ui_->EdTarget->text(), dispenserTarget_);
    if (read.shownText)
        ui_->EdTarget->setText(*read.shownText);
    dispenserTarget_ = read.value;
    return read.changed;
}

void TFormMainControl::updateDisp0Settings() {
    const bool rateChanged = ReadRate();
    const bool targetChanged = ReadTarget();
    // Restarts the running dispense mode with the new values; nothing happens when neither value
    // changed or there is no module.
    if (!(rateChanged || targetChanged) || !module_)
        return;
    if (ui_->BDispense->isChecked())
        module_->StartDispense();
    else if (ui_->BDispenseUntil->isChecked())
        module_->StartDispenseUntil();
}

void TFormMainControl::DispenseClick() {
    ReadRate();
    // When the dispense cannot start, the Stop button is checked to show that nothing runs.
    if (!module_ || !module_->StartDispense())
        ui_->BStopDisp->setChecked(true);
}

void TFormMainControl::DispenseUntilClick() {
    // The target is read before the rate.
    ReadTarget();
    ReadRate();
    if (!module_ || !module_->StartDispenseUntil())
        ui_->BStopDisp->setChecked(true);
}

void TFormMainControl::FillClick() {
    ReadRate();
    if (module_)
        module_->StartFill();
}

bool TFormMainControl::milligrams() const {
    return ui_->RBBalmg->isChecked();
}

} // namespace qdx::manual
