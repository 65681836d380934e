// The per-sample handler's boundaries and the mends: the server's death, exceptions shown once,
// a failed experiment file, the safety stop, pressure targets that cannot work, absent devices,
// the BAM lift's unreadable status, and samples nested in the handler's own message processing
// or inside a box.

#include "devlink/LinkError.h"
#include "platform/events/MessageEvent.h"
#include "tests/lbengine/EngineRig.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace qdx;
using namespace qdx::lbengine;
using namespace qdx::lbengine::testing;

namespace {

const QString kSafety =
    QStringLiteral("Experiment terminated by unexpected hit to a Safety Switch !");

// An engine whose dipping step runs what it is given and throws the text it is given, and
// counts its samples and those running.
class ScriptedEngine : public TExpDevModule {
public:
    using TExpDevModule::TExpDevModule;
    QString throwText;
    std::function<void()> atDipStep;
    int samples = 0;
    int running = 0;

protected:
    void DataReady(const MessageEvent& message) override {
        ++samples;
        ++running;
        TExpDevModule::DataReady(message);
        --running;
    }
    int DipStep() override {
        if (atDipStep)
            atDipStep();
        if (!throwText.isEmpty())
            throw std::runtime_error(throwText.toStdString());
        return -DipState;
    }
};

EngineRig::MakeEngine scripted() {
    return [](lbdata::TLBDataModule& common, lbdata::TDMExp& dm) {
        return std::make_unique<ScriptedEngine>(common, dm);
    };
}

ScriptedEngine& scriptedOf(EngineRig& rig) {
    return static_cast<ScriptedEngine&>(*rig.engine);
}

QStringList captions(const ScriptedPrompt& prompt) {
    QStringList list;
    for (const ScriptedPrompt::Shown& shown : prompt.shown())
        list << shown.caption;
    return list;
}

// Go/Hold to a position trough 1 (or 2) reaches at once, recording from Go.
void holdAtTarget(EngineRig& rig, int trough, int recType = 1) {
    rig.setPar(trough, {{"TargetType", 3}, {"TargetFwd", 0.0}, {"RecType", recType}});
    rig.go(trough, kGoHold);
    rig.samples(6);
    ASSERT_EQ(rig.engine->trough(trough).State, 14);
    // Holding, the regulator drives at most the trough's own maximum rates, each way its own.
    const db::Table& par = trough == 0 ? rig.dm->TblTr0Par : rig.dm->TblTr1Par;
    const devlink::SetValues& values =
        trough == 0 ? rig.engine->Barrier0Values : rig.engine->Barrier1Values;
    EXPECT_EQ(double(*values.upperLimit), par.value("RateMaxFwd").toDouble());
    EXPECT_EQ(double(*values.lowerLimit), par.value("RateMaxBwd").toDouble());
    EXPECT_EQ(double(*values.setPoint), 0);
}

} // namespace

TEST(SampleBoundary, TheServersDeathIsShownOnceThenSamplesAreSilent) {
    EngineRig rig;
    rig.killServer();
    for (int i = 0; i < 4; ++i)
        rig.deliver();
    EXPECT_EQ(rig.prompt.messages(), QStringList{"Can't continue. Device server has died"});
    EXPECT_TRUE(rig.engine->linkLost());
}

TEST(SampleBoundary, ALostLinkEndsTheRunOnceKeepingItsRowsAndClosingItsFileWhole) {
    const struct {
        const char* what;
        bool serverDies;
        const char* told;
    } cases[] = {{"the port ended", false, "Control thread has died unexpectly"},
                 {"the server died", true, "Can't continue. Device server has died"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EngineRig rig;
        holdAtTarget(rig, 0);
        rig.samples(8);
        const QString file = rig.dm->experimentFileName();
        const int rows = rig.rows("SELECT count(*) FROM LBTr0Res")[0][0].toInt();
        ASSERT_GT(rows, 0);
        const int holds = rig.countCommands(devlink::rkDevice, devlink::rcHold, 0xA0);
        StandInBarrierWindow& window = rig.views().barrierWindow[0];
        window.stopDown = false; // Go/Hold down

        if (c.serverDies) {
            rig.killServer();
            rig.deliver();
        } else {
            rig.deliver(devlink::leControlThreadDied);
        }
        EXPECT_EQ(rig.prompt.messages(), QStringList{c.told});
        EXPECT_TRUE(rig.engine->linkLost());
        EXPECT_FALSE(rig.engine->ExpRunning);
        EXPECT_FALSE(rig.engine->Tr0.Running);
        EXPECT_EQ(rig.engine->Tr0.State, 0);
        EXPECT_FALSE(rig.engine->ExpReady);
        EXPECT_EQ(rig.views().mainWindow.panels[kPanelExperiment], "Select a new Experiment");
        // The trough's window and panel no longer say it runs.
        EXPECT_TRUE(window.stopDown);
        EXPECT_EQ(rig.views().mainWindow.panels[kPanelTrough1], "Idle");
        if (!c.serverDies) {
            EXPECT_EQ(rig.countCommands(devlink::rkDevice, devlink::rcHold, 0xA0), holds + 1);
        }
        // The file is closed whole, every row in it.
        EXPECT_FALSE(rig.dm->dbLBData.isOpen());
        EXPECT_FALSE(QFile::exists(file + "-wal"));
        EXPECT_EQ(lbdata::testing::rawQuery(file, "SELECT count(*) FROM LBTr0Res")[0][0].toInt(),
                  rows);
        // Told once; no sample runs after.
        rig.deliver();
        EXPECT_EQ(rig.prompt.messages().size(), 1);
    }
}

TEST(SampleBoundary, AnExceptionIsShownOnceUntilASampleRunsClean) {
    EngineRig rig({0x90, 0xA0, 0xA8}, scripted());
    ScriptedEngine& engine = scriptedOf(rig);
    engine.DipState = 2;
    engine.throwText = "Disk full";
    rig.samples(3);
    EXPECT_EQ(rig.prompt.messages(), QStringList{"Disk full"});
    engine.throwText = "Other trouble";
    rig.sample();
    engine.throwText.clear();
    rig.sample();
    engine.throwText = "Disk full";
    rig.samples(2);
    EXPECT_EQ(rig.prompt.messages(), (QStringList{"Disk full", "Other trouble", "Disk full"}));
}

TEST(SampleBoundary, ADataMessageDispatchedInsideASampleIsSkipped) {
    EngineRig rig(kTwoTroughs, scripted());
    postMessage(rig.engine.get(), devlink::WM_DEVDATA, 0, 0);
    rig.sample();
    EXPECT_EQ(scriptedOf(rig).samples, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(scriptedOf(rig).samples, 1);
}

// The port ends or the server dies just after a sample began: the data thread's last message
// comes inside that sample, late, after its device calls. It is handled once the sample has
// ended, never skipped: no other message follows it.
TEST(SampleBoundary, TheDataThreadsLastMessageInsideASampleEndsTheRunOnceThatSampleEnds) {
    for (const test::LinkEnd& end : test::kLinkEnds) {
        SCOPED_TRACE(end.what);
        EngineRig rig({0x90, 0xA0, 0xA8}, scripted());
        ScriptedEngine& engine = scriptedOf(rig);
        holdAtTarget(rig, 0);
        const QString file = rig.dm->experimentFileName();
        const int rows = rig.rows("SELECT count(*) FROM LBTr0Res")[0][0].toInt();
        // The dipping step comes after the troughs' device calls, before the sample's last
        // processing of messages.
        engine.DipState = 2;
        int posted = 0;
        engine.atDipStep = [&] {
            if (posted++ == 0)
                test::postLinkEnd(engine, end, [&] { rig.killServer(); });
        };
        int runningAtBox = -1;
        rig.prompt.onMessage([&](const ScriptedPrompt::Shown&) { runningAtBox = engine.running; });

        rig.sample();
        ASSERT_EQ(posted, 1);
        EXPECT_EQ(rig.prompt.messages(), QStringList{end.told});
        EXPECT_EQ(runningAtBox, 0);
        EXPECT_TRUE(engine.linkLost());
        EXPECT_FALSE(engine.ExpRunning);
        EXPECT_FALSE(engine.Tr0.Running);
        EXPECT_EQ(engine.Tr0.State, 0);
        EXPECT_FALSE(rig.dm->dbLBData.isOpen());
        EXPECT_EQ(lbdata::testing::rawQuery(file, "SELECT count(*) FROM LBTr0Res")[0][0].toInt(),
                  rows);
        QCoreApplication::processEvents();
        EXPECT_EQ(rig.prompt.messages().size(), 1);
        // The six to the target and the one the message came inside; none after.
        EXPECT_EQ(engine.samples, 7);
    }
}

// The barrier hits a safety switch and the link ends while its question is open: the box's own
// loop handles the loss. The loss is told once, the rows stay and the file is closed whole; the
// answer "No", given after, and the rest of the sample change nothing of the ended experiment.
TEST(SampleBoundary, ALinkThatEndsWhileTheSafetyStopsQuestionIsOpenIsToldOnceAndKeepsTheRows) {
    const QString question = kSafety + "\nDo you want to keep the data ?";
    for (const test::LinkEnd& end : test::kLinkEnds) {
        SCOPED_TRACE(end.what);
        EngineRig rig;
        holdAtTarget(rig, 0);
        const QString file = rig.dm->experimentFileName();
        rig.endLinkWhileShowing("ERROR [Barrier1]", end, {PromptButton::No});
        rig.setBarrier(kBarrier0, 0, 0, kCompressionEndSwitch);
        rig.sample();
        EXPECT_EQ(rig.prompt.messages(), (QStringList{question, end.told}));
        rig.expectEndedByLostLink(file);
        rig.deliver();
        EXPECT_EQ(rig.prompt.messages().size(), 2);
    }
}

// The graphs' redraws are timers: the sample lets posted work run, but draws nothing.
TEST(SampleBoundary, PostedWorkRunsInsideASampleButTimersWaitForTheMainLoop) {
    EngineRig rig;
    int posted = 0;
    int timed = 0;
    QObject context;
    QMetaObject::invokeMethod(
        &context, [&] { ++posted; }, Qt::QueuedConnection);
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++timed; });
    timer.start(0);
    rig.sample();
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(timed, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(timed, 1);
}

TEST(SampleBoundary, SamplesInsideABoxRunInFullSoTheOtherTroughKeepsRecording) {
    EngineRig rig(kTwoTroughs, scripted());
    EngineRig::setRow(rig.dm->TblDev, {{"SampleInterval", 0}});
    holdAtTarget(rig, 1);
    rig.setBarrier(kBarrier0, 0, 0, kCompressionEndSwitch);
    rig.setPar(0, {{"TargetType", 3}, {"TargetFwd", 0.0}, {"RecType", 3}});
    int rowsInBox = -1;
    rig.prompt.onMessage([&](const ScriptedPrompt::Shown&) {
        const auto before = rig.rows("SELECT count(*) FROM LBTr1Res")[0][0].toInt();
        // The box's own event loop, one level deeper than the sample's.
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&] {
            rig.clock().advanceMs(250);
            rig.deliver();
            loop.quit();
        });
        loop.exec();
        rowsInBox = rig.rows("SELECT count(*) FROM LBTr1Res")[0][0].toInt() - before;
    });
    rig.go(0, kGoHold);
    rig.samples(5);
    ASSERT_EQ(rig.prompt.messages(), QStringList{kSafety});
    EXPECT_EQ(rowsInBox, 1);
}

// Each trough's own, while the other trough holds its target: its barrier held before the
// question, its caption, its part ended with its windows closed and Rec Off down; the manual
// box stays held for the other trough.
TEST(SafetyStop, TheBarrierIsHeldBeforeTheQuestionAndThePartEnds) {
    for (int trough : {0, 1}) {
        SCOPED_TRACE(trough);
        EngineRig rig;
        holdAtTarget(rig, 1 - trough);
        holdAtTarget(rig, trough, 3);
        const int address = 0xA0 + trough;
        int holdsAtBox = -1;
        rig.prompt.onMessage([&](const ScriptedPrompt::Shown&) {
            holdsAtBox = rig.countCommands(devlink::rkDevice, devlink::rcHold, address);
        });
        const int holdsBefore = rig.countCommands(devlink::rkDevice, devlink::rcHold, address);
        rig.views().barrierWindow[trough].recOn = true;
        rig.setBarrier(trough == 0 ? kBarrier0 : kBarrier1, 0, 0, kCompressionEndSwitch);
        rig.sample();
        ASSERT_EQ(rig.prompt.shown().size(), 1u);
        EXPECT_EQ(rig.prompt.shown()[0].caption,
                  trough == 0 ? "ERROR [Barrier1]" : "ERROR [Barrier2]");
        EXPECT_EQ(rig.prompt.shown()[0].text, kSafety);
        EXPECT_EQ(holdsAtBox, holdsBefore + 1);
        EXPECT_FALSE(rig.engine->trough(trough).Running);
        EXPECT_EQ(rig.engine->trough(trough).State, 0);
        const StandInBarrierWindow& window = rig.views().barrierWindow[trough];
        EXPECT_EQ(window.closes, 1);
        EXPECT_FALSE(window.recOn);
        EXPECT_EQ(window.pauseReleases, 1);
        EXPECT_EQ(rig.views().barrierWindow[1 - trough].closes, 0);
        EXPECT_TRUE(rig.engine->trough(1 - trough).Running);
        EXPECT_EQ(rig.countCommands(devlink::rkDevice, devlink::rcResume, kManualBox), 0);
    }
}

TEST(SafetyStop, AHitWhileDippingRunsDoesNotStopTheTrough) {
    EngineRig rig;
    holdAtTarget(rig, 0);
    rig.engine->SetDipRunning(true);
    rig.setBarrier(kBarrier0, 0, 0, kExpansionEndSwitch);
    rig.samples(2);
    EXPECT_TRUE(rig.prompt.shown().empty());
    EXPECT_EQ(rig.engine->Tr0.State, 14);
}

TEST(SafetyStop, KeepingTheDataKeepsEveryRow) {
    EngineRig rig;
    holdAtTarget(rig, 0);
    const int rows = rig.rows("SELECT count(*) FROM LBTr0Res")[0][0].toInt();
    rig.prompt.answer(PromptButton::Yes);
    rig.setBarrier(kBarrier0, 0, 0, kCompressionEndSwitch);
    rig.sample();
    ASSERT_EQ(rig.prompt.shown().size(), 1u);
    EXPECT_EQ(rig.prompt.shown()[0].text, kSafety + "\nDo you want to keep the data ?");
    EXPECT_EQ(rig.prompt.shown()[0].caption, "ERROR [Barrier1]");
    EXPECT_GE(rig.rows("SELECT count(*) FROM LBTr0Res")[0][0].toInt(), rows);
    EXPECT_FALSE(rig.engine->Tr0.Running);
}

TEST(SafetyStop, NoWhileTheOtherTroughRunsDeletesOnlyThisTroughsRows) {
    EngineRig rig;
    holdAtTarget(rig, 1);
    holdAtTarget(rig, 0);
    rig.prompt.answer(PromptButton::No);
    rig.setBarrier(kBarrier0, 0, 0, kCompressionEndSwitch);
    rig.sample();
    EXPECT_EQ(captions(rig.prompt), QStringList{"ERROR [Barrier1]"});
    EXPECT_EQ(rig.rows("SELECT count(*) FROM LBTr0Res")[0][0].toInt(), 0);
    EXPECT_GT(rig.rows("SELECT count(*) FROM LBTr1Res")[0][0].toInt(), 0);
    EXPECT_TRUE(rig.engine->Tr1.Running);
    // Trough 2 still runs: the manual box stays held.
    EXPECT_EQ(rig.countCommands(devlink::rkDevice, devlink::rcResume, kManualBox), 0);
    rig.sample();
    EXPECT_GT(rig.engine->Tr1.RowCount, 1);
}

TEST(SafetyStop, NoWithTheOtherTroughIdleDeletesTheExperimentAfterAskingAgain) {
    EngineRig rig;
    holdAtTarget(rig, 0);
    rig.prompt.answer(PromptButton::No);
    rig.prompt.answer(PromptButton::Yes);
    rig.setBarrier(kBarrier0, 0, 0, kCompressionEndSwitch);
    rig.sample();
    EXPECT_EQ(captions(rig.prompt), (QStringList{"ERROR [Barrier1]", "CONFIRM !"}));
    EXPECT_FALSE(QFile::exists(rig.dm->experimentFileName()));
}

TEST(SafetyStop, ADatabaseErrorWhileDeletingIsShown) {
    EngineRig rig;
    holdAtTarget(rig, 0);
    rig.engine->recordOff(0);
    rig.dm->dbLBData.close();
    rig.prompt.answer(PromptButton::No);
    rig.setBarrier(kBarrier0, 0, 0, kCompressionEndSwitch);
    rig.sample();
    EXPECT_EQ(captions(rig.prompt), (QStringList{"ERROR [Barrier1]", "ERROR"}));
    EXPECT_FALSE(rig.engine->Tr0.Running);
}

TEST(ExperimentFile, AFailedCreationEndsTheRunningPartsWithOneBoxAndNoRetry) {
    EngineRig rig;
    QDir(lbdata::testing::programRoot() + "MeasuredData").removeRecursively();
    rig.setPar(0, {{"TargetType", 3}, {"TargetFwd", 50.0}});
    rig.go(0);
    rig.samples(6);
    EXPECT_EQ(captions(rig.prompt), QStringList{"ERROR"});
    EXPECT_FALSE(rig.engine->Tr0.Running);
    EXPECT_FALSE(rig.engine->FileCreated);
    EXPECT_EQ(rig.countCommands(devlink::rkController, devlink::rcInstallRegulator, 0xA0), 0);
    EXPECT_FALSE(QFile::exists(rig.dm->experimentFileName()));
}

TEST(ExperimentFile, AFailedParameterCopyEndsEveryRunningPart) {
    EngineRig rig;
    holdAtTarget(rig, 0);
    rig.dm->TblTr1Par.close();
    rig.dm->dbMemory.dropTable("LBTr1Par");
    rig.go(1);
    rig.samples(2);
    EXPECT_EQ(captions(rig.prompt), QStringList{"ERROR"});
    EXPECT_FALSE(rig.engine->Tr0.Running);
    EXPECT_FALSE(rig.engine->Tr1.Running);
    rig.samples(3);
    EXPECT_EQ(rig.prompt.shown().size(), 1u);
}

TEST(PressureTarget, WithoutABalanceOrAWettedLengthNothingIsInstalled) {
    struct Case {
        const char* name;
        std::vector<int> chain;
        int trough;
        double wettedLength;
        const char* caption;
    };
    const Case cases[] = {
        {"no balance", {0xA0}, 0, 39.24, "ERROR [Barrier1]"},
        {"length 0", kTwoTroughs, 0, 0, "ERROR [Barrier1]"},
        {"negative length", kTwoTroughs, 0, -1, "ERROR [Barrier1]"},
        {"trough 2", kTwoTroughs, 1, 0, "ERROR [Barrier2]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineRig rig(c.chain);
        EngineRig::setRow(
            rig.dm->TblExp,
            {{c.trough == 0 ? "Bal0Wetted_length" : "Bal1Wetted_length", c.wettedLength}});
        rig.go(c.trough);
        rig.samples(4);
        EXPECT_EQ(captions(rig.prompt), QStringList{c.caption});
        EXPECT_EQ(
            rig.countCommands(devlink::rkController, devlink::rcInstallRegulator, 0xA0 + c.trough),
            0);
        EXPECT_FALSE(rig.engine->trough(c.trough).Running);
    }
}

TEST(AbsentDevices, RequestsToTroughsWithoutBarriersAreLeftAlone) {
    EngineRig rig({0x90, 0xA8});
    for (int trough : {0, 1}) {
        rig.engine->trough(trough).GoKind = kGoManual;
        rig.engine->trough(trough).Request = kRequestForward;
    }
    rig.sample();
    EXPECT_EQ(rig.engine->Tr0.State, kRequestForward);
    EXPECT_EQ(rig.engine->Tr1.State, kRequestForward);
    EXPECT_TRUE(rig.commands().empty());
    EXPECT_TRUE(rig.prompt.shown().empty());
}

TEST(BamLift, AnUnreadableStatusIsNoEndSwitch) {
    struct Case {
        int status;
        int direction;
        int stops;
        int moves;
    };
    const Case cases[] = {
        {-1, 1, 0, 0},
        {-1, -1, 0, 0},
        {2, 1, 1, 0},  // the switch ahead stops it
        {2, -1, 0, 1}, // standing on the switch behind, the move is sent again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status * 10 + c.direction);
        EngineRig rig({0x90, 0xA0, 0xAA});
        rig.engine->BamLift = rig.engine->Dipper0;
        rig.engine->Dipper0 = nullptr;
        rig.views().bamWindow.stop = false;
        rig.views().bamWindow.speed = 0.001;
        rig.engine->BamLiftDirection = c.direction;
        rig.server.setReading(2, c.status, 0.0125, 0);
        rig.samples(2);
        EXPECT_EQ(rig.views().bamWindow.stops, c.stops);
        int moves = 0;
        for (const test::ReceivedRequest& r : rig.commands())
            moves += r.word(12) == 0xAA && r.word(20) == '5';
        EXPECT_EQ(moves, c.moves);
        EXPECT_EQ(rig.views().bamWindow.liftPosition, "12.50");
    }
}
