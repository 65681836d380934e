// The meter's controller on the simulated sound card, without a window: the state machine from
// a restart through the resonance search and the gain check to operation, its failures, and
// calibration.

#include "platform/events/MessageEvent.h"
#include "tests/plim/MeterRig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <utility>
#include <vector>

using namespace qdx;
using namespace qdx::plim;
using namespace qdx::test;

namespace {

constexpr double kPotential = 1500;
// 5/6 of the peak of the plate's Q 30 resonance at 161 Hz lies 1.77 Hz below it.
constexpr double kFoundHz = 161.0 - 1.77;

QStringList texts(const std::vector<QString>& list) {
    return QStringList(list.begin(), list.end());
}

// Keeps the drive amplitude, the compensation level and the loop enable as measuring starts:
// when a handler first shows the first measuring state, no block has been processed yet.
void keepStartOfMeasuring(MeterRig& rig, const QString& state, std::vector<double>& start) {
    rig.view.onPanel = [&rig, state, &start](MeasurementView::Panel panel, const QString& text) {
        TSpmGeneratorProxy& g = rig.controller.generator();
        if (panel == MeasurementView::StatePanel && text == state && start.empty())
            start = {g.param(DriveAmplitudeValue), g.param(CompensationLevelValue),
                     g.param(LoopEnableValue)};
    };
}

} // namespace

TEST(MeterStatus, IsOneOnlyWhenOperationalWithTheThreeBitsAndNoHighBit) {
    const struct {
        int state;
        std::uint32_t flags;
        int status;
    } cases[] = {
        {14, 7, 1}, {14, 3, 0}, {14, 0x10007, 0}, {14, 0x200007, 0},
        {13, 7, 0}, {17, 7, 0}, {0, 7, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(spmStatus(c.state, c.flags), c.status) << c.state << ' ' << c.flags;
}

TEST(MeterStatus, LevelBarsHoldTheMostNegativeSampleInRange) {
    EXPECT_EQ(levelBar(-32768), 32000);
    EXPECT_EQ(levelBar(1999.9), 1999);
    EXPECT_EQ(levelBar(-12.7), 12);
    EXPECT_EQ(levelBar(std::nan("")), 0);
    EXPECT_EQ(levelBar(1e300), 32000);
}

TEST(MeterController, ABlockHoldsEightDrivePeriods) {
    const int frames = measuringBlockFrames(48000, 160);
    EXPECT_EQ(frames, 2400);
    EXPECT_EQ(frames * 4, 9600);
    EXPECT_DOUBLE_EQ(frames / 48000.0, 0.05);
    EXPECT_EQ(measuringBlockFrames(48000, 159.2), 2412);
}

TEST(MeterController, AnIdleMeterReadsNothingAndPlaysNothing) {
    MeterRig rig;
    EXPECT_EQ(rig.controller.audioOut().deviceNumber(), kRigSoundDevice);
    EXPECT_EQ(rig.controller.audioIn().deviceNumber(), kRigSoundDevice);
    EXPECT_EQ(rig.controller.state(), Idle);
    EXPECT_EQ(rig.controller.Status(), 0);
    EXPECT_EQ(rig.controller.SpmValue(), 0.0);
    EXPECT_EQ(rig.controller.PlateLevel(), 0.0);
    EXPECT_EQ(rig.controller.SignalLevel(), 0.0);
    rig.controller.Zero();
    EXPECT_EQ(rig.controller.zeroOffset(), 0.0);
    EXPECT_EQ(raised([&] { rig.controller.Freq(); }), "SetParam: Bad parameter");
    EXPECT_FALSE(rig.controller.audioOut().isActive());
    EXPECT_EQ(rig.card.virtualFrames(), 0);
    // Idle, the bars show the peaks of a block that comes in: the plate on the left.
    const std::int16_t block[] = {100, -567, -1234, 20};
    EXPECT_FALSE(rig.controller.AInBufferFilled(block, int(sizeof block)));
    EXPECT_EQ(rig.view.plate, 1234);
    EXPECT_EQ(rig.view.signal, 567);
}

TEST(MeterController, RestartFindsTheResonanceChecksTheGainAndMeasures) {
    MeterRig rig(plateAt(kPotential));
    // The gain check needs the worker to play the level step it is given and to measure its
    // answer; the card keeps step with this thread only, so each hand-over waits for the
    // worker: no block is dropped, however little time the worker gets.
    rig.controller.generator().setHandOverWait(std::chrono::seconds(10));
    // No gain yet: the check must measure one.
    rig.controller.generator().setParam(RelativeGainInput, 0.0);
    ASSERT_TRUE(rig.controller.RestartMeasurement());
    EXPECT_EQ(rig.view.panels[MeasurementView::StatusPanel], "Find Resonance");
    EXPECT_EQ(rig.controller.audioIn().bufferSize(), 65535 * 4);
    // The check takes 6 s of processed input: after 8 s of it the meter is operational.
    const auto processed_s = [&] {
        return rig.controller.generator().BlocksProcessed() * rig.controller.blockDuration();
    };
    // The second phase plays a compensation step of 1000: every buffer handler shows the state.
    double stepLevel = 0;
    rig.view.onPanel = [&](MeasurementView::Panel panel, const QString& text) {
        if (panel == MeasurementView::StatePanel && text == "St:12")
            stepLevel = rig.controller.generator().param(CompensationLevelValue);
    };
    ASSERT_TRUE(
        runUntil([&] { return processed_s() > 8.0 || rig.controller.Status() == 1; }, 60000));
    EXPECT_EQ(stepLevel, 1000.0);
    ASSERT_EQ(rig.controller.Status(), 1) << rig.controller.state();
    ASSERT_EQ(rig.view.frequencies.size(), 1u);
    EXPECT_NEAR(rig.view.frequencies[0].toDouble(), kFoundHz, 0.8);
    EXPECT_GT(rig.view.responsePoints, 300);
    EXPECT_EQ(rig.controller.flags(), kResonanceFound | kAudioStarted | kLoopEnabled);
    EXPECT_EQ(texts(rig.view.statuses),
              (QStringList{"Pausing..", "Paused", "Find Resonance", "Pausing..", "Paused",
                           "Gain Measurement", "Operational"}));
    const QStringList states = texts(rig.view.states);
    const QStringList gainCheck = {"St:10", "St:11", "St:12", "St:14"};
    EXPECT_EQ(states.mid(states.indexOf("St:10"), 4), gainCheck) << states.join(' ').toStdString();
    // The search's states come first, priming then collecting.
    EXPECT_EQ(states.mid(states.indexOf("St:1"), 2), (QStringList{"St:1", "St:2"}))
        << states.join(' ').toStdString();
    EXPECT_LT(states.indexOf("St:2"), states.indexOf("St:10"));
    const int frames = measuringBlockFrames(48000, rig.controller.resonanceFrequency());
    EXPECT_EQ(rig.controller.audioIn().bufferSize(), frames * 4);
    EXPECT_EQ(rig.controller.audioIn().bufferCount(), 4);
    EXPECT_GT(rig.controller.generator().param(RelativeGain), 0.0);
    EXPECT_TRUE(rig.untilReading(kPotential, 0.02 * kPotential));
    EXPECT_EQ(rig.view.reading, QString::asprintf("%.3f", rig.controller.SpmValue()));
    // The level loop settles on its own time, which may end after the reading has.
    EXPECT_TRUE(runUntil([&] { return std::abs(rig.controller.PlateLevel() - 2000) < 100; }, 60000))
        << rig.controller.PlateLevel();
    EXPECT_TRUE(rig.prompt.shown().empty());
}

// The meter as the program starts it: the default sound device, the gain check on, blocks
// dropped while the worker is busy. A probe that gives no signal fails the check, and the meter
// measures on at unit gain.
TEST(MeterController, OnItsOwnDefaultsAProbeWithoutSignalFailsTheGainCheckAndMeasuresOn) {
    audio::PlateSettings deaf = plateAt(kPotential);
    deaf.probeGain = 0;
    MeterRig rig(deaf, freshSettings());
    EXPECT_TRUE(rig.controller.gainCheck());
    EXPECT_EQ(rig.controller.audioOut().deviceNumber(), 0);
    EXPECT_EQ(rig.controller.audioIn().deviceNumber(), 0);
    // Measuring starts with the drive at 3000, no compensation and the loop off.
    std::vector<double> start;
    keepStartOfMeasuring(rig, "St:10", start);
    ASSERT_TRUE(rig.controller.RestartMeasurement());
    ASSERT_TRUE(rig.untilOperational());
    EXPECT_EQ(start, (std::vector<double>{3000, 0, 0}));
    EXPECT_EQ(texts(rig.view.statuses),
              (QStringList{"Pausing..", "Paused", "Find Resonance", "Pausing..", "Paused",
                           "Gain Measurement", "OK,Test Failed"}));
    const QStringList states = texts(rig.view.states);
    EXPECT_EQ(states.mid(states.indexOf("St:10"), 4),
              (QStringList{"St:10", "St:11", "St:12", "St:14"}));
    EXPECT_EQ(rig.controller.generator().param(RelativeGain), 0.0);
    EXPECT_EQ(rig.controller.audioOut().bufferCount(), 4);
    const int frames = measuringBlockFrames(48000, rig.controller.resonanceFrequency());
    EXPECT_EQ(rig.controller.audioOut().bufferSize(), frames * 4);
    EXPECT_DOUBLE_EQ(rig.controller.blockDuration(), frames / 48000.0);
    EXPECT_TRUE(runUntil([&] { return std::abs(rig.controller.PlateLevel() - 2000) < 100; }, 60000))
        << rig.controller.PlateLevel();
    EXPECT_TRUE(rig.prompt.shown().empty());
}

TEST(MeterController, WithoutTheGainCheckOperationFollowsAtOnceWithRelativeGainZero) {
    MeterRig rig(plateAt(kPotential));
    rig.controller.setGainCheck(false);
    // The drive starts at 3000 with the loop on.
    std::vector<double> start;
    keepStartOfMeasuring(rig, "St:13", start);
    ASSERT_TRUE(rig.controller.RestartMeasurement());
    ASSERT_TRUE(rig.untilOperational());
    EXPECT_EQ(start, (std::vector<double>{3000, 0, 1}));
    const QStringList states = texts(rig.view.states);
    EXPECT_FALSE(states.contains("St:10"));
    EXPECT_EQ(states.mid(states.indexOf("St:13"), 2), (QStringList{"St:13", "St:14"}));
    EXPECT_EQ(rig.controller.generator().param(RelativeGain), 0.0);
    EXPECT_EQ(rig.view.panels[MeasurementView::StatusPanel], "Operational");
    EXPECT_TRUE(rig.untilReading(kPotential, 0.02 * kPotential));
}

TEST(MeterController, ASilentPlateHasNoResonanceAndTheMeterStaysIdle) {
    audio::PlateSettings silent;
    silent.plateGain = 0;
    silent.noiseRms = 0;
    MeterRig rig(silent);
    ASSERT_TRUE(rig.controller.RestartMeasurement());
    ASSERT_TRUE(runUntil([&] { return !rig.view.frequencies.empty(); }, 60000));
    EXPECT_EQ(rig.view.frequencies, std::vector<QString>{"Not Found"});
    EXPECT_EQ(rig.controller.flags(), kNoResonance);
    EXPECT_EQ(rig.controller.state(), Idle);
    EXPECT_EQ(rig.controller.Status(), 0);
    EXPECT_EQ(rig.controller.resonanceFrequency(), 0.0);
}

TEST(MeterController, ACardThatIsNotAt48000FramesPerSecondClosesTheProgram) {
    MeterRig rig;
    rig.card.setFrameRate(44100);
    EXPECT_FALSE(rig.controller.RestartMeasurement());
    EXPECT_EQ(rig.prompt.messages(),
              (QStringList{"Audio card does not support 4800 ksamples/sec", "Closing"}));
    EXPECT_EQ(rig.prompt.shown()[0].caption, "FATAL");
    EXPECT_EQ(rig.prompt.shown()[1].caption, "FATAL ERROR");
    EXPECT_EQ(rig.controller.flags(), kFatalAudioFailure);
    EXPECT_TRUE(rig.controller.reallyClose());
    EXPECT_EQ(rig.view.closes, 1);
    EXPECT_FALSE(rig.controller.audioOut().isActive());
    EXPECT_FALSE(rig.controller.audioIn().isActive());
}

TEST(MeterController, AnInputThatFailsToStartIsNamedAndClosesTheProgram) {
    MeterRig rig;
    rig.card.setStartError(audio::Direction::Input, "Device lost");
    EXPECT_FALSE(rig.controller.Restart());
    EXPECT_EQ(rig.prompt.messages(), (QStringList{"Device lost", "Closing"}));
    EXPECT_EQ(rig.prompt.shown()[0].caption, "Input Start Failed");
    EXPECT_EQ(rig.view.closes, 1);
}

TEST(MeterController, ARestartInsideARestartChangesNothing) {
    MeterRig rig;
    int nested = -1;
    rig.view.onProcessEvents = [&] {
        if (nested == -1)
            nested = rig.controller.Restart();
    };
    EXPECT_EQ(rig.controller.Restart(), 1);
    EXPECT_EQ(nested, 0);
    EXPECT_EQ(rig.controller.state(), MlsCollecting);
    EXPECT_EQ(rig.view.statuses.back(), "Find Resonance");
    EXPECT_EQ(std::count(rig.view.statuses.begin(), rig.view.statuses.end(), "Find Resonance"), 1);
    EXPECT_TRUE(rig.prompt.shown().empty());
}

TEST(MeterController, ARestartDuringTheCalculationTakesNoStaleResult) {
    MeterRig rig;
    rig.controller.setGainCheck(false);
    ASSERT_TRUE(rig.controller.RestartMeasurement());
    // Restart as soon as the first search has collected its period: its calculation then runs,
    // or has reported into the queue. (Should the report be taken first, the restart still
    // comes, and only the second search's frequency may follow it.)
    bool restarted = false;
    std::size_t shownBefore = 0;
    ASSERT_TRUE(runUntil(
        [&] {
            if (!restarted && (rig.controller.state() == Idle || !rig.view.frequencies.empty())) {
                audio::PlateSettings plate;
                plate.resonanceHz = 142;
                rig.card.setPlate(plate);
                shownBefore = rig.view.frequencies.size();
                restarted = rig.controller.RestartMeasurement();
            }
            return restarted && rig.view.frequencies.size() > shownBefore;
        },
        60000));
    ASSERT_NEAR(rig.view.frequencies.back().toDouble(), 142 - 1.77, 0.8);
    ASSERT_TRUE(rig.untilOperational());
    EXPECT_EQ(rig.view.frequencies.size(), shownBefore + 1);
}

TEST(MeterController, AReportWithoutACalculationOfThisSearchIsIgnored) {
    MeterRig rig;
    ASSERT_TRUE(rig.controller.RestartMeasurement());
    // What a calculation stopped by the restart may have posted.
    postMessage(&rig.controller, kResonanceReady);
    QCoreApplication::processEvents();
    EXPECT_TRUE(rig.view.frequencies.empty());
    EXPECT_EQ(rig.controller.state(), MlsCollecting);
    EXPECT_EQ(rig.controller.flags(), 0u);
}

TEST(MeterController, StopPausesWithTheResonanceKeptAndStatusZero) {
    MeterRig rig(plateAt(kPotential));
    rig.controller.setGainCheck(false);
    ASSERT_TRUE(rig.controller.RestartMeasurement());
    ASSERT_TRUE(rig.untilOperational());
    rig.controller.Stop();
    EXPECT_EQ(rig.controller.state(), Idle);
    EXPECT_EQ(rig.controller.flags(), kResonanceFound);
    EXPECT_EQ(rig.controller.Status(), 0);
    EXPECT_EQ(rig.view.statuses.back(), "Paused");
    EXPECT_FALSE(rig.controller.audioOut().isActive());
    // With the resonance kept, measuring starts again without a search.
    rig.controller.StartMeasuring();
    EXPECT_TRUE(rig.untilOperational());
}

namespace {

// Holds back the first report of the resonance search's calculation.
class ReportHold : public QObject {
public:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (held || postedMessage(event) != kResonanceReady)
            return false;
        held = true;
        return true;
    }
    bool held = false;
};

// Runs the resonance search until its report, which the hold keeps back for the test to deliver.
bool searchWithHeldReport(MeterRig& rig, ReportHold& hold) {
    rig.controller.setGainCheck(false);
    rig.controller.installEventFilter(&hold);
    return rig.controller.RestartMeasurement() && runUntil([&] { return hold.held; }, 60000);
}

// Streams that run exactly when the state says the meter plays or listens.
bool audioAgreesWithState(MeasurementController& controller) {
    const bool running = controller.state() != Idle;
    return controller.audioOut().isActive() == running &&
           controller.audioIn().isActive() == running;
}

} // namespace

// The search's calculation has ended and its report is on its way when a restart or the
// window's closing stops the search: the report, taken after, changes nothing.
TEST(MeterController, AStoppedSearchsReportAlreadyPostedChangesNothing) {
    const struct {
        const char* name;
        std::function<void(MeasurementController&)> stop;
        bool audio;
    } cases[] = {
        {"a restart", [](MeasurementController& c) { EXPECT_TRUE(c.RestartMeasurement()); }, true},
        {"closing", [](MeasurementController& c) { c.closeAudio(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MeterRig rig(plateAt(kPotential));
        ReportHold hold;
        ASSERT_TRUE(searchWithHeldReport(rig, hold));
        c.stop(rig.controller);
        const int state = rig.controller.state();
        // Sent, not posted: no later work of the new search runs before the checks.
        MessageEvent report(kResonanceReady, 0, 0);
        QCoreApplication::sendEvent(&rig.controller, &report);
        EXPECT_TRUE(rig.view.frequencies.empty());
        EXPECT_EQ(rig.view.responsePoints, 0);
        // The drive stays the search's sequence: measuring would take the resonance as its drive.
        EXPECT_EQ(rig.controller.resonanceFrequency(), 0.0);
        EXPECT_EQ(rig.controller.state(), state);
        EXPECT_EQ(rig.controller.flags(), 0u);
        EXPECT_EQ(rig.controller.audioOut().isActive(), c.audio);
        EXPECT_TRUE(rig.prompt.shown().empty());
    }
}

TEST(MeterController, ASearchReportDuringAStopStartsMeasuringOnceTheStopHasFinished) {
    MeterRig rig(plateAt(kPotential));
    ReportHold hold;
    ASSERT_TRUE(searchWithHeldReport(rig, hold));
    bool delivered = false;
    rig.view.onProcessEvents = [&] {
        if (std::exchange(delivered, true))
            return;
        postMessage(&rig.controller, kResonanceReady);
        QCoreApplication::processEvents();
    };
    rig.controller.Stop();
    EXPECT_TRUE(delivered);
    EXPECT_EQ(rig.view.frequencies.size(), 1u);
    // Measuring has started (the output may have taken it on to operation already).
    EXPECT_TRUE(rig.controller.state() == OperationStart || rig.controller.state() == Operational)
        << rig.controller.state();
    EXPECT_TRUE(audioAgreesWithState(rig.controller));
    EXPECT_EQ(rig.view.statuses.back(), "Operational");
    EXPECT_TRUE(rig.untilOperational());
}

TEST(MeterController, ALaterStopDropsARestartThatWaitsForTheFirst) {
    MeterRig rig(plateAt(kPotential));
    rig.controller.setGainCheck(false);
    ASSERT_TRUE(rig.controller.RestartMeasurement());
    ASSERT_TRUE(rig.untilOperational());
    int restarted = -1;
    rig.view.onProcessEvents = [&] {
        if (restarted != -1)
            return;
        restarted = rig.controller.Restart();
        rig.controller.Stop();
    };
    rig.controller.Stop();
    EXPECT_EQ(restarted, 1);
    EXPECT_EQ(rig.controller.state(), Idle);
    EXPECT_TRUE(audioAgreesWithState(rig.controller));
    EXPECT_EQ(rig.view.statuses.back(), "Paused");
    EXPECT_EQ(std::count(rig.view.statuses.begin(), rig.view.statuses.end(), "Find Resonance"), 1);
    EXPECT_EQ(rig.controller.flags(), kResonanceFound);
}

namespace {

// What a client or the search's calculation asks for in the middle of an operation.
enum class Arrival { Stop, Restart, Report };
// Where the meter ends up.
enum class Outcome { Stopped, Searching, Measuring };

Outcome outcome(const MeasurementController& controller) {
    switch (controller.state()) {
    case Idle:
        return Outcome::Stopped;
    case MlsPriming:
    case MlsCollecting:
        return Outcome::Searching;
    default:
        return Outcome::Measuring;
    }
}

} // namespace

TEST(MeterController, WhatArrivesWhileTheAudioIsStoppedTakesEffectInTurnOnceThatHasFinished) {
    const struct {
        const char* name;
        bool duringStartOfMeasuring; // else during a Stop
        std::vector<Arrival> arrivals;
        Outcome outcome;
    } cases[] = {
        {"a stop while measuring starts", true, {Arrival::Stop}, Outcome::Stopped},
        {"a restart after that stop", true, {Arrival::Stop, Arrival::Restart}, Outcome::Searching},
        {"a second stop after the search's report",
         false,
         {Arrival::Report, Arrival::Stop},
         Outcome::Stopped},
        {"the search's report after a second stop",
         false,
         {Arrival::Stop, Arrival::Report},
         Outcome::Measuring},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MeterRig rig(plateAt(kPotential));
        ReportHold hold;
        ASSERT_TRUE(searchWithHeldReport(rig, hold));
        bool arrived = false;
        rig.view.onProcessEvents = [&] {
            if (std::exchange(arrived, true))
                return;
            for (const Arrival arrival : c.arrivals) {
                if (arrival == Arrival::Stop)
                    rig.controller.Stop();
                else if (arrival == Arrival::Restart)
                    EXPECT_EQ(rig.controller.Restart(), 1);
                else
                    rig.controller.AnalyseResonance();
            }
        };
        if (c.duringStartOfMeasuring)
            rig.controller.AnalyseResonance();
        else
            rig.controller.Stop();
        EXPECT_TRUE(arrived);
        EXPECT_EQ(rig.view.frequencies.size(), 1u);
        EXPECT_EQ(outcome(rig.controller), c.outcome) << rig.controller.state();
        EXPECT_TRUE(audioAgreesWithState(rig.controller));
        if (c.outcome == Outcome::Stopped) {
            EXPECT_EQ(rig.controller.Status(), 0);
            EXPECT_EQ(rig.view.statuses.back(), "Paused");
            EXPECT_EQ(rig.controller.flags(), kResonanceFound);
        }
        EXPECT_TRUE(rig.prompt.shown().empty());
    }
}

TEST(MeterController, StartingWithAResonanceOutsideTheBandIsRefused) {
    MeterRig rig;
    rig.controller.setGainCheck(false);
    ASSERT_TRUE(rig.controller.RestartMeasurement());
    ASSERT_TRUE(rig.untilOperational());
    rig.controller.PauseAudio();
    persistentEntry(*rig.settings, "PeakSearchHigh").setValue(150);
    rig.controller.StartMeasuring();
    EXPECT_EQ(rig.prompt.messages(), QStringList{"ERROR"});
    EXPECT_EQ(rig.prompt.shown()[0].caption, "I do not know the resonance frequency");
    EXPECT_EQ(rig.controller.state(), Idle);
}

TEST(MeterController, ZeroMakesTheReadingRelative) {
    MeterRig rig(plateAt(kPotential));
    rig.controller.setGainCheck(false);
    ASSERT_TRUE(rig.controller.RestartMeasurement());
    ASSERT_TRUE(rig.untilReading(kPotential, 0.02 * kPotential));
    rig.controller.Zero();
    EXPECT_NEAR(rig.controller.zeroOffset(), kPotential, 0.02 * kPotential);
    EXPECT_TRUE(rig.untilReading(0, 0.02 * kPotential));
    EXPECT_EQ(rig.view.reading, QString::asprintf("%.3f", rig.controller.SpmValue()));
    // A second Zero takes the potential again, not the relative reading.
    rig.controller.Zero();
    EXPECT_NEAR(rig.controller.zeroOffset(), kPotential, 0.02 * kPotential);
    EXPECT_TRUE(rig.untilReading(0, 0.02 * kPotential));
    // A restart measures the whole potential again: the old zero is gone.
    ASSERT_TRUE(rig.controller.RestartMeasurement());
    ASSERT_TRUE(rig.untilOperational());
    ASSERT_EQ(rig.controller.zeroOffset(), 0.0);
    EXPECT_TRUE(rig.untilReading(kPotential, 0.02 * kPotential));
}

TEST(MeterCalibration, IsRefusedUnlessOperational) {
    MeterRig rig;
    rig.controller.Calibrate1Click();
    EXPECT_EQ(rig.prompt.messages(), QStringList{"System is not ready for calibration"});
    EXPECT_EQ(rig.prompt.shown()[0].caption, "NOT ACTIVE");
    EXPECT_EQ(rig.controller.state(), Idle);
    // Operations of the dialog do nothing outside calibration.
    rig.controller.acceptCalibration(1.5, -1.5);
    EXPECT_EQ(persistentEntry(*rig.settings, "GainCorrection").value(), 1.0);
}

TEST(MeterCalibration, FreezesTheReadingUntilAcceptedThenUsesTheNewCorrections) {
    MeterRig rig(plateAt(kPotential));
    rig.controller.setGainCheck(false);
    ASSERT_TRUE(rig.controller.RestartMeasurement());
    ASSERT_TRUE(rig.untilReading(kPotential, 0.02 * kPotential));
    rig.controller.Calibrate1Click();
    EXPECT_EQ(rig.controller.state(), CalibrationRequested);
    // The loop is off and the compensation output at 0 until a reference is chosen.
    EXPECT_EQ(rig.controller.generator().param(LoopEnableValue), 0.0);
    EXPECT_EQ(rig.controller.generator().param(CompensationLevelValue), 0.0);
    ASSERT_TRUE(runUntil([&] { return rig.controller.state() == Calibrating; }));
    EXPECT_EQ(rig.controller.generator().param(CompensationLevelValue), 0.0);
    EXPECT_EQ(rig.view.calibrationsShown, 1);
    EXPECT_EQ(rig.controller.Status(), 0);
    const double frozen = rig.controller.SpmValue();
    rig.controller.positiveReference();
    EXPECT_EQ(rig.controller.generator().param(CompensationLevelValue), -15000);
    rig.controller.negativeReference();
    EXPECT_EQ(rig.controller.generator().param(CompensationLevelValue), 15000);
    const int seen = rig.controller.generator().BlocksProcessed();
    ASSERT_TRUE(runUntil([&] { return rig.controller.generator().BlocksProcessed() > seen + 10; }));
    EXPECT_EQ(rig.controller.SpmValue(), frozen);
    EXPECT_EQ(rig.controller.Status(), 0);

    // Voltmeter readings that are not symmetric about zero give an offset as well as a gain.
    rig.controller.acceptCalibration(1.625, -1.375);
    constexpr double kGain = 0.0001;
    constexpr double kOffset = -0.125;
    ASSERT_DOUBLE_EQ(persistentEntry(*rig.settings, "GainCorrection").value(), kGain);
    ASSERT_DOUBLE_EQ(persistentEntry(*rig.settings, "OffsetCorrection").value(), kOffset);
    EXPECT_TRUE(persistentEntry(*rig.settings, "GainCorrection").changed());
    EXPECT_TRUE(persistentEntry(*rig.settings, "OffsetCorrection").changed());
    EXPECT_EQ(rig.controller.state(), Operational);
    EXPECT_EQ(rig.controller.generator().param(LoopEnableValue), 1.0);
    EXPECT_TRUE(rig.untilOperational());
    const QStringList states = texts(rig.view.states);
    EXPECT_EQ(states.mid(states.indexOf("St:16"), 3), (QStringList{"St:16", "St:17", "St:14"}))
        << states.join(' ').toStdString();
    const double calibrated = (kPotential - kOffset) * kGain + kOffset;
    EXPECT_TRUE(rig.untilReading(calibrated, 0.02 * kPotential * kGain))
        << rig.controller.SpmValue();
    // The corrections stay for the next measurement.
    ASSERT_TRUE(rig.controller.RestartMeasurement());
    ASSERT_TRUE(rig.untilOperational());
    EXPECT_TRUE(rig.untilReading(calibrated, 0.02 * kPotential * kGain))
        << rig.controller.SpmValue();
}
