#include "troughmonitor/forms/TForm1.h"

#include "devlink/BusCommand.h"
#include "devlink/client/Device.h"
#include "lbcontrol/data/LBCalc.h"
#include "lbcontrol/data/ProgramId.h"
#include "lbcontrol/forms/Capabilities.h"
#include "lbcontrol/forms/SampleSettings.h"
#include "platform/app/Application.h"
#include "platform/clock/Clock.h"
#include "platform/db/DbError.h"
#include "platform/prompt/Prompt.h"
#include "troughmonitor/engine/TExpDevModule.h"
#include "troughmonitor/forms/TroughMonitorWindows.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>

#include "ui_TForm1.h"

#include <algorithm>
#include <optional>

namespace qdx::tmforms {

namespace {
constexpr int kPanelExperiment = tmengine::kPanelExperiment;
const QString kSelectNew = QStringLiteral("Select a new Experiment");

std::optional<lbforms::DriveFacts> driveFacts(const devlink::Device* device) {
    if (!device)
        return std::nullopt;
    const devlink::DeviceRecord* record = device->Record();
    return lbforms::DriveFacts{device->Address(), record->positiveDriveLimit, record->siToDrive0};
}
} // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent), ui_(std::make_unique<Ui::TForm1>()) {
    ui_->setupUi(this);
    ui_->MnuView->menuAction()->setEnabled(false);
    buildStatusBar();
    setStatusText(kPanelExperiment, kSelectNew);
    placeOnScreen();
    connectActions();
}

TForm1::~TForm1() = default;

void TForm1::setWindows(TroughMonitorWindows* windows) {
    windows_ = windows;
    db::DataSource* dev = &windows_->DMExp->DSDev;
    ui_->DBEInterval->setField(dev, QStringLiteral("SampleInterval"));
    ui_->DBEGraphBuffer->setField(dev, QStringLiteral("MaxGraphPoints"));
    ui_->CSBInterval->setField(dev, QStringLiteral("SampleInterval"), 1);
    ui_->CSBGraphBuffer->setField(dev, QStringLiteral("MaxGraphPoints"), 100);
    connect(&windows_->BamServer, &lblinks::TBamServer::BamServerEvent, this,
            &TForm1::BamServerBamServerEvent);
}

void TForm1::connectActions() {
    const auto on = [this](QAction* action, void (TForm1::*handler)()) {
        connect(action, &QAction::triggered, this, handler);
    };
    on(ui_->NewIsotherm, &TForm1::NewIsothermClick);
    on(ui_->ExperimentalSetup1, &TForm1::ExperimentalSetup1Click);
    on(ui_->EditDB1, &TForm1::EditDB1Click);
    on(ui_->EditDevParms1, &TForm1::EditDevParms1Click);
    on(ui_->MnuTr0Ctrls, &TForm1::MnuTr0CtrlsClick);
    on(ui_->Tr0Graph, &TForm1::Tr0GraphClick);
    on(ui_->MnuBamCtrls, &TForm1::MnuBamCtrlsClick);
    on(ui_->MnuSpmExtCtrls, &TForm1::MnuSpmExtCtrlsClick);
    on(ui_->MnuSpmCtrls, &TForm1::MnuSpmCtrlsClick);
    on(ui_->About1, &TForm1::About1Click);
    connect(ui_->Exit1, &QAction::triggered, this, &QWidget::close);
    connect(ui_->SBNewIsotherm, &QToolButton::clicked, this, &TForm1::NewIsothermClick);
    const struct {
        QRadioButton* button;
        int balance;
        const char* filter;
    } filters[] = {{ui_->RB1, 0, "1"},  {ui_->RB2, 0, "2"},  {ui_->RB3, 0, "0"},
                   {ui_->RB21, 1, "1"}, {ui_->RB22, 1, "2"}, {ui_->RB23, 1, "0"}};
    for (const auto& f : filters) {
        connect(f.button, &QRadioButton::clicked, this,
                [this, balance = f.balance, filter = f.filter] { setFilter(balance, filter); });
    }
}

void TForm1::buildStatusBar() {
    for (int panel = 0; panel < kStatusPanels; ++panel) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("Panel%1").arg(panel));
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        ui_->StatusBarExp->addWidget(label, panel == kPanelExperiment ? 2 : 0);
        panels_[static_cast<std::size_t>(panel)] = label;
    }
    setStatusText(0, QStringLiteral("Status :"));
}

void TForm1::placeOnScreen() {
    const QScreen* screen = this->screen();
    const int width = std::max(screen ? screen->geometry().width() : 0, kMinWidth_px);
    move(0, 0);
    resize(width, sizeHint().height());
}

// --- the main window as the engine and the set-up dialog see it

void TForm1::showReadout(const lbengine::ReadoutTexts& texts) {
    const std::pair<const std::optional<QString>*, QLabel*> fields[] = {
        {&texts.LDB0, ui_->LDB0},   {&texts.LDB1, ui_->LDB1},     {&texts.LDT0, ui_->LDT0},
        {&texts.LDPh0, ui_->LDPh0}, {&texts.LDSpm0, ui_->LDSpm0}, {&texts.LDAd0, ui_->LDAd0},
    };
    for (const auto& [text, label] : fields) {
        if (*text)
            label->setText(**text);
    }
}

void TForm1::setStatusText(int panel, const QString& text) {
    if (panel >= 0 && panel < kStatusPanels)
        panels_[static_cast<std::size_t>(panel)]->setText(text);
}

QString TForm1::statusText(int panel) const {
    return panel >= 0 && panel < kStatusPanels ? panels_[static_cast<std::size_t>(panel)]->text()
                                               : QString();
}

void TForm1::experimentStarted() {
    ExpStartedOnce = true;
    ui_->MnuView->menuAction()->setEnabled(true);
}

void TForm1::showGraph(int) {
    Tr0GraphClick();
}

void TForm1::setupStarted() {
    if (module_)
        module_->resetProgress();
    windows_->FormBarrier0Ctrls->setGoStopEnabled(true);
    setStatusText(kPanelExperiment, QStringLiteral("Waiting for Start"));
    Tr0GraphClick();
    MnuTr0CtrlsClick();
}

void TForm1::setupAbandoned() {
    setStatusText(kPanelExperiment, kSelectNew);
}

// --- menus and buttons

void TForm1::NewIsothermClick() {
    setStatusText(kPanelExperiment, QStringLiteral("Fill Exp Setup Table"));
    lbforms::TFormExpSetup& setup = *windows_->FormExpSetup;
    setup.setViewing(false);
    try {
        fillExperimentRow();
    } catch (const db::DbError&) {
        Application::showCurrentException();
        return;
    }
    windows_->FormIsoGraph->ResetGraph();
    setup.setFillingNewExp(true);
    setup.exec();
}

void TForm1::fillExperimentRow() {
    lbdata::TDMExp& dm = *windows_->DMExp;
    db::Table& exp = dm.TblExp;
    if (!exp.isEditing()) {
        if (exp.isEmpty())
            exp.append();
        else
            exp.edit();
    }
    exp.setValue(QStringLiteral("Name"), QVariant());
    exp.setValue(QStringLiteral("Comments"), QVariant());
    // The date and the Exp_ID come from the wall clock, the Exp_ID read straight into 64 bits.
    const double expDate = toDays(Clock::instance().wallNow());
    exp.setValue(QStringLiteral("ExpDate"), expDate);
    exp.setValue(QStringLiteral("Exp_ID"), lbdata::TimeStampId(expDate).toLongLong());
    const db::Record& dev = dm.TblDev.currentRecord();
    exp.setValue(QStringLiteral("Bal0Probe"), dev.value(QStringLiteral("Bal0Probe")));
    exp.setValue(QStringLiteral("Bal0Wetted_length"), dev.value(QStringLiteral("Bal0Perimeter")));
    exp.setValue(QStringLiteral("Bal1Probe"), dev.value(QStringLiteral("Bal1Probe")));
    exp.setValue(QStringLiteral("Bal1Wetted_length"), dev.value(QStringLiteral("Bal1Perimeter")));
    exp.setValue(QStringLiteral("Program_ID"), lbdata::kTroughMonitorProgram);
}

void TForm1::ExperimentalSetup1Click() {
    lbforms::TFormExpSetup& setup = *windows_->FormExpSetup;
    setup.setViewing(true);
    setup.show();
}

void TForm1::EditDB1Click() {
    windows_->LBDBEditDialog->exec();
}

void TForm1::EditDevParms1Click() {
    windows_->FormInstrument->exec();
}

void TForm1::MnuTr0CtrlsClick() {
    windows_->FormBarrier0Ctrls->show();
}

void TForm1::Tr0GraphClick() {
    windows_->FormIsoGraph->show();
}

void TForm1::MnuBamCtrlsClick() {
    windows_->FormBamCtrls->show();
}

void TForm1::MnuSpmExtCtrlsClick() {
    windows_->SpmMeter.SpmConnect();
}

void TForm1::MnuSpmCtrlsClick() {
    if (!Prompt::confirm(QStringLiteral("About to Zero Spm reading !"),
                         QStringLiteral("Are you sure ?"), this))
        return;
    if (caps_.UseChainSpm && module_ && module_->Spm0)
        module_->Spm0->SimpleCommand(devlink::bcZero);
    if (caps_.UseExtSpm)
        windows_->SpmMeter.SpmZero();
}

void TForm1::About1Click() {
    windows_->AboutBox->exec();
}

void TForm1::setFilter(int balance, const char* filter) {
    const bool present = balance == 0 ? caps_.HasBalance0 : caps_.HasBalance1;
    if (!present || !module_)
        return;
    devlink::Device* device = balance == 0 ? module_->Balance0 : module_->Balance1;
    device->SetMode("FL", filter);
}

void TForm1::BamServerBamServerEvent() {
    windows_->FormBamCtrls->Grab();
}

// --- first showing

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!shown_)
        QTimer::singleShot(0, this, [this] { FormShow(); });
}

bool TForm1::FormShow() {
    if (shown_)
        return !startFailed_;
    shown_ = true;
    if (!openLink())
        return false;
    deriveCapabilities();
    const struct {
        devlink::Device* balance;
        QGroupBox* group;
    } balances[] = {{module_->Balance0, ui_->GBBal0}, {module_->Balance1, ui_->GBBal1}};
    for (const auto& b : balances) {
        if (b.balance)
            b.balance->SetMode("FL", "1");
        b.group->setEnabled(b.balance != nullptr);
    }
    lbdata::TDMExp& dm = *windows_->DMExp;
    dm.LoadParameters();
    windows_->FormExpSetup->loadConcUnits();
    lbforms::repairSampleSettings(dm.TblDev);
    enableMenus();
    connectOutsideServices();
    module_->ExpRunning = false;
    return true;
}

bool TForm1::openLink() {
    auto* module = new tmengine::TExpDevModule(*windows_->LBDataModule, *windows_->DMExp, this);
    module_ = module;
    tmengine::MonitorViews& views = module->views();
    views.mainWindow = this;
    views.graph = windows_->FormIsoGraph.get();
    views.bamWindow = windows_->FormBamCtrls.get();
    views.bamServer = &windows_->BamServer;
    views.spmMeter = &windows_->SpmMeter;
    windows_->FormBarrier0Ctrls->setModule(module);
    windows_->FormExpSetup->setModule(nullptr, this, {});
    try {
        module->DevOpen(false);
        return true;
    } catch (const std::exception& e) {
        Prompt::error(QStringLiteral("ERROR"), QString::fromLocal8Bit(e.what()), this);
    }
    windows_->FormBarrier0Ctrls->setModule(nullptr);
    delete module_;
    module_ = nullptr;
    terminate();
    return false;
}

// The application ends with the window hidden; nothing is saved.
void TForm1::terminate() {
    startFailed_ = true;
    hide();
    QCoreApplication::exit(kStartFailed);
}

void TForm1::deriveCapabilities() {
    const tmengine::TExpDevModule& m = *module_;
    const db::Record& dev = windows_->DMExp->TblDev.currentRecord();
    caps_.HasBalance0 = m.Balance0;
    caps_.HasBalance1 = m.Balance1;
    caps_.HasTempCtlA = m.TempCtlA0 && !m.TempCtlB0;
    caps_.HasTempCtlB = m.TempCtlB0;
    caps_.UseExtSpm = dev.asBoolean(QStringLiteral("ExtSpm"));
    caps_.UseChainSpm = !caps_.UseExtSpm && m.Spm0;
    caps_.BamOn = dev.asBoolean(QStringLiteral("Bam"));
    caps_.HasPh = m.Ph0;
    caps_.HasAdda = m.Adda0;
    dataSocket_ = dev.asBoolean(QStringLiteral("DataSocket"));
    takeBamLift();
}

// The first dipper at the lift's address drives the BAM's stage and leaves its dipper slot.
void TForm1::takeBamLift() {
    tmengine::TExpDevModule& m = *module_;
    devlink::Device* tmengine::TExpDevModule::*const dipperSlots[] = {
        &tmengine::TExpDevModule::Dipper0, &tmengine::TExpDevModule::Dipper1,
        &tmengine::TExpDevModule::Dipper2};
    const int slot =
        lbforms::bamLiftSlot({driveFacts(m.Dipper0), driveFacts(m.Dipper1), driveFacts(m.Dipper2)});
    if (slot < 0)
        return;
    devlink::Device*& dipper = m.*dipperSlots[slot];
    const lbforms::DriveFacts lift = *driveFacts(dipper);
    m.BamLift = dipper;
    dipper = nullptr;
    caps_.HasBamLift = true;
    caps_.BamLiftMaxSpeed = lbforms::driveMaxSpeed(lift);
    if (!lbforms::driveFactorUsable(lift)) {
        Prompt::warning(QStringLiteral("Warning !"),
                        lbforms::badDriveFactorText({QStringLiteral("Dipper%1").arg(slot)}), this);
    }
}

void TForm1::enableMenus() {
    ui_->MnuBamCtrls->setEnabled(caps_.BamOn);
    ui_->MnuSpmExtCtrls->setEnabled(caps_.UseExtSpm);
    ui_->MnuSpmCtrls->setEnabled(caps_.UseChainSpm || caps_.UseExtSpm);
    for (QAction* item : {ui_->MnuTr0Ctrls, ui_->Tr0Graph, ui_->NewIsotherm})
        item->setEnabled(true);
    ui_->SBNewIsotherm->setEnabled(true);
}

void TForm1::connectOutsideServices() {
    windows_->BamHost = std::make_unique<MonitorBamHost>(*module_);
    windows_->FormBamCtrls->setHost(windows_->BamHost.get());
    if (caps_.BamOn && !windows_->BamServer.Connect()) {
        caps_.BamOn = false;
        ui_->MnuBamCtrls->setEnabled(false);
        Prompt::warning(QStringLiteral("Warning"), QStringLiteral("BamServer not available"), this);
    }
    if (!dataSocket_)
        return;
    try {
        windows_->FormSender = std::make_unique<lblinks::TFormSender>();
        windows_->FormSender->show();
        module_->views().dataSender = windows_->FormSender.get();
        caps_.SenderOn = true;
    } catch (const std::exception&) {
        Prompt::warning(QStringLiteral("Warning"),
                        QStringLiteral("Data Socket components not available"), this);
    }
}

// --- closing

void TForm1::closeEvent(QCloseEvent* event) {
    if (closed_ || startFailed_) {
        event->accept();
        return;
    }
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
    // The main window's close ends the program, whatever other windows are open.
    QCoreApplication::quit();
}

bool TForm1::FormCloseQuery() {
    if (!module_ || !module_->ExpRunning)
        return true;
    Prompt::warning(QStringLiteral("Cannot Close !"), QStringLiteral("Stop the Experiment first !"),
                    this);
    return false;
}

// Each step runs whatever the one before did: a failed save must not leave the elevator moving.
void TForm1::FormClose() {
    closed_ = true;
    lbdata::TDMExp& dm = *windows_->DMExp;
    try {
        dm.SaveParameters();
    } catch (const db::DbError&) {
        Application::showCurrentException();
    }
    dm.TblDev.close();
    dm.dbLBDeviceData.close();
    if (module_) {
        windows_->FormBamCtrls->setHost(nullptr);
        windows_->FormBarrier0Ctrls->setModule(nullptr);
        module_->holdDevicesAtClose();
        module_->DevClose();
        delete module_;
        module_ = nullptr;
    }
    if (caps_.UseExtSpm)
        windows_->SpmMeter.SpmDisconnect();
}

} // namespace qdx::tmforms
