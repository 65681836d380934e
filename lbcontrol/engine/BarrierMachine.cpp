/*
 * Runs one trough's part of an experiment as a state machine stepped once per sample. Step
 * dispatches on TroughRun::State, and each handler may move State on. It returns the state, the
 * state negated while a wait runs or a leg is still short of its target, or a request code.
 * ManualStep serves the manual moves and zeroing requests. The two kTroughSides entries bind a
 * machine to trough 0's or trough 1's devices, tables, panels and field names through member
 * pointers, so one code path serves both troughs. RecordRow posts each sample to the graph and,
 * while recording, to the result table.
 */
#include "lbcontrol/engine/BarrierMachine.h"

#include "lbcontrol/data/LBUnits.h"
#include "lbcontrol/data/TDMExp.h"
#include "lbcontrol/engine/RegulatorConstants.h"
#include "lbcontrol/engine/TExpDevModule.h"
#include "platform/clock/Clock.h"
#include "platform/db/DbError.h"
#include "platform/prompt/Prompt.h"

#include <algorithm>
#include <cmath>

namespace qdx::lbengine {

using devlink::Device;
using lbdata::kMmPerM;
using lbdata::kSecondsPerMinute;

// Index 0 binds the first trough (its texts say Barrier1) and index 1 the second. The initialisers
// must follow TroughSide's member order. Every pointer here is resolved against the module or data
// module when it is used.
const TroughSide kTroughSides[2] = {
    {0, &devlink::TDevModule::Barrier0, &devlink::TDevModule::Balance0,
     &devlink::TDevModule::Barrier0Values, &TExpDevModule::Tr0, &TExpDevModule::Bam0GrabRequest,
     &TExpDevModule::SetTr0Running, &Capabilities::Barrier0MaxSpeed, &lbdata::TDMExp::TblTr0Par,
     &lbdata::TDMExp::TblTr0Res, &lbdata::TDMExp::TblTr0ResCalcFields, "Brr0", kPanelTrough1,
     kPanelTrough1, "Moving Fwd...", "Moving Bwd...", "ERROR [Barrier1]", "Nmolec0",
     "Bal0Wetted_length"},
    {1, &devlink::TDevModule::Barrier1, &devlink::TDevModule::Balance1,
     &devlink::TDevModule::Barrier1Values, &TExpDevModule::Tr1, &TExpDevModule::Bam1GrabRequest,
     &TExpDevModule::SetTr1Running, &Capabilities::Barrier1MaxSpeed, &lbdata::TDMExp::TblTr1Par,
     &lbdata::TDMExp::TblTr1Res, &lbdata::TDMExp::TblTr1ResCalcFields, "Brr1", kPanelTrough2,
     kPanelExperiment, "Barrier2 Moving Forward", "Barrier2 Moving Backward", "ERROR [Barrier2]",
     "Nmolec1", "Bal1Wetted_length"},
};

namespace {

// Rows of a trough are at least this far apart, s.
constexpr double kMinRowInterval_s = 0.2;
// Within this of the target (mm or mN/m) the target counts as reached.
constexpr double kTargetBand = 0.1;
// A manual move drives towards a set point beyond either end switch, mm.
constexpr double kManualTarget_mm = 1000;
// The graphs' scale ranges around the current value and the target.
constexpr double kRangeAbove = 1.1;
constexpr double kRangeBelow = 0.9;
constexpr double kPressureAxisMin = -1;
constexpr double kPressureAxisMax = 75;
constexpr double kTargetAxisBand = 2;
constexpr double kA2PerMm2 = 1e14; // 0.01 cm² per mm² x 1e16 Å² per cm²
constexpr double kCm2PerMm2 = lbdata::kCm2PerMm2;

QString waiting(long long seconds) {
    return QStringLiteral("Waiting [") + QString::number(seconds) + QLatin1Char(']');
}

// Whole seconds left of a wait that began at start (time()).
long long remaining(double length_s, double start) {
    return static_cast<long long>(
        std::trunc(length_s + start - static_cast<double>(Clock::instance().timeSeconds())));
}

double timeNow() {
    return static_cast<double>(Clock::instance().timeSeconds());
}

QString field(const char* forward, const char* backward, bool isForward) {
    return QLatin1String(isForward ? forward : backward);
}

} // namespace

BarrierMachine::BarrierMachine(TExpDevModule& module, const TroughSide& side)
    : module_(module), side_(side) {}

// Each accessor resolves the side's member pointer on every call, so it always sees the module's
// current devices, records and views.
TroughRun& BarrierMachine::run() const {
    return module_.*side_.run;
}

Device* BarrierMachine::barrier() const {
    return module_.*side_.barrier;
}

Device* BarrierMachine::balance() const {
    return module_.*side_.balance;
}

const devlink::SetValues& BarrierMachine::values() const {
    return module_.*side_.values;
}

const db::Record& BarrierMachine::par() const {
    return (module_.dm_.*side_.parTable).currentRecord();
}

const db::Record& BarrierMachine::exp() const {
    return module_.dm_.TblExp.currentRecord();
}

const db::Record& BarrierMachine::dev() const {
    return module_.dm_.TblDev.currentRecord();
}

TroughGeometry BarrierMachine::geometry() const {
    const db::Record& e = exp();
    return {e.asDouble(QStringLiteral("Trough_area")), e.asDouble(QStringLiteral("Trough_width")),
            e.asBoolean(QStringLiteral("Symmetric_compression"))};
}

double BarrierMachine::molecules() const {
    return exp().asDouble(QLatin1String(side_.molecules));
}

double BarrierMachine::wettedLength() const {
    return exp().asDouble(QLatin1String(side_.wettedLength));
}

double BarrierMachine::position_mm() const {
    // Readings are in m; the machine works in mm.
    return kMmPerM * module_.readings_.value(barrier());
}

double BarrierMachine::pressure() const {
    const double length = wettedLength();
    // For a pressure target, start refuses to run without a balance or a usable wetted length, so
    // the legs never compare a target with the kNoValue result.
    if (!balance() || !usableWettedLength(length))
        return kNoValue;
    return surfacePressure(module_.readings_.value(balance()), length);
}

int BarrierMachine::barrierStatus() const {
    return module_.readings_.status(barrier());
}

int BarrierMachine::sampleInterval() const {
    return dev().asInteger(QStringLiteral("SampleInterval"));
}

void BarrierMachine::setStatus(const QString& text) const {
    module_.views_.mainWindow->setStatusText(side_.statusPanel, text);
}

// Both limits take the same value. start sets them to 0 before installing the controller, and the
// next driveLeg sets the leg's limit.
void BarrierMachine::setLimits(double limit) const {
    *values().upperLimit = limit;
    *values().lowerLimit = limit;
}

BarrierWindowView& BarrierMachine::window() const {
    return *module_.views_.barrierWindow[side_.index];
}

GraphView& BarrierMachine::graph() const {
    return *module_.views_.isoGraph[side_.index];
}

void BarrierMachine::hold() {
    run().Regulated = false;
    barrier()->Hold();
}

int BarrierMachine::Step() {
    TroughRun& r = run();
    // The 0.2 s minimum is set again on each step. Only the oscillation reads it, as its row
    // interval, so oscillation rows come as fast as RecordRow allows.
    r.OscInterval = kMinRowInterval_s;
    // States not listed here, such as idle 0, the manual state 8 and the request codes, give -1
    // and change nothing.
    switch (r.State) {
    case 23:
        return startWait();
    case 24:
        return waitBeforeGo();
    case 2:
        return start();
    case 12:
        return compress();
    case 13:
        return expand();
    case 14:
        return holdAtTarget();
    case 17:
        return delayBetweenLegs();
    case 21:
        return waitBeforeOscillation();
    case 22:
        return oscillate();
    default:
        return -1;
    }
}

int BarrierMachine::startWait() {
    waitStart_ = timeNow();
    setStatus(QStringLiteral("Waiting..."));
    return run().State = 24;
}

int BarrierMachine::waitBeforeGo() {
    TroughRun& r = run();
    // WaitBefore is in minutes and counts from waitStart_, which startWait set one step earlier.
    const long long n =
        remaining(par().asDouble(QStringLiteral("WaitBefore")) * kSecondsPerMinute, waitStart_);
    setStatus(waiting(n));
    if (n >= 1)
        return -r.State;
    return r.State = 2;
}

// A pressure target needs the trough's balance and a wetted length to divide by: without
// them nothing is installed and the part ends.
int BarrierMachine::start() {
    TroughRun& r = run();
    const db::Record& p = par();
    const db::Record& d = dev();
    Device* source = barrier();
    // For a position target, the barrier's own reading feeds the regulator with BrrBrrGain. For a
    // pressure target (TargetType 0), the source becomes the balance and the gain comes from
    // pressureGain.
    double gain = d.asDouble(QStringLiteral("BrrBrrGain"));
    if (r.TargetType == 0) {
        const double length = wettedLength();
        const char* problem = nullptr;
        if (!balance())
            problem = "A surface pressure target needs the balance of the trough !";
        else if (!usableWettedLength(length))
            problem = "A surface pressure target needs a wetted length above 0 !";
        if (problem) {
            // Set before the box: samples run while it is open.
            r.State = kRequestEnd;
            Prompt::error(QLatin1String(side_.errorCaption), QLatin1String(problem));
            return kRequestEnd;
        }
        source = balance();
        gain = pressureGain(p.asDouble(QStringLiteral("Gain")),
                            d.asDouble(QStringLiteral("BrrBalGain")), geometry().symmetric, length);
    }
    if (module_.Man0)
        module_.Man0->Hold();
    // OscSkip 0 lets the first oscillation step send a speed.
    r.OscSkip = 0;
    setLimits(0);
    module_.connection()->InstallController(*barrier(), source, gain, kSetPointFactor, kLimitScale,
                                            kRunCoefficients[0], kRunCoefficients[1],
                                            kRunCoefficients[2], kRunCoefficients[3]);
    r.Regulated = true;
    r.CycleCount = 0;
    // RowCount restarts at 1 only for a trough that has not yet recorded a row, so a trough that
    // has recorded rows goes on with its numbering.
    if (!r.RowsRecorded)
        r.RowCount = 1;
    const double now = module_.nowSeconds();
    r.StartTime = now;
    // With LastRowTime one interval back, the first RecordRow of the leg passes its interval test
    // at once when SampleInterval is at least 0.2 s.
    r.LastRowTime = now - sampleInterval();
    setStartAxes();
    setStatus(QStringLiteral("Compressing..."));
    module_.views_.mainWindow->setStatusText(kPanelExperiment, QStringLiteral("Running..."));
    // The ramp starts from the pressure measured now, so a linear compression rises from where the
    // film stands.
    r.RampTime = now;
    r.RampPressure = pressure();
    return r.State = 12;
}

// Surface pressure against the quantity of the target, from where the trough stands now.
void BarrierMachine::setStartAxes() {
    const TroughRun& r = run();
    const double target = par().asDouble(QStringLiteral("TargetFwd"));
    const double n = molecules();
    const double area_cm2 = kCm2PerMm2 * troughArea(geometry(), position_mm());
    // 1e14 Å² per mm² turns area into area per molecule: 30000 mm² over 1.5e16 molecules is 200
    // Å². With no molecules it is 0, and the axes fall back to area.
    const double mma_A2 = n != 0 ? kA2PerMm2 * troughArea(geometry(), position_mm()) / n : 0;
    GraphAxes axes;
    axes.clear = true;
    axes.yItem = kIsoPressure;
    axes.yMin = kPressureAxisMin;
    axes.yMax = kPressureAxisMax;
    switch (r.TargetType) {
    case 0:
        axes.xItem = n != 0 ? kIsoMma_A2 : kIsoArea_cm2;
        axes.xMax = kRangeAbove * (n != 0 ? mma_A2 : area_cm2);
        // For a pressure target, the y axis reaches 10 % above the target instead of the fixed 75
        // mN/m.
        axes.yMax = kRangeAbove * target;
        break;
    case 1:
        axes.xItem = kIsoMma_A2;
        axes.xMin = kRangeBelow * target;
        axes.xMax = kRangeAbove * mma_A2;
        break;
    case 2:
        axes.xItem = kIsoArea_cm2;
        axes.xMin = kRangeBelow * target;
        axes.xMax = kRangeAbove * area_cm2;
        break;
    default:
        axes.xItem = kIsoBarrier_mm;
        axes.xMax = kRangeAbove * target;
        break;
    }
    graph().SetAxes(axes);
}

void BarrierMachine::setTimeAxes(double y2Below, double y2Above) {
    const double target = par().asDouble(QStringLiteral("TargetFwd"));
    const double position = position_mm();
    GraphAxes axes;
    axes.clear = true;
    axes.xItem = kIsoTime_s;
    axes.yItem = kIsoPressure;
    // The pressure axis spans 2 mN/m on each side of TargetFwd. The barrier axis sits around the
    // current position, set by the caller's bands below and above.
    axes.yMin = target - kTargetAxisBand;
    axes.yMax = target + kTargetAxisBand;
    axes.y2Item = kIsoBarrier_mm;
    axes.y2Min = position - y2Below;
    axes.y2Max = position + y2Above;
    graph().ResetGraph();
    graph().SetAxes(axes);
}

bool BarrierMachine::driveLeg(bool forward) {
    TroughRun& r = run();
    const db::Record& p = par();
    const double rate = p.asDouble(field("RateFwd", "RateBwd", forward));
    const double target = p.asDouble(field("TargetFwd", "TargetBwd", forward));
    setLimits(SpeedLimit(r.CompType, p.asDouble(field("Par1Fwd", "Par1Bwd", forward)), rate));
    *values().setPoint = SetPoint(r.TargetType, true, forward ? rate : -rate, target);
    bool missed;
    if (r.TargetType != 0) {
        // This uses the final set point, not the ramped one, for the 0.1 mm comparison.
        missed =
            std::abs(SetPoint(r.TargetType, false, rate, target) - position_mm()) > kTargetBand;
    } else {
        const double shortOf = target - pressure();
        missed = forward ? shortOf > kTargetBand : shortOf < -kTargetBand;
    }
    const int endSwitch = forward ? kCompressionEndSwitch : kExpansionEndSwitch;
    // An end switch ahead ends the leg as reached, except with RecType 2.
    if (r.RecType != 2 && barrierStatus() == endSwitch)
        missed = false;
    // Once set, AtTarget stays set, and rows carry Status 2 until endLeg clears it for a next leg.
    if (!missed)
        r.AtTarget = true;
    return missed;
}

int BarrierMachine::compress() {
    TroughRun& r = run();
    const bool missed = driveLeg(true);
    if (missed) {
        RecordRow(sampleInterval());
        // GoKind kGoHold keeps the state positive while short of the target; any other kind
        // returns it negated.
        return r.GoKind == kGoHold ? r.State : -r.State;
    }
    // Any go kind other than kGo stops at the first target and holds it there.
    if (r.GoKind != kGo)
        return holdForDipping();
    // CompType 3 goes on to the oscillation after Par3Fwd seconds instead of counting legs.
    if (r.CompType == 3) {
        waitStart_ = timeNow();
        setStatus(QStringLiteral("Waiting..."));
        RecordRow(sampleInterval());
        return r.State = 21;
    }
    endLeg(true);
    RecordRow(sampleInterval());
    return r.State;
}

// A leg reached its target: after the delay the next leg, or, after the last, the end.
void BarrierMachine::endLeg(bool nextExpands) {
    TroughRun& r = run();
    ++r.CycleCount;
    // Cycles counts legs. With Cycles 3, compress, expand and compress each raise CycleCount, and
    // the third one reaching its target holds the barrier and ends the part.
    if (r.CycleCount < r.Cycles) {
        r.AtTarget = false;
        nextLegExpands_ = nextExpands;
        waitStart_ = timeNow();
        setStatus(QStringLiteral("Waiting..."));
        r.State = 17;
    } else {
        hold();
        r.State = kRequestEnd;
    }
}

// Go/Hold at its target: the barrier keeps it. In a dipping experiment the dipper window takes
// over, and with its AutoDip box ticked dipping starts after WaitToDip minutes.
int BarrierMachine::holdForDipping() {
    TroughRun& r = run();
    // A Program_ID above 0 takes the dipping path: time axes, the barrier windows closed and the
    // dipper window shown.
    const bool dipping = exp().asInteger(QStringLiteral("Program_ID")) > 0;
    DipperWindowView& dipper = *module_.views_.dipperWindow;
    if (dipping) {
        constexpr double kPositionBelow = 1;
        constexpr double kPositionAbove = 5;
        setTimeAxes(kPositionBelow, kPositionAbove);
        window().closeWindows();
        dipper.show();
    }
    setStatus(QStringLiteral("Controlling..."));
    r.State = 14;
    autoDip_ = false;
    // The countdown starts only with the AutoDip box ticked and no dip running. countDownToDipping
    // then runs on each holdAtTarget step.
    if (dipping && dipper.autoDipChecked() && !module_.DipRunning) {
        waitStart_ = timeNow();
        autoDip_ = true;
        module_.views_.mainWindow->setStatusText(kPanelDipper1, QStringLiteral("Waiting..."));
    }
    RecordRow(sampleInterval());
    return r.State;
}

int BarrierMachine::expand() {
    TroughRun& r = run();
    if (driveLeg(false)) {
        RecordRow(sampleInterval());
        return r.GoKind == kGoHold ? r.State : -r.State;
    }
    endLeg(false);
    return r.State;
}

int BarrierMachine::holdAtTarget() {
    TroughRun& r = run();
    const db::Record& p = par();
    *values().upperLimit = p.asDouble(QStringLiteral("RateMaxFwd"));
    *values().lowerLimit = p.asDouble(QStringLiteral("RateMaxBwd"));
    *values().setPoint = SetPoint(r.TargetType, false, p.asDouble(QStringLiteral("RateFwd")),
                                  p.asDouble(QStringLiteral("TargetFwd")));
    RecordRow(sampleInterval());
    if (autoDip_)
        countDownToDipping();
    const int status = barrierStatus();
    // An end switch while holding gives kSafetySwitchHit, which SafetyStop acts on through
    // StepResult.
    if (status == kCompressionEndSwitch || status == kExpansionEndSwitch)
        return kSafetySwitchHit;
    return r.State;
}

// The AutoDip countdown of a trough holding its target. It never starts a run that is on
// already (the other trough's countdown or the operator started it), and clearing the box
// ends it.
void BarrierMachine::countDownToDipping() {
    DipperWindowView& dipper = *module_.views_.dipperWindow;
    MainWindowView& main = *module_.views_.mainWindow;
    // A dip already running or the box cleared ends the countdown. The dipper panel shows Idle
    // only when no dip runs, so a running dip's text stays.
    if (module_.DipRunning || !dipper.autoDipChecked()) {
        autoDip_ = false;
        if (!module_.DipRunning)
            main.setStatusText(kPanelDipper1, QStringLiteral("Idle"));
        return;
    }
    const double wait = module_.dm_.TblDipPar.currentRecord().asDouble(QStringLiteral("WaitToDip"));
    const long long n = remaining(wait * kSecondsPerMinute, waitStart_);
    main.setStatusText(kPanelDipper1, waiting(n));
    if (n >= 1)
        return;
    autoDip_ = false;
    // Start goes through the dipper window's own action. The box is then cleared so the countdown
    // cannot fire again.
    dipper.pressStart();
    dipper.uncheckAutoDip();
}

int BarrierMachine::delayBetweenLegs() {
    TroughRun& r = run();
    // The Delay fields count whole seconds here, unlike WaitBefore and WaitToDip, which are
    // multiplied from minutes.
    const double delay = par().asDouble(field("DelayFwd", "DelayBwd", nextLegExpands_));
    const long long n = remaining(delay, waitStart_);
    setStatus(waiting(n));
    if (n >= 1)
        return -r.State;
    setStatus(nextLegExpands_ ? QStringLiteral("Expanding...") : QStringLiteral("Compressing..."));
    r.State = nextLegExpands_ ? 13 : 12;
    // Restarting the ramp here keeps the delay's time out of the next leg's pressure ramp.
    r.RampTime = module_.nowSeconds();
    r.RampPressure = pressure();
    return r.State;
}

int BarrierMachine::waitBeforeOscillation() {
    TroughRun& r = run();
    // Par3Fwd is the wait in seconds before the oscillation.
    const long long n = remaining(par().asDouble(QStringLiteral("Par3Fwd")), waitStart_);
    setStatus(waiting(n));
    if (n >= 1)
        return -r.State;
    hold();
    setStatus(QStringLiteral("Oscillating..."));
    constexpr double kPositionBand = 10;
    setTimeAxes(kPositionBand, kPositionBand);
    const TroughGeometry g = geometry();
    k_ = areaFactor(g.symmetric);
    // OscLength is the travel left from where the barrier stands. The position goes back to m
    // because oscillationLength takes m.
    r.OscLength = oscillationLength(g, position_mm() / kMmPerM);
    r.OscStart = module_.nowSeconds();
    // This lets the first oscillate call record a row at once.
    r.LastRowTime = r.OscStart - r.OscInterval;
    return r.State = 22;
}

// The speed follows the cosine of the wanted sine; it is sent every second sample.
int BarrierMachine::oscillate() {
    TroughRun& r = run();
    // Every other call only counts OscSkip down, so the speed, the row and the Move go out on
    // alternate samples.
    if (r.OscSkip >= 1) {
        --r.OscSkip;
        return r.State;
    }
    const db::Record& p = par();
    const double frequency = p.asDouble(QStringLiteral("Par1Fwd"));
    // Example: area 60000 mm², width 100 mm, k 1 and the barrier at 200 mm leave 400 mm; Par2Fwd 5
    // gives an amplitude of 20 mm.
    r.OscAmplitude = oscillationAmplitude(p.asDouble(QStringLiteral("Par2Fwd")), r.OscLength, k_);
    r.OscElapsed = module_.nowSeconds() - r.OscStart;
    r.OscSpeed = oscillationSpeed(r.OscAmplitude, frequency, r.OscElapsed);
    RecordRow(r.OscInterval);
    barrier()->Move(r.OscSpeed);
    r.OscSkip = 1;
    // oscillate ends the part once NoOfCycles / frequency seconds have passed. With NoOfCycles 0
    // or 1 it runs until stopped from outside.
    if (oscillationDone(p.asInteger(QStringLiteral("NoOfCycles")), frequency, r.OscElapsed)) {
        hold();
        r.State = kRequestEnd;
    }
    return r.State;
}

void BarrierMachine::showIdle() {
    BarrierWindowView& w = window();
    w.showStopDown();
    setStatus(QStringLiteral("Idle"));
    const QString condition = QLatin1String(side_.runCondition);
    w.setCondition(BarrierEnabler::Go, condition, true);
    w.setCondition(BarrierEnabler::GoHold, condition, true);
}

void BarrierMachine::ManualStep(double maxSpeed) {
    TroughRun& r = run();
    switch (r.State) {
    // Stop returns to idle state 0. End holds and shows idle but leaves the state at kRequestEnd.
    case kRequestStop:
    case kRequestEnd:
        hold();
        showIdle();
        if (r.State == kRequestStop)
            r.State = 0;
        break;
    case kRequestForward:
    case kRequestBackward: {
        const bool forward = r.State == kRequestForward;
        *values().setPoint = forward ? kManualTarget_mm : -kManualTarget_mm;
        setLimits(maxSpeed);
        module_.connection()->InstallController(
            *barrier(), barrier(), dev().asDouble(QStringLiteral("BrrBrrGain")), kSetPointFactor,
            kLimitScale, kManualCoefficients[0], kManualCoefficients[1], kManualCoefficients[2],
            kManualCoefficients[3]);
        r.Regulated = true;
        module_.views_.mainWindow->setStatusText(
            side_.movingPanel, QLatin1String(forward ? side_.movingForward : side_.movingBackward));
        r.State = 8;
        break;
    }
    case 8: {
        setLimits(maxSpeed);
        const int status = barrierStatus();
        const double setPoint = *values().setPoint;
        if ((status == kCompressionEndSwitch && setPoint > 0) ||
            (status == kExpansionEndSwitch && setPoint < 0)) {
            r.State = kRequestStop;
            hold();
            // Under GoKind kGoInit, reaching the switch also zeroes the barrier position there.
            if (r.GoKind == kGoInit)
                barrier()->SimpleCommand(kZero);
        }
        break;
    }
    case kRequestZeroPos:
        barrier()->SimpleCommand(kZero);
        r.State = 0;
        break;
    case kRequestZeroBal:
        // Without a balance device the zero request is only cleared.
        if (balance())
            balance()->SimpleCommand(kZero);
        r.State = 0;
        break;
    default:
        break;
    }
}

// An end switch hit while holding the target. The barrier is held before the question, so it
// does not push on while the box is open; the part ends through state 11.
void BarrierMachine::SafetyStop() {
    TroughRun& r = run();
    // SafetyStop acts only on the step result kSafetySwitchHit and never while a dip runs.
    if (r.StepResult != kSafetySwitchHit || module_.DipRunning)
        return;
    r.Request = kRequestStop;
    hold();
    const QString caption = QLatin1String(side_.errorCaption);
    const QString text =
        QStringLiteral("Experiment terminated by unexpected hit to a Safety Switch !");
    bool keep = true;
    // Without recorded rows there is nothing to keep: only the error is shown, and keep stays
    // true.
    if (!r.RowsRecorded)
        Prompt::error(caption, text);
    else
        keep = Prompt::confirm(caption, text + QStringLiteral("\nDo you want to keep the data ?"));
    // A link lost while the box was open has ended the experiment, kept its rows and closed its
    // file: the answer changes none of it.
    if (module_.linkLost())
        return;
    if (!keep)
        discardRows();
    r.State = kRequestEnd;
}

// This trough's rows go; the experiment goes with them only when the other trough does not
// run (its rows are not this trough's to delete).
void BarrierMachine::discardRows() {
    try {
        (module_.dm_.*side_.resTable).emptyTable();
        // Database errors are shown and not passed on, so SafetyStop still moves to kRequestEnd.
        if (!module_.trough(1 - side_.index).Running && !module_.dm_.DeleteExperiment())
            module_.dm_.dbLBData.close();
    } catch (const db::DbError& e) {
        Prompt::error(QStringLiteral("ERROR"), e.text());
    }
}

// One row at most every max(interval, 0.2) s. The graph gets every row; the table only while
// Rec On is down and the table exists. No device command on this path: each would wait a bus
// cycle.
void BarrierMachine::RecordRow(double interval) {
    TroughRun& r = run();
    const double now = module_.nowSeconds();
    // When it is too early for a row, pending messages still run.
    if (now - r.LastRowTime < std::max(interval, kMinRowInterval_s)) {
        module_.processPendingMessages();
        return;
    }
    r.LastRowTime = now;
    db::Table& table = module_.dm_.*side_.resTable;
    // A deleted experiment gets no rows (its table is gone with the closed file); the graph
    // goes on until the part ends.
    const bool fileUsable = module_.FileCreated && !module_.dm_.experimentDeleted();
    // The result table is created if absent and opened on the first row after the file exists,
    // once per run through ResCreated.
    if (fileUsable && !r.ResCreated) {
        if (!table.exists())
            table.createTable();
        table.open();
        r.ResCreated = true;
    }
    const SampleReadings& readings = module_.readings_;
    const LiveValues& live = module_.live_;
    const Capabilities& caps = module_.caps();
    db::Record row = table.newRecord();
    row.setValue(QStringLiteral("Exp_ID"), exp().value(QStringLiteral("Exp_ID")));
    row.setValue(QStringLiteral("Status"), r.AtTarget ? 2 : 1);
    row.setValue(QStringLiteral("Record_no"), r.RowCount);
    row.setValue(QStringLiteral("Time"), now - r.StartTime);
    // BalUsage decides which balances the row carries. Each one is written only if its device
    // exists.
    const RowBalances balances =
        rowBalances(side_.index, dev().asInteger(QStringLiteral("BalUsage")));
    if (balances.balance0 && module_.Balance0)
        row.setValue(QStringLiteral("Balance0"), readings.value(module_.Balance0));
    if (balances.balance1 && module_.Balance1)
        row.setValue(QStringLiteral("Balance1"), readings.value(module_.Balance1));
    if (barrier()) {
        row.setValue(QStringLiteral("Barrier"), readings.value(barrier()));
        // Column 1 of the barrier reading is its speed.
        row.setValue(QStringLiteral("Barrier_spd"), readings.value(barrier(), 1));
    }
    recordAuxiliaries(row, module_, live);
    // A pending grab request of this trough is served with the row, so the image name lands in the
    // same row. The request is then cleared.
    bool& grab = module_.*side_.bamGrabRequest;
    if (caps.BamOn && grab) {
        module_.GrabBamImage();
        row.setValue(QStringLiteral("BamFile"), module_.BamImageName);
        grab = false;
    }
    (module_.dm_.*side_.calcFields)(row);
    graph().AddPoint(row);
    // The graph has taken the row already. RowCount and RowsRecorded move only when the row also
    // goes into the table.
    if (r.RecOn && r.ResCreated && fileUsable) {
        table.appendRecord(row);
        ++r.RowCount;
        r.RowsRecorded = true;
    }
}

int BarrierMachine::BarrierState() {
    const TroughRun& r = run();
    const db::Record& p = par();
    const double target = p.asDouble(QStringLiteral("TargetFwd"));
    bool onTarget;
    if (r.TargetType != 0) {
        onTarget =
            std::abs(SetPoint(r.TargetType, false, p.asDouble(QStringLiteral("RateFwd")), target) -
                     position_mm()) < kTargetBand;
    } else {
        // A pressure target is on target within 0.1 mN/m either way, whichever leg is running.
        onTarget = std::abs(pressure() - target) < kTargetBand;
    }
    // The barrier's speed (column 1) gives the sign that barrierStateCode reads as compressing or
    // expanding.
    return barrierStateCode(
        {barrierStatus(), r.State, r.Paused, onTarget, module_.readings_.value(barrier(), 1)});
}

// From the barrier's position now: after Rec Off the last recorded row is old.
double BarrierMachine::SpeedLimit(int compType, double par1, double rate) {
    return BarrierSpeedLimit(compType, par1, rate, geometry(), position_mm(),
                             module_.caps().*side_.maxSpeed);
}

double BarrierMachine::SetPoint(int targetType, bool ramp, double rate, double target) {
    if (targetType != 0)
        return positionSetPoint(targetType, target, geometry(), molecules());
    TroughRun& r = run();
    double p = target;
    // Only CompType 1 ramps a pressure target; the other types give the regulator the final target
    // at once. Each ramped call moves RampTime and RampPressure on in the run.
    if (r.CompType == 1 && ramp) {
        PressureRamp state{r.RampTime, r.RampPressure};
        p = advanceRamp(state, module_.nowSeconds(), rate, r.Paused, target);
        r.RampTime = state.time_s;
        r.RampPressure = state.pressure;
    }
    return pressureSetPoint(wettedLength(), p);
}

void BarrierMachine::recordOn() {
    TroughRun& r = run();
    // When already recording, nothing changes: StartTime and the graph are kept.
    if (r.RecOn)
        return;
    window().showRecOnDown();
    r.RecOn = true;
    // Row times count from Rec On, and the graph is cleared so it starts with them. LastRowTime
    // one interval back lets the next RecordRow post at once.
    r.StartTime = module_.nowSeconds();
    r.LastRowTime = r.StartTime - sampleInterval();
    graph().ClearData(true);
}

void BarrierMachine::recordOff() {
    TroughRun& r = run();
    if (!r.RecOn)
        return;
    window().showRecOffDown();
    r.RecOn = false;
}

} // namespace qdx::lbengine
