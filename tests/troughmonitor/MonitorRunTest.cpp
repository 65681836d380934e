// The run as the run window drives it: Go and Stop with their questions, what each answer keeps
// of the experiment file and its index row, a run resumed after "continue", and a run whose link
// is lost.

#include "devlink/Messages.h"
#include "platform/events/MessageEvent.h"
#include "tests/troughmonitor/MonitorRig.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

using namespace qdx;
using namespace qdx::tmengine;
using namespace qdx::tmengine::testing;

namespace {

// Go, the sample that makes the file, then samples that record a row each.
void recordRows(MonitorRig& rig, int samples) {
    rig.setSampleInterval(0);
    rig.engine->SBGoClick();
    rig.sample();
    rig.samples(samples);
}

// The rows of LBTr0Res, 0 before the table exists.
int rowCount(const MonitorRig& rig) {
    if (rig.rows("SELECT count(*) FROM sqlite_master WHERE name = 'LBTr0Res'")[0][0].toInt() == 0)
        return 0;
    return rig.rows("SELECT count(*) FROM LBTr0Res")[0][0].toInt();
}

void expectRunEnded(MonitorRig& rig) {
    EXPECT_EQ(rig.engine->Tr0State, kRunIdle);
    EXPECT_FALSE(rig.engine->ExpRunning);
    EXPECT_EQ(rig.views().runWindow.closes, 1);
    EXPECT_FALSE(rig.views().runWindow.goStopEnabled);
    EXPECT_FALSE(rig.dm->dbLBData.isOpen());
}

// A graph that runs a step of the test's as each point comes.
class SteppedGraph : public lbengine::StandInGraph {
public:
    std::function<void()> atPoint;

    void AddPoint(const db::Record& row) override {
        StandInGraph::AddPoint(row);
        if (atPoint)
            atPoint();
    }
};

} // namespace

TEST(MonitorRun, GoWhileRunningAndStopWhileIdleDoNothing) {
    MonitorRig rig;
    rig.engine->SBStopClick();
    EXPECT_TRUE(rig.prompt.shown().empty());
    EXPECT_EQ(rig.engine->Tr0Request, 0);

    rig.views().graph.points = 7; // an earlier experiment's
    recordRows(rig, 2);
    ASSERT_EQ(rig.views().graph.points, 2) << "the first Go empties the graph";
    const double start = rig.engine->Tr0StartTime;
    const int points = rig.views().graph.points;
    rig.engine->SBGoClick();
    EXPECT_EQ(rig.engine->Tr0Request, 0);
    EXPECT_EQ(rig.engine->Tr0StartTime, start);
    EXPECT_EQ(rig.views().graph.points, points);
}

TEST(MonitorRun, TheRunRecordsAnExperimentOfTheMonitorIntoItsOwnFile) {
    MonitorRig rig;
    recordRows(rig, 4);
    const auto tables =
        rig.rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables[0][0].toString(), "LBExp");
    EXPECT_EQ(tables[1][0].toString(), "LBTr0Res");
    const auto index = rig.indexRows();
    ASSERT_EQ(index.size(), 1u);
    EXPECT_EQ(index[0][0].toLongLong(), kExpId);
    EXPECT_EQ(index[0][1].toInt(), -1);
    EXPECT_EQ(index[0][2].toString(), rig.dm->experimentFileName());
    // The index row whole: each field the experiment's own, none of a second substance or a
    // substrate.
    const auto row = lbdata::testing::rawQuery(
        lbdata::testing::commonDataPath() + "LBExpBrowse.abs",
        "SELECT Exp_ID, User, Name, ExpDate, Program_ID, Subphase, Addition, Substance1, "
        "Substance2 IS NULL, Substrate IS NULL, FileName FROM LBExpBrw");
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0], (QVariantList{kExpId, "anna", "Monitor", 45352.4, -1, "Water", "NaCl", "DPPC",
                                    1, 1, rig.dm->experimentFileName()}));
}

struct StopCase {
    const char* name;
    std::vector<PromptButton> answers; // keep the data?, then the deletion's confirmation
    bool fileKept;
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

class MonitorStopWithRows : public ::testing::TestWithParam<StopCase> {};

TEST_P(MonitorStopWithRows, KeepsOrDeletesTheFileAndItsIndexRow) {
    MonitorRig rig;
    recordRows(rig, 3);
    for (const PromptButton answer : GetParam().answers)
        rig.prompt.answer(answer);
    rig.engine->SBStopClick();
    EXPECT_FALSE(rig.engine->Tr0RecOn);
    ASSERT_EQ(rig.prompt.shown().size(), GetParam().answers.size());
    EXPECT_EQ(rig.prompt.shown()[0].caption, "Experiment terminated by User !");
    EXPECT_EQ(rig.prompt.shown()[0].text, "Do you want to keep the data ?");
    rig.sample();
    expectRunEnded(rig);
    const QString file = rig.dm->experimentFileName();
    EXPECT_EQ(QFile::exists(file), GetParam().fileKept);
    EXPECT_EQ(rig.indexRows().size(), GetParam().fileKept ? 1u : 0u);
    if (GetParam().fileKept) {
        EXPECT_EQ(rowCount(rig), 3);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, MonitorStopWithRows,
    ::testing::Values(StopCase{"Keep", {PromptButton::Yes}, true},
                      StopCase{"DeleteConfirmed", {PromptButton::No, PromptButton::Yes}, false},
                      StopCase{"DeleteDeclined", {PromptButton::No, PromptButton::No}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MonitorRun, ADeclinedDeletionClosesTheFileAtOnce) {
    MonitorRig rig;
    recordRows(rig, 2);
    rig.prompt.answer(PromptButton::No);
    rig.prompt.answer(PromptButton::No);
    rig.engine->SBStopClick();
    EXPECT_FALSE(rig.dm->dbLBData.isOpen());
    EXPECT_EQ(rig.engine->Tr0Request, kRunStop);
}

TEST(MonitorRun, StopBeforeTheFirstRowAnsweredNoEndsTheRunInOneSample) {
    MonitorRig rig;
    rig.engine->SBGoClick();
    rig.sample();
    rig.prompt.answer(PromptButton::No);
    rig.engine->SBStopClick();
    ASSERT_EQ(rig.prompt.shown().size(), 1u);
    EXPECT_EQ(rig.prompt.shown()[0].caption, "Nothing recorded yet!");
    EXPECT_EQ(rig.prompt.shown()[0].text, "Do you want to continue ?");
    rig.sample();
    expectRunEnded(rig);
}

// "Continue" pauses: nothing records until Go, which resumes in the experiment's file.
TEST(MonitorRun, StopBeforeTheFirstRowAnsweredYesPausesUntilTheNextGo) {
    MonitorRig rig;
    rig.engine->SBGoClick();
    rig.sample();
    rig.prompt.answer(PromptButton::Yes);
    rig.engine->SBStopClick();
    EXPECT_FALSE(rig.engine->ExpRunning);
    EXPECT_EQ(rig.engine->Tr0State, kRunIdle);
    rig.samples(4);
    EXPECT_EQ(rowCount(rig), 0);
    EXPECT_EQ(rig.views().graph.points, 0);
    EXPECT_EQ(rig.views().runWindow.closes, 0);

    rig.engine->SBGoClick();
    rig.samples(2);
    const auto rows = rig.rows("SELECT Record_no FROM LBTr0Res ORDER BY rowid");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].toInt(), 1);
    EXPECT_EQ(rig.indexRows().size(), 1u);
}

// Rec On survives the set-up's Start: the next experiment's Go keeps the graph, and its time
// origin is set when its file is made.
TEST(MonitorRun, TheNextExperimentAfterAnEmptyRunStartsItsTimeWithItsFile) {
    MonitorRig rig;
    rig.engine->SBGoClick();
    rig.sample();
    rig.prompt.answer(PromptButton::No);
    rig.engine->SBStopClick();
    rig.sample();
    ASSERT_EQ(rig.engine->Tr0State, kRunIdle);

    MonitorRig::setRow(rig.dm->TblExp, {{"Exp_ID", kExpId + 2}});
    rig.dm->MakeExperimentFileName();
    rig.engine->resetProgress();
    EXPECT_TRUE(rig.engine->Tr0RecOn);
    rig.clock().advanceMs(5000);
    rig.engine->SBGoClick();
    rig.samples(2);
    const auto rows = rig.rows("SELECT Record_no, Time, Exp_ID FROM LBTr0Res");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].toInt(), 1);
    EXPECT_NEAR(rows[0][1].toDouble(), 0.25, 1e-5);
    EXPECT_EQ(rows[0][2].toLongLong(), kExpId + 2);
}

// Samples go on while "Nothing recorded yet!" is open, as in the box's own loop: the first
// makes the file and the next would record, yet none is posted, and No ends the run without a
// row (so no "keep the data" question was owed).
TEST(MonitorRun, NoRowIsPostedWhileTheNothingRecordedQuestionIsOpen) {
    MonitorRig rig;
    rig.setSampleInterval(0);
    rig.engine->SBGoClick();
    int nested = 0;
    rig.prompt.onMessage([&](const ScriptedPrompt::Shown&) {
        QEventLoop loop;
        QMetaObject::invokeMethod(
            &loop,
            [&] {
                for (; nested < 4; ++nested)
                    rig.sample();
                loop.quit();
            },
            Qt::QueuedConnection);
        loop.exec();
    });
    rig.prompt.answer(PromptButton::No);
    rig.engine->SBStopClick();
    EXPECT_EQ(nested, 4);
    ASSERT_EQ(rig.prompt.shown().size(), 1u);
    EXPECT_EQ(rig.prompt.shown()[0].caption, "Nothing recorded yet!");
    EXPECT_TRUE(rig.engine->Tr0ResCreated);
    EXPECT_EQ(rig.views().graph.points, 3) << "the samples went on";
    EXPECT_EQ(rowCount(rig), 0);
    rig.sample();
    expectRunEnded(rig);
    EXPECT_EQ(rowCount(rig), 0);
    EXPECT_TRUE(QFile::exists(rig.dm->experimentFileName()));
}

TEST(MonitorRun, AStopQuestionLetsSamplesGoOnWithoutPostingRows) {
    MonitorRig rig;
    recordRows(rig, 2);
    int nested = 0;
    rig.prompt.onMessage([&](const ScriptedPrompt::Shown&) {
        rig.clock().advanceMs(250);
        QEventLoop loop; // the box's own loop
        QMetaObject::invokeMethod(
            &loop,
            [&] {
                MessageEvent message(devlink::WM_DEVDATA, 0, 0);
                QCoreApplication::sendEvent(rig.engine.get(), &message);
                ++nested;
                loop.quit();
            },
            Qt::QueuedConnection);
        loop.exec();
    });
    rig.prompt.answer(PromptButton::Yes);
    const int points = rig.views().graph.points;
    rig.engine->SBStopClick();
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(rig.views().graph.points, points + 1);
    EXPECT_EQ(rowCount(rig), 2);
}

// A row carries the Exp_ID of the file it is written into, whatever LBExp's edit holds.
TEST(MonitorRun, RowsCarryTheExpIdOfTheirFileWhileLBExpIsEdited) {
    MonitorRig rig;
    recordRows(rig, 2);
    db::Table& exp = rig.dm->TblExp;
    exp.edit();
    exp.setValue("Exp_ID", kExpId + 7);
    rig.samples(3);
    exp.cancel();
    const auto ids = rig.rows("SELECT DISTINCT Exp_ID FROM LBTr0Res");
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0][0].toLongLong(), kExpId);
    EXPECT_EQ(rowCount(rig), 5);
}

// The port ends or the server dies just after a sample began: the data thread's last message
// comes inside that sample, after its row. It is handled once the sample has ended, never
// skipped: no other message follows it.
TEST(MonitorRun, TheDataThreadsLastMessageInsideASampleEndsTheRunOnceThatSampleEnds) {
    for (const test::LinkEnd& end : test::kLinkEnds) {
        SCOPED_TRACE(end.what);
        MonitorRig rig({0x90, 0x91, 0xAA});
        rig.engine->BamLift = rig.engine->Dipper0;
        rig.engine->Dipper0 = nullptr;
        rig.engine->BamLiftDirection = 1;
        recordRows(rig, 2);
        ASSERT_EQ(rowCount(rig), 2);
        SteppedGraph graph;
        rig.engine->views().graph = &graph;
        int posted = 0;
        graph.atPoint = [&] {
            if (posted++ == 0)
                test::postLinkEnd(*rig.engine, end, [&] { rig.killServer(); });
        };

        rig.sample();
        ASSERT_EQ(posted, 1);
        EXPECT_EQ(rig.prompt.messages(), QStringList{end.told});
        EXPECT_TRUE(rig.engine->linkLost());
        expectRunEnded(rig);
        // The sample's own row is kept with the others.
        EXPECT_EQ(rowCount(rig), 3);
        // The elevator is held where the link still lets it.
        EXPECT_EQ(rig.engine->BamLiftDirection, 0);
        if (!end.serverDies) {
            int holds = 0;
            for (const test::ReceivedRequest& r : rig.commands())
                holds += r.word(0) == devlink::rkDevice && r.word(4) == devlink::rcHold &&
                         r.word(8) == 0xAA;
            EXPECT_EQ(holds, 1);
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(rig.prompt.messages().size(), 1);
        EXPECT_EQ(graph.points, 1);
    }
}

// Stop is clicked while a sample runs, and the link ends while its question is open: the box's
// own loop handles the loss. The loss is told once, the rows stay and the file is closed whole;
// the answer, given after (delete, confirmed), changes nothing of the ended run.
TEST(MonitorRun, ALinkThatEndsWhileTheStopQuestionOfASampleIsOpenIsToldOnceAndKeepsTheRows) {
    for (const test::LinkEnd& end : test::kLinkEnds) {
        SCOPED_TRACE(end.what);
        MonitorRig rig;
        recordRows(rig, 2);
        const QString file = rig.dm->experimentFileName();
        bool lostInBox = false;
        test::endLinkWhileShowing(
            rig.prompt, *rig.engine, "Experiment terminated by User !", end,
            [&] { rig.killServer(); }, {PromptButton::No, PromptButton::Yes}, lostInBox);
        // The click, handled by the sample's own processing of messages.
        QMetaObject::invokeMethod(
            rig.engine.get(), [&] { rig.engine->SBStopClick(); }, Qt::QueuedConnection);
        rig.sample();
        EXPECT_TRUE(lostInBox);
        EXPECT_EQ(rig.prompt.messages(), (QStringList{"Do you want to keep the data ?", end.told}));
        EXPECT_TRUE(rig.engine->linkLost());
        expectRunEnded(rig);
        ASSERT_TRUE(QFile::exists(file));
        EXPECT_FALSE(QFile::exists(file + "-wal"));
        EXPECT_EQ(rowCount(rig), 2);
        EXPECT_EQ(rig.indexRows().size(), 1u);
        rig.deliver();
        EXPECT_EQ(rig.prompt.messages().size(), 2);
    }
}
