/*
 * Runs the experiment engine on each bus sample. DataReady reads every device once, shows and
 * publishes the live values, serves the BAM lift and the alternate head, and turns pending Request
 * fields into States. It then switches recording, prepares the experiment file, steps the trough
 * machines and the dipping, and closes finished parts and the experiment. DataMessage wraps each
 * sample in a SampleBoundary. The Set*Running setters keep ExpRunning and the window enablers in
 * step.
 */
#include "lbcontrol/engine/TExpDevModule.h"

#include "lbcontrol/data/LBUnits.h"
#include "lbcontrol/data/TDMExp.h"
#include "lbcontrol/data/TLBDataModule.h"
#include "lbcontrol/engine/BamRules.h"
#include "lbcontrol/engine/BarrierFormulas.h"
#include "lbcontrol/engine/BarrierMachine.h"
#include "lbcontrol/engine/DipRequests.h"
#include "lbcontrol/listcompiler/MiniTree.h"
#include "platform/clock/Clock.h"
#include "platform/db/DbError.h"
#include "platform/prompt/Prompt.h"

#include <cmath>

namespace qdx::lbengine {

using devlink::Device;
using lbdata::kMmPerM;

namespace {

const QString kSelectNewExperiment = QStringLiteral("Select a new Experiment");
constexpr NewExpEnabler kNewExpEnablers[] = {NewExpEnabler::Isotherm, NewExpEnabler::Dipping,
                                             NewExpEnabler::AltDipping};

} // namespace

// LastSendTime starts at now, so the first publish waits a full second. Both troughs start as not
// running, which sets their New-experiment and Manual enablers.
TExpDevModule::TExpDevModule(lbdata::TLBDataModule& common, lbdata::TDMExp& dm, QObject* parent)
    : TDevModule(parent), LastSendTime(Clock::instance().timeSeconds()), common_(common), dm_(dm),
      views_(standIns_.views()) {
    for (int i = 0; i < 2; ++i)
        machines_[i] = std::make_unique<BarrierMachine>(*this, kTroughSides[i]);
    SetTr0Running(false);
    SetTr1Running(false);
}

TExpDevModule::~TExpDevModule() = default;

void TExpDevModule::DevOpened() {}

double TExpDevModule::nowSeconds() const {
    // The clock's days times kRecordSecondsPerDay: the seconds used for StartTime.
    return Clock::instance().nowDays() * kRecordSecondsPerDay;
}

double TExpDevModule::waitNow() {
    return static_cast<double>(Clock::instance().timeSeconds());
}

// A nested sample from the handler's own processing of messages is skipped, unless it ends the
// link; an exception is shown once (SampleBoundary).
void TExpDevModule::DataMessage(const MessageEvent& message) {
    boundary_.run(
        message, [this](const MessageEvent& sample) { TDevModule::DataMessage(sample); },
        [this](const MessageEvent& nested) { return endsLink(nested); });
}

// The link is lost: every part of the experiment ends where it is, as at its own end. The
// drives are held as far as the link lets, the windows go back to Stop, the rows stay, the
// parameter tables without rows go and the experiment file is closed.
void TExpDevModule::endRunsOnLostLink() {
    holdDevices(
        {Barrier0, Barrier1, Dipper0, Dipper1, Dipper2, Altern0, Stirrer0, Dispenser0, BamLift});
    BamLiftDirection = 0;
    // ExpRunning is read before endParts clears the Running flags, so ExpWasRunning still marks a
    // run that was under way and endExperiment closes it.
    const bool ran = ExpRunning;
    for (int i = 0; i < 2; ++i) {
        TroughRun& run = trough(i);
        run.Request = 0;
        run.Regulated = false;
        if (run.State != 0)
            machine(i).showIdle();
        // A running trough gets kRequestEnd, so endParts below closes it in this same call; a
        // trough that is not running goes straight to 0.
        run.State = run.Running ? kRequestEnd : 0;
    }
    DipRequest = Dipper0ManRequest = Dipper1ManRequest = AltManRequest = 0;
    Dipper0ManState = Dipper1ManState = AltManState = 0;
    Dipper0Regulated = Dipper1Regulated = false;
    // Requests are cleared first, so nothing left over can restart dipping through takeRequests.
    DipState = DipRunning ? kRequestEnd : 0;
    endParts();
    if (ran)
        ExpWasRunning = 1;
    endExperiment();
}

void TExpDevModule::processPendingMessages() {
    SampleBoundary::processPendingMessages();
}

void TExpDevModule::DataReady(const MessageEvent&) {
    // Without a connection nothing is read and no state changes.
    if (!connection())
        return;
    readings_.take({Balance0, Balance1, Barrier0, Barrier1, Dipper0, Dipper1, Altern0, TempCtlA0,
                    TempCtlB0, Adda0, Spm0, Ph0, BamLift});
    // Reset each sample, so a value with no source this sample is NaN rather than last sample's
    // number.
    live_ = LiveValues();
    showReadout();
    publish();
    serveBamLift();
    followAltHead();
    // Placed before takeRequests, so requests set by the work it runs take effect in this same
    // sample.
    processPendingMessages();
    takeRequests();
    switchRecording();
    prepareExperimentFile();
    autoGrabBam();
    runTroughs();
    runDipping();
    // RecOn is read after the machines have stepped, so a Rec On press during this sample acts
    // from the next step.
    for (int i = 0; i < 2; ++i)
        trough(i).RecOn = views_.barrierWindow[i]->recOnDown();
    endParts();
    // ExpWasRunning latches that a part ran; endExperiment acts only once ExpRunning has dropped
    // to false.
    if (ExpRunning && (Tr0.Running || Tr1.Running))
        ExpWasRunning = 1;
    endExperiment();
    processPendingMessages();
}

// Readout: live pressures use LBDev's perimeters; areas and molecular areas only while the
// trough runs.
void TExpDevModule::showReadout() {
    ReadoutTexts texts;
    readTroughs(texts);
    readAuxiliaries(texts);
    views_.mainWindow->showReadout(texts);
}

void TExpDevModule::readTroughs(ReadoutTexts& texts) {
    const db::Record& dev = dm_.TblDev.currentRecord();
    const db::Record& exp = dm_.TblExp.currentRecord();
    const TroughGeometry geometry{exp.asDouble(QStringLiteral("Trough_area")),
                                  exp.asDouble(QStringLiteral("Trough_width")),
                                  exp.asBoolean(QStringLiteral("Symmetric_compression"))};
    Device* const balances[] = {Balance0, Balance1};
    Device* const barriers[] = {Barrier0, Barrier1};
    const QString perimeters[] = {QStringLiteral("Bal0Perimeter"), QStringLiteral("Bal1Perimeter")};
    const QString molecules[] = {QStringLiteral("Nmolec0"), QStringLiteral("Nmolec1")};
    std::optional<QString>* pressureTexts[] = {&texts.LDB0, &texts.LDB1};
    std::optional<QString>* barrierTexts[] = {&texts.LDBrr0, &texts.LDBrr1};
    for (int i = 0; i < 2; ++i) {
        // A zero perimeter leaves the pressure NaN and the readout field as it stands.
        const double perimeter = dev.asDouble(perimeters[i]);
        if (balances[i] && perimeter != 0) {
            live_.pressure[i] = surfacePressure(readings_.value(balances[i]), perimeter);
            *pressureTexts[i] = fixedText(live_.pressure[i], 2);
        }
        if (!barriers[i])
            continue;
        // The barrier reading times kMmPerM gives mm for the readout and the area.
        live_.position[i] = kMmPerM * readings_.value(barriers[i]);
        *barrierTexts[i] = fixedText(live_.position[i], 1);
        if (trough(i).Running) {
            live_.area[i] = troughArea(geometry, live_.position[i]);
            const double n = exp.asDouble(molecules[i]);
            // Without a positive molecule count the molecular area stays NaN.
            if (n > 0)
                live_.mma[i] = molecularArea_nm2(live_.area[i], n);
        }
    }
}

// Dippers, then temperature, pH, surface potential (the chain's meter or the sound-card one)
// and the AD input.
void TExpDevModule::readAuxiliaries(ReadoutTexts& texts) {
    if (Dipper0)
        texts.LDD0 = fixedText(kMmPerM * readings_.value(Dipper0), 2);
    if (Dipper1)
        texts.LDD1 = fixedText(kMmPerM * readings_.value(Dipper1), 2);
    lbengine::readAuxiliaries(
        readings_,
        lbengine::auxiliarySources(*this, caps().UseChainSpm,
                                   caps().UseExtSpm ? views_.spmMeter : nullptr),
        live_, texts);
}

void TExpDevModule::publish() {
    const std::time_t now = Clock::instance().timeSeconds();
    // Throttled to once per clock second; the remote-control view gets every sample.
    if (views_.dataSender && now - LastSendTime >= 1) {
        LastSendTime = now;
        views_.dataSender->SendData(
            {live_.pressure[0], live_.area[0], live_.mma[0], live_.pressure[1], live_.area[1],
             live_.mma[1], live_.temperature, live_.ph, live_.surfacePotential, live_.adda});
    }
    // 1 nm² is 100 Å², so 0.25 nm² per molecule is sent as 25.
    constexpr double kA2PerNm2 = 100;
    if (views_.remoteControl)
        views_.remoteControl->SetValues({live_.pressure[0], live_.position[0], live_.area[0],
                                         kA2PerNm2 * live_.mma[0], live_.temperature,
                                         live_.surfacePotential, live_.ph, live_.adda});
}

// The BAM lift's end switches, every second sample: at the switch ahead the window's Stop
// runs; standing on the switch behind, the move is sent again to leave it.
void TExpDevModule::serveBamLift() {
    if (!BamLift)
        return;
    // Flipping before the check runs the switch logic on every second sample, while the position
    // text updates on each one.
    BamLiftToggle = !BamLiftToggle;
    BamWindowView& bam = *views_.bamWindow;
    bam.showLiftPosition(fixedText(kMmPerM * readings_.value(BamLift), 2));
    if (!BamLiftToggle)
        return;
    const LiftAction action =
        liftAction(readings_.status(BamLift), BamLiftDirection, bam.stopDown(), bam.liftSpeed());
    if (action.pressStop)
        bam.pressStop();
    if (action.sendMove)
        BamLift->Move(action.moveSpeed);
}

// The head's position and clips as the alternate machine sees them: each masked for a few
// samples after a command, so the old value is never read.
void TExpDevModule::followAltHead() {
    if (!Altern0) {
        HeadTrough = 1;
        return;
    }
    // A negative mask means no command is pending. HeadTrough then comes from the low two bits: 0
    // gives -1, 3 gives 0, and 1 or 2 stand. A masked or -1 value is not shown.
    if (AltHeadMask0 < 0) {
        HeadTrough = AltHeadStatus & 3;
        if (HeadTrough == 0)
            HeadTrough = -1;
        else if (HeadTrough == 3)
            HeadTrough = 0;
    } else {
        HeadTrough = -1;
        --AltHeadMask0;
    }
    if (AltHeadMask2 < 0) {
        AltHeadBits2 = AltHeadStatus & 0xC;
    } else {
        AltHeadBits2 = 0;
        --AltHeadMask2;
    }
    if (AltHeadMask4 < 0) {
        AltHeadBits4 = AltHeadStatus & 0x30;
    } else {
        AltHeadBits4 = 0;
        --AltHeadMask4;
    }
    if (HeadTrough >= 0)
        views_.dipperWindow->showHeadTrough(HeadTrough);
    // AltHeadStatus is read last, so the decoding above works on the previous sample's status.
    AltHeadStatus = static_cast<int>(readings_.value(Altern0, 1));
}

void TExpDevModule::takeRequests() {
    // A nonzero request replaces the state and is consumed; a zero request leaves the current
    // state running.
    const auto take = [](int& request, int& state) {
        if (request != 0) {
            state = request;
            request = 0;
        }
    };
    take(Tr0.Request, Tr0.State);
    take(Tr1.Request, Tr1.State);
    take(DipRequest, DipState);
    take(Dipper0ManRequest, Dipper0ManState);
    take(Dipper1ManRequest, Dipper1ManState);
    take(AltManRequest, AltManState);
}

// The recording options: from Go (0, 1) recording starts with the run; from the target (2) it
// starts there; up to the target (0) it ends there.
void TExpDevModule::switchRecording() {
    for (int i = 0; i < 2; ++i) {
        const TroughRun& run = trough(i);
        // State 2 with RecType 0 or 1 switches recording on through the trough's machine.
        if (run.State == 2 && (run.RecType == 0 || run.RecType == 1))
            recordOn(i);
        if (run.AtTarget) {
            if (run.RecType == 2)
                recordOn(i);
            else if (run.RecType == 0)
                recordOff(i);
        }
    }
}

// The experiment file at the first sample in which a part runs, then each part's parameters.
// A failure ends the running parts at the next sample and is shown once; nothing is tried
// again before the next Start.
void TExpDevModule::prepareExperimentFile() {
    // fileFailed_ blocks any retry until resetProgress clears it.
    if (!ExpRunning || fileFailed_ || dm_.experimentDeleted())
        return;
    try {
        // The file is made once per run and never after dipping results exist. Without
        // KeepPressureControl, it is also made only before either trough has recorded rows.
        if (!FileCreated && (KeepPressureControl || (!Tr0.RowsRecorded && !Tr1.RowsRecorded)) &&
            !DipResCreated) {
            dm_.CreateExperimentFile(dm_.experimentFileName());
            dm_.AddBrowseRow();
            FileCreated = true;
        }
        if (!Tr0.ParCopied && Tr0.Running && !Tr0.RowsRecorded) {
            dm_.CopyTr0Par();
            Tr0.ParCopied = true;
        }
        if (!Tr1.ParCopied && Tr1.Running && !Tr1.RowsRecorded) {
            dm_.CopyTr1Par();
            Tr1.ParCopied = true;
        }
        if (!DipParCopied && DipRunning && !DipResCreated) {
            dm_.CopyDipPar();
            DipParCopied = true;
        }
    } catch (const std::exception&) {
        fileFailed_ = true;
        // The running parts are asked to end through their Request fields, so takeRequests on the
        // next sample moves them on and endParts closes them.
        for (TroughRun* run : {&Tr0, &Tr1}) {
            if (run->Running)
                run->Request = kRequestEnd;
        }
        if (DipRunning)
            DipRequest = kDipFinished;
        Prompt::error(QStringLiteral("ERROR"), currentExceptionText());
    }
}

void TExpDevModule::autoGrabBam() {
    if (!caps().BamOn)
        return;
    BamWindowView& bam = *views_.bamWindow;
    // Trough 2 in the window maps to index 1; any other choice maps to index 0.
    const int chosen = bam.selectedTrough() == 2 ? 1 : 0;
    const TroughRun& run = trough(chosen);
    AutoGrabInputs in;
    in.option = bam.grabOption();
    in.autoGrabOn = bam.autoGrabOn();
    in.troughRecording = run.Running && views_.barrierWindow[chosen]->recOnDown();
    in.rowsRecorded = run.RowsRecorded;
    in.pressure = live_.pressure[chosen];
    in.startPressure = BamStartPressure;
    in.pressureStep = BamPressureStep;
    in.timeStep = BamTimeStep;
    in.now_s = static_cast<double>(Clock::instance().timeSeconds());
    in.lastPressure = BamLastPressure;
    in.lastTime = BamLastTime;
    const AutoGrabStep step = autoGrabStep(in);
    if (!step.applies)
        return;
    BamPressure = step.pressure;
    BamLastPressure = step.lastPressure;
    BamLastTime = step.lastTime;
    if (step.grab)
        bam.Grab();
}

// Each trough with a barrier; a safety stop's box may run samples inside it, so the second
// trough's state is read afresh after the first.
void TExpDevModule::runTroughs() {
    // Tr1's condition is read after Tr0's calls, because a safety-stop box can run samples that
    // change it.
    if (Barrier0 && Tr0.State != 0) {
        Tr0.StepResult = Tr0Step();
        Tr0SafetyStop();
        Tr0ManualStep(caps().Barrier0MaxSpeed);
    }
    if (Barrier1 && Tr1.State != 0) {
        Tr1.StepResult = Tr1Step();
        Tr1SafetyStop();
        Tr1ManualStep(caps().Barrier1MaxSpeed);
    }
}

void TExpDevModule::runDipping() {
    // ExpKind below 2 steps the dipper; exactly 2 steps the alternate machine. Manual moves run in
    // either case.
    if (ExpKind < 2 && Dipper0 && DipState != 0)
        DipStepResult = DipStep();
    if (ExpKind == 2 && Altern0 && DipState != 0)
        DipStepResult = AltStep();
    if (Dipper0 && Dipper0ManState != 0)
        DipperManualStep(0, caps().Dipper0MaxSpeed);
    if (Dipper1 && Dipper1ManState != 0)
        DipperManualStep(1, caps().Dipper1MaxSpeed);
    if (Altern0 && AltManState != 0)
        AltHeadInitStep();
}

// A trough whose machine reached 11 ends its part; dipping that stopped (6) or ended (11)
// likewise.
void TExpDevModule::endParts() {
    for (int i = 0; i < 2; ++i) {
        TroughRun& run = trough(i);
        if (run.State != kRequestEnd)
            continue;
        views_.barrierWindow[i]->closeWindows();
        (this->*kTroughSides[i].setRunning)(false);
        run.AtTarget = false;
        // A pause outlives no run: the next Go would start paused and a ramp never move.
        run.Paused = false;
        views_.barrierWindow[i]->showPauseReleased();
        views_.barrierWindow[i]->showRecOffDown();
        // Man0 resumes only while the link is up and neither the other trough nor the dipping
        // runs.
        if (Man0 && !linkLost() && !trough(1 - i).Running && !DipRunning)
            Man0->Resume();
        run.State = 0;
    }
    // kDipStop only shows Stop and clears the state; only kRequestEnd tears the dipping part down
    // below.
    if (DipState == kDipStop) {
        views_.dipperWindow->showStopDown();
        DipState = 0;
    }
    if (DipState != kRequestEnd)
        return;
    DipperWindowView& dipper = *views_.dipperWindow;
    dipper.showStopDown();
    dipper.setTroughAndDipEnabled(false);
    dipper.close();
    dipper.setCondition(DipperEnabler::Method, QStringLiteral("KeepBrr0"),
                        !(KeepPressureControl && Tr0.Running));
    dipper.setCondition(DipperEnabler::Method, QStringLiteral("KeepBrr1"),
                        !(KeepPressureControl && Tr1.Running));
    // With KeepPressureControl a trough can outlive the dipping, and then ExpRunning stays true
    // and endExperiment does not run. So the status and the dropping of unused tables are done
    // here.
    if (KeepPressureControl && (Tr0.Running || Tr1.Running)) {
        views_.mainWindow->setStatusText(kPanelExperiment, kSelectNewExperiment);
        dm_.DropUnusedParTables(dm_.experimentFileName(), ExpKind);
    }
    SetDipRunning(false);
    DipState = 0;
    // Without KeepPressureControl the troughs end with the dipping, through their Requests on the
    // next sample.
    if (!KeepPressureControl) {
        for (TroughRun* run : {&Tr0, &Tr1}) {
            if (run->Running)
                run->Request = kRequestEnd;
        }
    }
    if (Man0 && !linkLost() && !Tr0.Running && !Tr1.Running)
        Man0->Resume();
}

void TExpDevModule::endExperiment() {
    // Runs once per experiment: it clears ExpReady, so later samples return here until
    // resetProgress sets it again.
    if (ExpWasRunning == 0 || ExpRunning || !ExpReady)
        return;
    SetExpReady(false);
    ExpWasRunning = 0;
    views_.setupDialog->close();
    for (BarrierWindowView* window : views_.barrierWindow)
        window->closeWindows();
    views_.dipperWindow->close();
    views_.mainWindow->setStatusText(kPanelExperiment, kSelectNewExperiment);
    dm_.DropUnusedParTables(dm_.experimentFileName(), ExpKind);
    dm_.dbLBData.close();
}

void TExpDevModule::SetExpReady(bool v) {
    ExpReady = v;
    for (BarrierWindowView* window : views_.barrierWindow) {
        window->setSetupEnabled(v);
        for (BarrierEnabler enabler :
             {BarrierEnabler::Cycles, BarrierEnabler::Go, BarrierEnabler::GoHold})
            window->setCondition(enabler, QStringLiteral("RTR"), v);
    }
    views_.dipperWindow->setCondition(DipperEnabler::Method, QStringLiteral("RTR"), v);
}

void TExpDevModule::SetTr0Running(bool v) {
    Tr0.Running = v;
    for (NewExpEnabler enabler : kNewExpEnablers)
        views_.mainWindow->setNewExpCondition(enabler, QStringLiteral("Brr0"), !v);
    views_.barrierWindow[0]->setCondition(BarrierEnabler::Manual, QStringLiteral("Brr0"), !v);
    // Each setter recomputes ExpRunning from all three Running flags, so their order of calls does
    // not matter.
    ExpRunning = Tr0.Running || Tr1.Running || DipRunning;
}

void TExpDevModule::SetTr1Running(bool v) {
    Tr1.Running = v;
    for (NewExpEnabler enabler : kNewExpEnablers)
        views_.mainWindow->setNewExpCondition(enabler, QStringLiteral("Brr1"), !v);
    views_.barrierWindow[1]->setCondition(BarrierEnabler::Manual, QStringLiteral("Brr1"), !v);
    ExpRunning = Tr0.Running || Tr1.Running || DipRunning;
}

void TExpDevModule::SetDipRunning(bool v) {
    DipRunning = v;
    MainWindowView& main = *views_.mainWindow;
    for (NewExpEnabler enabler : kNewExpEnablers)
        main.setNewExpCondition(enabler, QStringLiteral("Dip"), !v);
    for (int i = 0; i < 2; ++i) {
        const QString condition = QLatin1String(kTroughSides[i].runCondition);
        // While a trough keeps pressure control, its run condition is forced true for Dipping and
        // AltDipping, so a new dipping can start beside it.
        if (KeepPressureControl && trough(i).Running) {
            main.setNewExpCondition(NewExpEnabler::Dipping, condition, true);
            main.setNewExpCondition(NewExpEnabler::AltDipping, condition, true);
        }
    }
    for (BarrierWindowView* window : views_.barrierWindow) {
        window->setStopAndRecOnEnabled(!v);
        if (v)
            window->showRecOffDown();
    }
    for (DipperEnabler enabler : {DipperEnabler::Dipper1, DipperEnabler::Dipper2,
                                  DipperEnabler::Head, DipperEnabler::Start})
        views_.dipperWindow->setCondition(enabler, QStringLiteral("Dip"), !v);
    ExpRunning = Tr0.Running || Tr1.Running || DipRunning;
}

// Clears the per-run progress flags and the file failure. With KeepPressureControl, running
// troughs keep running and keep their StartTime.
void TExpDevModule::resetProgress() {
    DipResCreated = false;
    DipLayCreated = false;
    forgetStroke();
    SetExpReady(true);
    FileCreated = false;
    DipParCopied = false;
    for (TroughRun* run : {&Tr0, &Tr1}) {
        run->ParCopied = false;
        run->RowsRecorded = false;
        run->ResCreated = false;
    }
    if (!KeepPressureControl) {
        SetTr0Running(false);
        SetTr1Running(false);
        Tr0.StartTime = Tr1.StartTime = nowSeconds();
    }
    SetDipRunning(false);
    // Set directly as well, since with KeepPressureControl a running trough would otherwise leave
    // it true after SetDipRunning.
    ExpRunning = false;
    ExpWasRunning = 0;
    fileFailed_ = false;
}

void TExpDevModule::recordOn(int index) {
    machine(index).recordOn();
}

void TExpDevModule::recordOff(int index) {
    machine(index).recordOff();
}

int TExpDevModule::Tr0Step() {
    return machine(0).Step();
}

int TExpDevModule::Tr1Step() {
    return machine(1).Step();
}

void TExpDevModule::Tr0ManualStep(double maxSpeed) {
    machine(0).ManualStep(maxSpeed);
}

void TExpDevModule::Tr1ManualStep(double maxSpeed) {
    machine(1).ManualStep(maxSpeed);
}

void TExpDevModule::Tr0SafetyStop() {
    machine(0).SafetyStop();
}

void TExpDevModule::Tr1SafetyStop() {
    machine(1).SafetyStop();
}

void TExpDevModule::RecordTr0Row(double interval) {
    machine(0).RecordRow(interval);
}

void TExpDevModule::RecordTr1Row(double interval) {
    machine(1).RecordRow(interval);
}

int TExpDevModule::Tr0BarrierState() {
    return machine(0).BarrierState();
}

double TExpDevModule::BarrierSpeedLimit(int compType, int index, double par1, double rate) {
    return machine(index).SpeedLimit(compType, par1, rate);
}

double TExpDevModule::BarrierSetPoint(int targetType, int index, bool ramp, double rate,
                                      double target) {
    return machine(index).SetPoint(targetType, ramp, rate, target);
}

// Image names come from the wall clock; the folder is always the program root's, whatever the
// INI's BamDataPath says.
void TExpDevModule::GrabBamImage() {
    BamImageName = bamImageName(toDays(Clock::instance().wallNow()), BamJpeg);
    // programRoot() is joined to "BamImages/" with no separator added, so the root text must end
    // with one.
    BamImagePath = common_.programRoot() + QStringLiteral("BamImages/") + BamImageName;
    views_.bamServer->Grab(BamImagePath, BamJpeg ? kBamJpg : kBamBmp);
}

} // namespace qdx::lbengine
