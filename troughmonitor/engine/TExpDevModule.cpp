#include "troughmonitor/engine/TExpDevModule.h"

#include "lbcontrol/data/LBUnits.h"
#include "lbcontrol/data/TDMExp.h"
#include "lbcontrol/data/TLBDataModule.h"
#include "lbcontrol/engine/BamRules.h"
#include "lbcontrol/engine/BarrierFormulas.h"
#include "platform/clock/Clock.h"
#include "platform/prompt/Prompt.h"

#include <QTime>

#include <algorithm>

namespace qdx::tmengine {

using devlink::Device;
using lbdata::kMmPerM;
using lbengine::fixedText;
using lbengine::kNoValue;

TExpDevModule::TExpDevModule(lbdata::TLBDataModule& common, lbdata::TDMExp& dm, QObject* parent)
    : TDevModule(parent), common_(common), dm_(dm), views_(standIns_.views()) {}

TExpDevModule::~TExpDevModule() = default;

void TExpDevModule::DevOpened() {}

double TExpDevModule::nowSeconds() const {
    return Clock::instance().nowDays() * kRecordSecondsPerDay;
}

double TExpDevModule::sampleInterval() const {
    return dm_.TblDev.currentRecord().asDouble(QStringLiteral("SampleInterval"));
}

// A nested sample from the handler's own processing of messages is skipped, unless it ends the
// link; an exception is shown once (SampleBoundary).
void TExpDevModule::DataMessage(const MessageEvent& message) {
    boundary_.run(
        message, [this](const MessageEvent& sample) { TDevModule::DataMessage(sample); },
        [this](const MessageEvent& nested) { return endsLink(nested); });
}

// The link is lost: the run ends where it is, as a Stop ends it. The elevator is held as far as
// the link lets, the rows stay and the experiment file is closed.
void TExpDevModule::endRunsOnLostLink() {
    holdDevices({BamLift});
    BamLiftDirection = 0;
    Tr0Request = 0;
    Tr0ZeroRequest = 0;
    Tr0ZeroState = 0;
    ExpRunning = false;
    if (Tr0State != kRunIdle || dm_.dbLBData.isOpen())
        endRun();
}

void TExpDevModule::DataReady(const MessageEvent&) {
    if (!connection())
        return;
    readings_.take({Balance0, Balance1, TempCtlA0, TempCtlB0, Spm0, Ph0, Adda0, BamLift});
    live_ = lbengine::LiveValues();
    showReadout();
    publish();
    serveBamLift();
    lbengine::SampleBoundary::processPendingMessages();
    takeRequests();
    prepareExperimentFile();
    if (Tr0State != kRunIdle)
        Tr0Step();
    if (Tr0ZeroState != 0)
        Tr0ZeroStep();
    if (Tr0State == kRunEnded)
        endRun();
    lbengine::SampleBoundary::processPendingMessages();
}

// The pressures use LBDev's perimeters; the recorded rows keep raw values, which their
// calculated fields turn into pressures with LBExp's wetted lengths.
void TExpDevModule::showReadout() {
    lbengine::ReadoutTexts texts;
    const db::Record& dev = dm_.TblDev.currentRecord();
    Device* const balances[] = {Balance0, Balance1};
    const QString perimeters[] = {QStringLiteral("Bal0Perimeter"), QStringLiteral("Bal1Perimeter")};
    std::optional<QString>* pressureTexts[] = {&texts.LDB0, &texts.LDB1};
    for (int i = 0; i < 2; ++i) {
        const double perimeter = dev.asDouble(perimeters[i]);
        if (balances[i] && perimeter != 0) {
            live_.pressure[i] = lbengine::surfacePressure(readings_.value(balances[i]), perimeter);
            *pressureTexts[i] = fixedText(live_.pressure[i], 2);
        }
    }
    lbengine::readAuxiliaries(
        readings_,
        lbengine::auxiliarySources(*this, caps().UseChainSpm,
                                   caps().UseExtSpm ? views_.spmMeter : nullptr),
        live_, texts);
    views_.mainWindow->showReadout(texts);
}

// No barrier moves here: the areas and molecular areas go out as NaN.
void TExpDevModule::publish() {
    const std::time_t now = Clock::instance().timeSeconds();
    if (!caps().SenderOn || !views_.dataSender || now - LastSendTime < 1)
        return;
    LastSendTime = now;
    views_.dataSender->SendData({live_.pressure[0], kNoValue, kNoValue, live_.pressure[1], kNoValue,
                                 kNoValue, live_.temperature, live_.ph, live_.surfacePotential,
                                 live_.adda});
}

// The elevator's end switches, every second sample: at the switch ahead the window's Stop
// runs; standing on the switch behind, the move is sent again to leave it.
void TExpDevModule::serveBamLift() {
    if (!BamLift)
        return;
    BamLiftToggle = !BamLiftToggle;
    lbengine::BamWindowView& bam = *views_.bamWindow;
    bam.showLiftPosition(fixedText(kMmPerM * readings_.value(BamLift), 2));
    if (!BamLiftToggle)
        return;
    const lbengine::LiftAction action = lbengine::liftAction(
        readings_.status(BamLift), BamLiftDirection, bam.stopDown(), bam.liftSpeed());
    if (action.pressStop)
        bam.pressStop();
    if (action.sendMove)
        BamLift->Move(action.moveSpeed);
}

void TExpDevModule::takeRequests() {
    if (Tr0Request != 0) {
        Tr0State = Tr0Request;
        Tr0Request = 0;
    }
    if (Tr0ZeroRequest != 0) {
        Tr0ZeroState = Tr0ZeroRequest;
        Tr0ZeroRequest = 0;
    }
}

// The experiment file at the first sample of a run. Its Comments start with the time of day
// at which it is created, before what the operator wrote in the set-up. A failure is shown
// once and ends the run; nothing is tried again before the next Start.
void TExpDevModule::prepareExperimentFile() {
    if (!ExpRunning || FileCreated || Tr0RowsRecorded || fileFailed_)
        return;
    Tr0StartTime = nowSeconds();
    Tr0LastRowTime = Tr0StartTime - sampleInterval();
    try {
        db::Table& exp = dm_.TblExp;
        const QString written = exp.value(QStringLiteral("Comments")).toString();
        const QString stamp =
            Clock::instance().wallNow().time().toString(QStringLiteral("hh:mm:ss.zzz"));
        exp.edit();
        exp.setValue(QStringLiteral("Comments"),
                     written.isEmpty() ? stamp : stamp + QLatin1Char(' ') + written);
        exp.post();
        fileExpId_ = exp.value(QStringLiteral("Exp_ID"));
        dm_.CreateExperimentFile(dm_.experimentFileName());
        dm_.AddBrowseRow();
        FileCreated = true;
    } catch (const std::exception&) {
        fileFailed_ = true;
        Tr0Request = kRunStop;
        Prompt::error(QStringLiteral("ERROR"), lbengine::currentExceptionText());
    }
}

int TExpDevModule::Tr0Step() {
    switch (Tr0State) {
    case kRunStart: {
        if (!Tr0RowsRecorded)
            Tr0RowCount = 1;
        lbengine::GraphAxes axes;
        axes.clear = true;
        axes.xItem = lbengine::kIsoTime_s;
        axes.yItem = lbengine::kIsoPressure;
        views_.graph->SetAxes(axes);
        views_.mainWindow->setStatusText(kPanelExperiment, QStringLiteral("Running..."));
        return Tr0State = kRunRecording;
    }
    case kRunStop:
        ExpRunning = false;
        return Tr0State = kRunEnded;
    case kRunRecording:
        RecordTr0Row(sampleInterval());
        return kRunRecording;
    default:
        return -1;
    }
}

// Every field whose device is absent stays null; the balances are both recorded whenever
// present, the barrier fields never. The Exp_ID is the file's, whatever LBExp's edit holds.
// The Time is the moment the row was due, so rows stand at least an interval apart however
// long the file takes to open.
void TExpDevModule::fillRow(db::Record& row, double now) const {
    row.setValue(QStringLiteral("Exp_ID"), fileExpId_);
    row.setValue(QStringLiteral("Status"), 1);
    row.setValue(QStringLiteral("Record_no"), Tr0RowCount);
    row.setValue(QStringLiteral("Time"), now - Tr0StartTime);
    if (Balance0)
        row.setValue(QStringLiteral("Balance0"), readings_.value(Balance0));
    if (Balance1)
        row.setValue(QStringLiteral("Balance1"), readings_.value(Balance1));
    lbengine::recordAuxiliaries(row, *this, live_);
}

// The row goes to the graph in any case; it is posted only while recording is on and
// LBTr0Res is open in the experiment file (not before the file exists, nor after it was
// deleted or closed).
void TExpDevModule::RecordTr0Row(double interval) {
    const double now = nowSeconds();
    if (now - Tr0LastRowTime < std::max(interval, kMinRowInterval_s)) {
        lbengine::SampleBoundary::processPendingMessages();
        return;
    }
    Tr0LastRowTime = now;
    db::Table& table = dm_.TblTr0Res;
    if (FileCreated && !Tr0ResCreated && dm_.dbLBData.isOpen()) {
        if (!table.exists())
            table.createTable();
        table.open();
        Tr0ResCreated = true;
    }
    db::Record row = table.newRecord();
    fillRow(row, now);
    if (caps().BamOn && Bam0GrabRequest) {
        GrabBamImage();
        row.setValue(QStringLiteral("BamFile"), BamImageName);
        Bam0GrabRequest = false;
    }
    dm_.TblTr0ResCalcFields(row);
    views_.graph->AddPoint(row);
    if (Tr0RecOn && Tr0ResCreated && table.isActive()) {
        table.appendRecord(row);
        ++Tr0RowCount;
        Tr0RowsRecorded = true;
    }
}

void TExpDevModule::Tr0ZeroStep() {
    constexpr char kZero = '4';
    if (Tr0ZeroState == kZeroBalance0 && Balance0)
        Balance0->SimpleCommand(kZero);
    else if (Tr0ZeroState == kZeroBalance1 && Balance1)
        Balance1->SimpleCommand(kZero);
    Tr0ZeroState = 0;
}

void TExpDevModule::endRun() {
    views_.runWindow->setGoStopEnabled(false);
    views_.runWindow->close();
    dm_.dbLBData.close();
    Tr0State = kRunIdle;
}

// Image names come from the wall clock; the folder is always the program root's.
void TExpDevModule::GrabBamImage() {
    BamImageName = lbengine::bamImageName(toDays(Clock::instance().wallNow()), BamJpeg);
    BamImagePath = common_.programRoot() + QStringLiteral("BamImages/") + BamImageName;
    views_.bamServer->Grab(BamImagePath, BamJpeg ? lbengine::kBamJpg : lbengine::kBamBmp);
}

// Go while a run is on does nothing. The first Go of an experiment starts the time and
// empties the graph; a Go after Stop answered "continue" resumes in the same file.
void TExpDevModule::SBGoClick() {
    if (ExpRunning || linkLost())
        return;
    Tr0Request = kRunStart;
    ExpRunning = true;
    if (Tr0RecOn)
        return;
    Tr0RecOn = true;
    Tr0StartTime = nowSeconds();
    Tr0LastRowTime = Tr0StartTime - sampleInterval();
    views_.graph->ClearData(true);
}

// Stop while no run is on does nothing. The boxes run nested loops in which samples go on, so
// recording is off while either is open: no row is posted that its answer has not seen.
// "Continue" after nothing was recorded pauses the run: nothing records until the next Go.
void TExpDevModule::SBStopClick() {
    if (!ExpRunning)
        return;
    Tr0RecOn = false;
    if (Tr0RowsRecorded) {
        const bool keep = Prompt::confirm(QStringLiteral("Experiment terminated by User !"),
                                          QStringLiteral("Do you want to keep the data ?"));
        // A link lost while the box was open has ended the run, kept its rows and closed its
        // file: the answer changes none of it.
        if (linkLost())
            return;
        if (!keep && !dm_.DeleteExperiment())
            dm_.dbLBData.close();
        Tr0Request = kRunStop;
        return;
    }
    const bool paused = Prompt::confirm(QStringLiteral("Nothing recorded yet!"),
                                        QStringLiteral("Do you want to continue ?"));
    // Nothing was recorded: the run's time origin and graph stay for the next Go.
    Tr0RecOn = true;
    if (!paused) {
        Tr0Request = kRunStop;
        return;
    }
    ExpRunning = false;
    Tr0Request = 0;
    Tr0State = kRunIdle;
}

void TExpDevModule::BtZeroBalClick(int balance) {
    if (balance == 0 && Balance0)
        Tr0ZeroRequest = kZeroBalance0;
    else if (balance == 1 && Balance1)
        Tr0ZeroRequest = kZeroBalance1;
}

void TExpDevModule::resetProgress() {
    FileCreated = false;
    Tr0RowsRecorded = false;
    Tr0ResCreated = false;
    Tr0StartTime = nowSeconds();
    ExpRunning = false;
    fileFailed_ = false;
}

void TExpDevModule::holdDevicesAtClose() {
    holdDevices({BamLift});
}

} // namespace qdx::tmengine
