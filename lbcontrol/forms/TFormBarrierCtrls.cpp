/*
 * Controls the barrier of one trough, chosen by the BarrierTwin it is given, which also supplies
 * the caption, position and parameter data source. The constructor groups the buttons, binds the
 * edits and spin buttons to the parameter fields, connects the handlers and builds the enablers.
 * Run, manual and pause buttons do nothing until setModule supplies the device module. They then
 * write requests and stored parameter choices into the trough's TroughRun. The engine drives the
 * window back through the show*, setCondition and enable methods near the end.
 */
#include "lbcontrol/forms/TFormBarrierCtrls.h"

#include "lbcontrol/data/TDMExp.h"
#include "lbcontrol/engine/BarrierFormulas.h"
#include "lbcontrol/engine/BarrierMachine.h"
#include "lbcontrol/engine/TExpDevModule.h"
#include "platform/dbwidgets/SpinButton.h"
#include "platform/prompt/Prompt.h"
#include "ui_TFormBarrierCtrls.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QShowEvent>

namespace qdx::lbforms {

using lbengine::BarrierEnabler;

namespace {

// The pause button's text doubles as its state: BtPauseClick compares against kPause to choose
// between holding and resuming.
const QString kPause = QStringLiteral("Pause");
const QString kPaused = QStringLiteral("Barrier Paused, Click here to Continue");
const QString kSpeedWarning =
    QStringLiteral("Barrier speed may exceed the maximum value, please reduce Frequency or Area "
                   "change.\nClick OK to continue or CANCEL to set new values.");

QString errorText(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

} // namespace

TFormBarrierCtrls::TFormBarrierCtrls(const BarrierTwin& twin, lbdata::TDMExp& exp, QWidget* parent)
    : QWidget(parent, Qt::Window), twin_(twin), exp_(exp),
      ui_(std::make_unique<Ui::TFormBarrierCtrls>()),
      options_(new TFormBarrierOpts(twin, exp, this)), runButtons_(new QButtonGroup(this)),
      recButtons_(new QButtonGroup(this)), targets_(new QButtonGroup(this)),
      recordings_(new QButtonGroup(this)) {
    ui_->setupUi(this);
    setWindowTitle(QLatin1String(twin.caption));
    ui_->CBCompType->setItemText(kOscillationCompType, QLatin1String(twin.oscillationItem));
    move(twin.left, twin.top);
    // A QButtonGroup is exclusive by default, so checking one run button unchecks the others;
    // showStopDown relies on this.
    for (QAbstractButton* b :
         {ui_->SBStop, ui_->SBGo, ui_->SBGoHold, ui_->SBInit, ui_->SBBwd, ui_->SBFwd})
        runButtons_->addButton(b);
    recButtons_->addButton(ui_->SBRecOn);
    recButtons_->addButton(ui_->SBRecOff);
    // The ids 0 to 3 are stored directly as TargetType and RecType by TargetClick and
    // RecordingClick.
    int id = 0;
    for (QAbstractButton* b : {ui_->RBTarget0, ui_->RBTarget1, ui_->RBTarget2, ui_->RBTarget3})
        targets_->addButton(b, id++);
    id = 0;
    for (QAbstractButton* b : {ui_->RBRec0, ui_->RBRec1, ui_->RBRec2, ui_->RBRec3})
        recordings_->addButton(b, id++);
    ui_->SBStop->setChecked(true);
    ui_->SBRecOff->setChecked(true);
    ui_->RBTarget0->setChecked(true);
    ui_->RBRec0->setChecked(true);
    bindFields();
    connectHandlers();
    buildEnablers();
}

TFormBarrierCtrls::~TFormBarrierCtrls() = default;

void TFormBarrierCtrls::setModule(lbengine::TExpDevModule* module) {
    module_ = module;
    // Registers the window in the module's views under its trough index, so the engine can call it
    // back; with a null module every handler that needs one returns early.
    if (module_)
        module_->views().barrierWindow[twin_.trough] = this;
}

const lbengine::TroughSide& TFormBarrierCtrls::side() const {
    // twin_.trough indexes kTroughSides, whose member pointers pick this trough's tables, devices
    // and conditions.
    return lbengine::kTroughSides[twin_.trough];
}

lbengine::TroughRun& TFormBarrierCtrls::run() const {
    // Needs a non-null module_; each caller checks it first.
    return module_->trough(twin_.trough);
}

db::Table& TFormBarrierCtrls::par() const {
    return exp_.*side().parTable;
}

const db::Record& TFormBarrierCtrls::expRow() const {
    return exp_.TblExp.currentRecord();
}

bool TFormBarrierCtrls::hasMolecules() const {
    // A zero molecule count in the current experiment row makes the molecular area target
    // unavailable.
    return expRow().asDouble(QLatin1String(side().molecules)) != 0;
}

void TFormBarrierCtrls::bindFields() {
    db::DataSource& source = exp_.*twin_.parSource;
    // Each edit and its spin button share a field; the last value is the spin step, 0.1 for Gain
    // and 1 for the rest.
    const std::tuple<dbwidgets::DbEdit*, dbwidgets::SpinButton*, const char*, double> fields[] = {
        {ui_->DBETargetFwd, ui_->CSBTargetFwd, "TargetFwd", 1.0},
        {ui_->DBERateFwd, ui_->CSBRateFwd, "RateFwd", 1.0},
        {ui_->DBEPar1Fwd, ui_->CSBPar1Fwd, "Par1Fwd", 1.0},
        {ui_->DBEPar2Fwd, ui_->CSBPar2Fwd, "Par2Fwd", 1.0},
        {ui_->DBEPar3Fwd, ui_->CSBPar3Fwd, "Par3Fwd", 1.0},
        {ui_->DBEWaitBefore, ui_->CSBWaitBefore, "WaitBefore", 1.0},
        {ui_->DBERateMaxFwd, ui_->CSBRateMaxFwd, "RateMaxFwd", 1.0},
        {ui_->DBERateMaxBwd, ui_->CSBRateMaxBwd, "RateMaxBwd", 1.0},
        {ui_->DBEGain, ui_->CSBGain, "Gain", 0.1},
        {ui_->DBECycles, ui_->CSBCycles, "NoOfCycles", 1.0}};
    for (const auto& [edit, spin, field, delta] : fields) {
        edit->setField(&source, QLatin1String(field));
        bindSpin(spin, source, QLatin1String(field), delta);
    }
}

void TFormBarrierCtrls::connectHandlers() {
    const std::pair<QAbstractButton*, void (TFormBarrierCtrls::*)()> clicks[] = {
        {ui_->SBStop, &TFormBarrierCtrls::SBStopClick},
        {ui_->SBGo, &TFormBarrierCtrls::SBGoClick},
        {ui_->SBGoHold, &TFormBarrierCtrls::SBGoHoldClick},
        {ui_->SBInit, &TFormBarrierCtrls::SBInitClick},
        {ui_->SBFwd, &TFormBarrierCtrls::SBFwdClick},
        {ui_->SBBwd, &TFormBarrierCtrls::SBBwdClick},
        {ui_->BtZeroPos, &TFormBarrierCtrls::BtZeroPosClick},
        {ui_->BtZeroBal, &TFormBarrierCtrls::BtZeroBalClick},
        {ui_->SBRecOn, &TFormBarrierCtrls::SBRecOnClick},
        {ui_->SBRecOff, &TFormBarrierCtrls::SBRecOffClick},
        {ui_->BtPause, &TFormBarrierCtrls::BtPauseClick},
        {ui_->BtOptions, &TFormBarrierCtrls::BtOptionsClick}};
    for (const auto& [button, handler] : clicks)
        connect(button, &QAbstractButton::clicked, this, handler);
    connect(ui_->CBCompType, &QComboBox::activated, this, &TFormBarrierCtrls::CBCompTypeChange);
    connect(targets_, &QButtonGroup::idClicked, this, &TFormBarrierCtrls::TargetClick);
    connect(recordings_, &QButtonGroup::idClicked, this, &TFormBarrierCtrls::RecordingClick);
    connect(ui_->DBECycles, &QLineEdit::textChanged, this, &TFormBarrierCtrls::DBECyclesChange);
    // Some twins also re-check the cycle count when editing of the field finishes, not only on
    // each text change.
    if (twin_.cyclesOnExit)
        connect(ui_->DBECycles, &QLineEdit::editingFinished, this,
                &TFormBarrierCtrls::DBECyclesChange);
}

void TFormBarrierCtrls::buildEnablers() {
    // The enablers are keyed by named conditions; handlers and the engine later switch them by
    // name through SetCondition.
    const QString running = QLatin1String(side().runCondition);
    TControlEnabler& manual = enabler(BarrierEnabler::Manual);
    for (QWidget* w : std::initializer_list<QWidget*>{ui_->SBFwd, ui_->SBBwd, ui_->SBInit,
                                                      ui_->BtZeroBal, ui_->BtZeroPos})
        manual.AddControl(w);
    manual.AddCondition(running);
    enabler(BarrierEnabler::Cycles).AddControl(ui_->GBCycles);
    enabler(BarrierEnabler::Go).AddControl(ui_->SBGo);
    enabler(BarrierEnabler::GoHold).AddControl(ui_->SBGoHold);
    const std::pair<BarrierEnabler, QStringList> conditions[] = {
        {BarrierEnabler::Cycles, {"RTR", "DipExp"}},
        {BarrierEnabler::Go, {"RTR", running, "DipExp"}},
        {BarrierEnabler::GoHold, {"RTR", running, "Cycles", "Osc"}}};
    for (const auto& [which, names] : conditions) {
        for (const QString& name : names)
            enabler(which).AddCondition(name);
        // No experiment is ready before the first Start.
        enabler(which).SetCondition(QStringLiteral("RTR"), false);
    }
}

TControlEnabler& TFormBarrierCtrls::enabler(BarrierEnabler which) {
    // The enum's value is the index into enablers_.
    return enablers_[static_cast<std::size_t>(which)];
}

// ---- the run buttons

void TFormBarrierCtrls::SBGoClick() {
    // A click on a running trough does nothing.
    if (!module_ || run().Running)
        return;
    const bool oscillation = storedOscillation();
    // Only oscillation is checked: the peak speed from Par1Fwd, Par2Fwd and the trough's area,
    // width and symmetry is compared with this side's maximum; on Cancel, Stop is shown down again
    // and nothing starts.
    if (oscillation) {
        const db::Record& e = expRow();
        const double speed = oscillationPeakSpeed(
            par().value(QStringLiteral("Par1Fwd")).toDouble(),
            par().value(QStringLiteral("Par2Fwd")).toDouble(),
            {e.asDouble(QStringLiteral("Trough_area")), e.asDouble(QStringLiteral("Trough_width")),
             e.asBoolean(QStringLiteral("Symmetric_compression"))});
        const double maxSpeed = module_->views().mainWindow->capabilities().*side().maxSpeed;
        if (speed > maxSpeed &&
            Prompt::instance().message(this, QStringLiteral("WARNING !"), kSpeedWarning,
                                       PromptIcon::Warning, PromptButton::Ok | PromptButton::Cancel,
                                       PromptButton::Ok) != PromptButton::Ok) {
            showStopDown();
            return;
        }
    }
    // The balance leaves its filter only for a run that really starts.
    if (start(lbengine::kGo) && oscillation)
        oscillationMode("0");
}

void TFormBarrierCtrls::SBGoHoldClick() {
    // Go/Hold skips the speed check.
    if (module_ && !run().Running)
        start(lbengine::kGoHold);
}

// Steps 3 to 5 of Go and Go/Hold.
bool TFormBarrierCtrls::start(int goKind) {
    lbengine::TroughRun& r = run();
    // start posts any pending parameter edit first; on a failed post Stop is shown again and the
    // run is untouched.
    if (r.Running)
        return false;
    if (!postParameters()) {
        showStopDown();
        return false;
    }
    const db::Record& p = par().currentRecord();
    // The run takes the stored choices, not the widgets, so what runs is what the table holds.
    r.CompType = p.asInteger(QStringLiteral("CompType"));
    r.TargetType = p.asInteger(QStringLiteral("TargetType"));
    r.RecType = p.asInteger(QStringLiteral("RecType"));
    r.Cycles = p.asInteger(QStringLiteral("NoOfCycles"));
    r.GoKind = goKind;
    r.Request = lbengine::kRequestGo;
    // Go clears the run condition of Go/Hold, and Go/Hold that of Go.
    const BarrierEnabler other =
        goKind == lbengine::kGo ? BarrierEnabler::GoHold : BarrierEnabler::Go;
    enabler(other).SetCondition(QLatin1String(side().runCondition), false);
    (module_->*side().setRunning)(true);
    return true;
}

bool TFormBarrierCtrls::postParameters() {
    db::Table& table = par();
    // No pending edit counts as success.
    if (!table.isEditing())
        return true;
    try {
        table.post();
        return true;
    } catch (const std::exception& e) {
        Prompt::error(QStringLiteral("ERROR"), errorText(e), this);
        // False here also makes closeEvent refuse the close.
        return false;
    }
}

// The stored compression type, not the box: the trough-2 window shows none after its Show.
bool TFormBarrierCtrls::storedOscillation() const {
    return par().value(QStringLiteral("CompType")).toInt() == kOscillationCompType;
}

void TFormBarrierCtrls::oscillationMode(const char* value) {
    // A side without a balance device skips the mode change.
    if (devlink::Device* balance = module_->*side().balance)
        balance->SetMode("FL", value);
}

void TFormBarrierCtrls::SBStopClick() {
    if (!module_)
        return;
    lbengine::TroughRun& r = run();
    // Stop is requested and the pause released even when nothing runs, so this click always clears
    // a pause.
    r.Request = lbengine::kRequestStop;
    releasePause();
    if (!r.Running)
        return;
    if (storedOscillation())
        oscillationMode("1");
    // Troughs are 0 and 1, so 1 - trough is the other one; pressure control and the experiment's
    // data are only dropped when that trough is idle.
    const bool otherRuns = module_->trough(1 - twin_.trough).Running;
    if (r.RowsRecorded) {
        module_->recordOff(twin_.trough);
        // With pressure control kept, the user is not asked about keeping the data.
        if (module_->KeepPressureControl) {
            if (!otherRuns)
                module_->KeepPressureControl = false;
        } else {
            const bool keep =
                Prompt::instance().message(
                    this, QStringLiteral("Experiment terminated by User !"),
                    QStringLiteral("Do you want to keep the data ?"), PromptIcon::Question,
                    PromptButton::Yes | PromptButton::No, PromptButton::Yes) != PromptButton::No;
            // A link lost while the box was open has ended the experiment, kept its rows and
            // closed its file: the answer changes none of it.
            if (module_->linkLost())
                return;
            // The experiment is deleted only on No with the other trough idle; when
            // DeleteExperiment returns false, the data database is closed instead.
            if (!keep && !otherRuns && !exp_.DeleteExperiment())
                exp_.dbLBData.close();
        }
        // Rows were recorded, so the run ends whatever the answer.
        r.Request = lbengine::kRequestEnd;
        return;
    }
    // Nothing recorded yet: the user chooses between keeping the experiment ready and ending it.
    const bool carryOn =
        Prompt::instance().message(this, QStringLiteral("Nothing recorded yet!"),
                                   QStringLiteral("Do you want to continue ?"),
                                   PromptIcon::Question, PromptButton::Yes | PromptButton::No,
                                   PromptButton::Yes) == PromptButton::Yes;
    if (carryOn) {
        // The experiment stays ready: it must not end at the next sample, and the run
        // recorded next copies its own parameters.
        (module_->*side().setRunning)(false);
        module_->ExpWasRunning = 0;
        r.ParCopied = false;
    } else {
        if (module_->KeepPressureControl && !otherRuns)
            module_->KeepPressureControl = false;
        r.Request = lbengine::kRequestEnd;
    }
    // The next recorded row creates the table again.
    db::Table& results = exp_.*side().resTable;
    // The results table is dropped only when the database is open and holds it; ResCreated false
    // lets the next row create it.
    if (exp_.dbLBData.isOpen() && exp_.dbLBData.tableExists(results.tableName())) {
        results.close();
        exp_.dbLBData.dropTable(results.tableName());
    }
    r.ResCreated = false;
}

void TFormBarrierCtrls::manualRequest(int request, int goKind) {
    if (!module_)
        return;
    run().Request = request;
    // A goKind below zero, used by the zero buttons, keeps the run's current GoKind.
    if (goKind >= 0)
        run().GoKind = goKind;
}

void TFormBarrierCtrls::SBInitClick() {
    manualRequest(lbengine::kRequestBackward, lbengine::kGoInit);
}

void TFormBarrierCtrls::SBFwdClick() {
    manualRequest(lbengine::kRequestForward, lbengine::kGoManual);
}

void TFormBarrierCtrls::SBBwdClick() {
    manualRequest(lbengine::kRequestBackward, lbengine::kGoManual);
}

void TFormBarrierCtrls::BtZeroPosClick() {
    manualRequest(lbengine::kRequestZeroPos, -1);
}

void TFormBarrierCtrls::BtZeroBalClick() {
    manualRequest(lbengine::kRequestZeroBal, -1);
}

// ---- recording and pause

void TFormBarrierCtrls::SBRecOnClick() {
    if (module_)
        module_->recordOn(twin_.trough);
    else
        showRecOffDown();
}

void TFormBarrierCtrls::SBRecOffClick() {
    if (module_)
        module_->recordOff(twin_.trough);
}

void TFormBarrierCtrls::BtPauseClick() {
    if (!module_)
        return;
    lbengine::TroughRun& r = run();
    devlink::Device* barrier = module_->*side().barrier;
    if (ui_->BtPause->text() == kPause) {
        // Pausing needs a regulated run and a barrier device; otherwise the click changes nothing,
        // the text included.
        if (!r.Regulated || !barrier)
            return;
        barrier->Hold();
        QPalette red = ui_->BtPause->palette();
        red.setColor(QPalette::ButtonText, Qt::red);
        ui_->BtPause->setPalette(red);
        ui_->BtPause->setText(kPaused);
        r.Paused = true;
        return;
    }
    // Resuming clears Paused first, then resumes the barrier only when the run is regulated and
    // the device exists.
    releasePause();
    if (r.Regulated && barrier)
        barrier->Resume();
}

void TFormBarrierCtrls::releasePause() {
    showPauseReleased();
    // Without a module only the button's look is reset.
    if (module_)
        run().Paused = false;
}

// ---- the parameter choices

bool TFormBarrierCtrls::writeParameter(const char* field, int value) {
    // Opens an edit if needed, writes one field and posts; any exception cancels the edit so the
    // row keeps its stored value, and false tells the caller to leave the run unchanged.
    db::Table& table = par();
    try {
        if (!table.isEditing())
            table.edit();
        table.setValue(QLatin1String(field), value);
        table.post();
        return true;
    } catch (...) {
        if (table.isEditing())
            table.cancel();
        return false;
    }
}

void TFormBarrierCtrls::CBCompTypeChange() {
    const int item = ui_->CBCompType->currentIndex();
    // Index -1, the box showing none, or an out-of-range item changes nothing.
    if (item < 0 || item >= kCompTypes)
        return;
    const CompTypeRow& row = kCompTypeRows[item];
    ui_->BtOptions->setVisible(row.optionsShown);
    ui_->LCRateHdr->setText(QString::fromUtf8(row.rateHeader));
    ui_->LCPar1Hdr->setText(QString::fromUtf8(row.par1Header));
    ui_->LCPar2Hdr->setText(QString::fromUtf8(row.par2Header));
    ui_->LCPar3Hdr->setText(QString::fromUtf8(row.par3Header));
    const std::array<std::array<QWidget*, 3>, 3> parRows = {{
        {ui_->LCPar1Hdr, ui_->DBEPar1Fwd, ui_->CSBPar1Fwd},
        {ui_->LCPar2Hdr, ui_->DBEPar2Fwd, ui_->CSBPar2Fwd},
        {ui_->LCPar3Hdr, ui_->DBEPar3Fwd, ui_->CSBPar3Fwd},
    }};
    // parEditsShown counts the visible parameter rows: 2 shows Par1 and Par2 and hides Par3.
    for (int i = 0; i < 3; ++i) {
        for (QWidget* w : parRows[static_cast<std::size_t>(i)])
            w->setVisible(i < row.parEditsShown);
    }
    options_->showCompTypeHeaders(row);
    // A choice made here runs the click's handler: what is shown is what is stored and run.
    if (row.pressureTargetOnly) {
        ui_->RBTarget0->setChecked(true);
        TargetClick();
    }
    // The molecular area target also needs a molecule count.
    ui_->RBTarget1->setEnabled(!row.pressureTargetOnly && hasMolecules());
    ui_->RBTarget2->setEnabled(!row.pressureTargetOnly);
    ui_->RBTarget3->setEnabled(!row.pressureTargetOnly);
    enabler(BarrierEnabler::GoHold).SetCondition(QStringLiteral("Osc"), row.osc);
    if (row.recordsAtTarget) {
        ui_->RBRec2->setChecked(true);
        RecordingClick();
    }
    // setCurrentIndex does not emit activated, so code that sets the box calls this handler itself
    // to store the choice.
    if (!writeParameter("CompType", item))
        return;
    if (module_)
        run().CompType = par().value(QStringLiteral("CompType")).toInt();
}

void TFormBarrierCtrls::TargetClick() {
    // checkedId is -1 while no button is checked.
    const int type = targets_->checkedId();
    if (type < 0)
        return;
    ui_->LCTgtHdr->setText(QLatin1String(kTargetTypeRows[type].targetHeader));
    options_->showTargetHeader(kTargetTypeRows[type].returnTargetHeader);
    if (!writeParameter("TargetType", type))
        return;
    if (module_)
        run().TargetType = par().value(QStringLiteral("TargetType")).toInt();
}

void TFormBarrierCtrls::RecordingClick() {
    const int type = recordings_->checkedId();
    if (type < 0 || !writeParameter("RecType", type))
        return;
    if (module_)
        run().RecType = par().value(QStringLiteral("RecType")).toInt();
}

// Reads the row, not the edit: a value the row refused does not count.
void TFormBarrierCtrls::DBECyclesChange() {
    const bool one = par().value(QStringLiteral("NoOfCycles")).toInt() == 1;
    ui_->BtOptions->setEnabled(!one);
    // Exactly one cycle disables the options button and sets the Cycles condition true.
    enabler(BarrierEnabler::GoHold).SetCondition(QStringLiteral("Cycles"), one);
}

void TFormBarrierCtrls::BtOptionsClick() {
    options_->show();
    options_->raise();
}

void TFormBarrierCtrls::showCompType(int compType) {
    // Unknown types show the first item; the box change alone stores nothing, since activated is
    // not emitted.
    ui_->CBCompType->setCurrentIndex(compType >= 0 && compType < kCompTypes ? compType : 0);
    enabler(BarrierEnabler::GoHold)
        .SetCondition(QStringLiteral("Osc"), compType != kOscillationCompType);
}

// ---- showing and closing

void TFormBarrierCtrls::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, such as a restore; only a show made by
    // the program reloads the row.
    if (!event->spontaneous())
        FormShow();
}

void TFormBarrierCtrls::FormShow() {
    const db::Record& p = par().currentRecord();
    int target = optionIndex(p.asInteger(QStringLiteral("TargetType")), kTargetTypes);
    ui_->RBTarget1->setEnabled(hasMolecules());
    // A stored molecular area target falls back to target 0 when no molecules are set.
    if (target == kMolecularAreaTarget && !hasMolecules())
        target = 0;
    targets_->button(target)->setChecked(true);
    recordings_->button(optionIndex(p.asInteger(QStringLiteral("RecType")), kRecTypes))
        ->setChecked(true);
    // A null CompType shows the first item.
    const bool noType = p.isNull(QStringLiteral("CompType"));
    ui_->CBCompType->setCurrentIndex(
        noType ? 0 : optionIndex(p.asInteger(QStringLiteral("CompType")), kCompTypes));
    // CBCompTypeChange runs first because it can force the target and recording buttons; the later
    // handlers then store what the buttons show.
    CBCompTypeChange();
    DBECyclesChange();
    TargetClick();
    RecordingClick();
    // Levelling is applied last so its fixed values win over those just loaded.
    if (twin_.levelling)
        SetLevellingMode(levelling_);
}

void TFormBarrierCtrls::closeEvent(QCloseEvent* event) {
    // A failed post keeps the window open with the edit still shown.
    if (!postParameters()) {
        event->ignore();
        return;
    }
    options_->close();
    QWidget::closeEvent(event);
}

void TFormBarrierCtrls::SetLevellingMode(bool on) {
    levelling_ = on;
    // Entry 1 is the levelling layout, entry 0 the normal one.
    const LevellingLayout& layout = kLevellingLayouts[on ? 1 : 0];
    setWindowTitle(QLatin1String(layout.caption));
    for (QWidget* group :
         std::initializer_list<QWidget*>{ui_->GBCompMethod, ui_->GBRecOptions, ui_->GBRecording,
                                         ui_->GBTargetOptions, ui_->GBCycles})
        group->setVisible(!on);
    ui_->GBGain->setTitle(QLatin1String(layout.gainCaption));
    const QRect gain = ui_->GBGain->geometry();
    ui_->GBGain->setGeometry(layout.gainLeft, gain.y(), layout.gainWidth, gain.height());
    for (QWidget* w : std::initializer_list<QWidget*>{
             ui_->LCTgtHdr, ui_->DBETargetFwd, ui_->CSBTargetFwd, ui_->LCRateHdr, ui_->DBERateFwd,
             ui_->CSBRateFwd, ui_->LCPar1Hdr, ui_->DBEPar1Fwd, ui_->CSBPar1Fwd, ui_->LCPar2Hdr,
             ui_->DBEPar2Fwd, ui_->CSBPar2Fwd, ui_->LCPar3Hdr, ui_->DBEPar3Fwd, ui_->CSBPar3Fwd,
             ui_->BtOptions})
        w->setVisible(!on);
    ui_->GBAfterTarget->setTitle(QLatin1String(layout.afterTargetCaption));
    if (!on) {
        // The stored compression type stays; the box only shows none.
        ui_->CBCompType->setCurrentIndex(-1);
        // Recording type 0 is both checked and stored on leaving levelling.
        ui_->RBRec0->setChecked(true);
        RecordingClick();
        return;
    }
    // Hidden, the choices cannot be made by hand: their handlers store them.
    ui_->CBCompType->setCurrentIndex(kLevellingValues.compType);
    CBCompTypeChange();
    recordings_->button(kLevellingValues.recType)->setChecked(true);
    RecordingClick();
    targets_->button(kLevellingValues.targetType)->setChecked(true);
    TargetClick();
    // The fixed values go in one post; on failure the edit is cancelled, while the choices stored
    // above stay.
    db::Table& table = par();
    try {
        if (!table.isEditing())
            table.edit();
        table.setValue(QStringLiteral("NoOfCycles"), kLevellingValues.noOfCycles);
        table.setValue(QStringLiteral("Gain"), kLevellingValues.gain);
        table.setValue(QStringLiteral("TargetFwd"), kLevellingValues.targetFwd);
        table.setValue(QStringLiteral("RateFwd"), kLevellingValues.rateFwd);
        table.post();
    } catch (const std::exception& e) {
        if (table.isEditing())
            table.cancel();
        Prompt::error(QStringLiteral("ERROR"), errorText(e), this);
    }
}

// ---- the engine's view

bool TFormBarrierCtrls::recOnDown() const {
    // Lets the engine read whether Rec On is down.
    return ui_->SBRecOn->isChecked();
}

void TFormBarrierCtrls::showRecOnDown() {
    ui_->SBRecOn->setChecked(true);
}

void TFormBarrierCtrls::showRecOffDown() {
    // The exclusive group unchecks Rec On.
    ui_->SBRecOff->setChecked(true);
}

void TFormBarrierCtrls::showStopDown() {
    ui_->SBStop->setChecked(true);
}

void TFormBarrierCtrls::showPauseReleased() {
    ui_->BtPause->setText(kPause);
    // A default palette drops the red text of the paused state.
    ui_->BtPause->setPalette(QPalette());
}

void TFormBarrierCtrls::setCondition(BarrierEnabler which, const QString& name, bool state) {
    enabler(which).SetCondition(name, state);
}

void TFormBarrierCtrls::setSetupEnabled(bool enabled) {
    // Enables or disables every set-up group together; the run and record buttons are left alone.
    for (QWidget* group : std::initializer_list<QWidget*>{
             ui_->GBCompMethod, ui_->GBRecOptions, ui_->GBRecording, ui_->GBTargetOptions,
             ui_->GBGain, ui_->GBCompPar, ui_->GBAfterTarget})
        group->setEnabled(enabled);
}

void TFormBarrierCtrls::setStopAndRecOnEnabled(bool enabled) {
    ui_->SBStop->setEnabled(enabled);
    ui_->SBRecOn->setEnabled(enabled);
}

void TFormBarrierCtrls::closeWindows() {
    // close passes through closeEvent, which can refuse on a failed post; the options window is
    // closed either way.
    close();
    options_->close();
}

} // namespace qdx::lbforms
