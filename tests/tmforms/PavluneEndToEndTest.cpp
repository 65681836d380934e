// The trough monitor end to end: its windows in this process on the real device server, which
// drives the simulated instrument with a film spread on trough 1.

#include "devserver/ui/ProgramCatalog.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "tests/lbdata/LBTestSupport.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/PumpEvents.h"
#include "tests/support/ServerCleanup.h"
#include "tests/support/SimulatorProcess.h"
#include "tests/support/TestEnvironment.h"
#include "troughmonitor/engine/TExpDevModule.h"
#include "troughmonitor/forms/TroughMonitorWindows.h"

#include <QFile>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

using namespace qdx;
using namespace qdx::tmforms;
using test::pumpUntil;

namespace {

// The longest time each pumpUntil wait below is given.
constexpr auto kBound = std::chrono::seconds(60);

// Each test gets its own simulator mapped as COM port 1, the common data installed, and a
// ScriptedPrompt that records and answers message boxes; only startRun builds the windows.
class PavluneEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        simulator = std::make_unique<test::SimulatorProcess>();
        // An ASSERT here ends the test before any window exists if the simulator cannot be mapped
        // as COM port 1.
        ASSERT_TRUE(test::useAsComPort1(*simulator));
        lbdata::testing::installCommonData();
    }
    // The windows are reset explicitly here, so they shut down while the server cleanup and the
    // simulator process are still alive.
    void TearDown() override { windows.reset(); }

    TForm1& form() { return *windows->Form1; }
    // Neither accessor checks: both are valid only after startRun has built the windows, and
    // module() only while the form still holds a device module, which closing the form clears.
    tmengine::TExpDevModule& module() { return *form().devModule(); }
    // The main window shown, a new experiment named and started in the set-up dialog, then Go
    // in the run window; the experiment's file.
    QString startRun(const char* name) {
        windows.emplace();
        EXPECT_TRUE(form().FormShow()) << prompt.messages().join("|").toStdString();
        lbdata::TDMExp& dm = *windows->DMExp;
        // The set-up dialog is modal, so its answer must be armed before the click that opens it;
        // the callback fills the experiment row and presses Start, and it stays armed for the rest
        // of startRun.
        const qdx::test::ModalAnswer fillIn(
            [&](QWidget&) {
                dm.TblExp.setValue("User", "anna");
                dm.TblExp.setValue("Trough_width", 75.0);
                dm.TblExp.setValue("Trough_area", 24300.0);
                dm.TblExp.setValue("Name", name);
                windows->FormExpSetup->findChild<QPushButton*>("BtStart")->click();
            },
            windows->FormExpSetup.get());
        form().findChild<QToolButton*>("SBNewIsotherm")->click();
        // Leaving the dialog with Start must have posted the experiment row.
        EXPECT_FALSE(dm.TblExp.isEditing()) << prompt.messages().join("|").toStdString();
        windows->FormBarrier0Ctrls->findChild<QToolButton*>("SBGo")->click();
        return dm.experimentFileName();
    }
    std::string barrierPosition() {
        // Asks the simulator for the state of a0; a reply without position_si gives "?", which can
        // still be compared.
        return test::replyField(simulator->control("state a0"), "position_si").value_or("?");
    }

    ScriptedPrompt prompt;
    std::unique_ptr<test::SimulatorProcess> simulator;
    test::ServerCleanup serverCleanup;
    std::optional<TroughMonitorWindows> windows;
};

} // namespace

TEST_F(PavluneEndToEnd, ARunOnASpreadFilmRecordsBothBalancesAndEveryProbe) {
    // The spread command must be acknowledged: rfind from 0 checks that the reply starts with
    // "ok".
    ASSERT_EQ(simulator->control("spread 0 60000000000000000").rfind("ok", 0), 0u);
    // Taken before the run, so that the end of the test can show the run left the barrier where it
    // was.
    const std::string barrierBefore = barrierPosition();
    const QString file = startRun("spread film");
    // startRun only uses EXPECT, so any of its failures stops the test here.
    ASSERT_FALSE(HasFailure());
    TFormBarrier0Ctrls& run = *windows->FormBarrier0Ctrls;
    const auto goAt = std::chrono::steady_clock::now();
    // Stopping needs both more than three rows and three seconds since Go.
    ASSERT_TRUE(pumpUntil(
        [&] {
            return module().Tr0RowCount > 3 &&
                   std::chrono::steady_clock::now() - goAt >= std::chrono::seconds(3);
        },
        kBound))
        << prompt.messages().join("|").toStdString();
    // The answer is queued before Stop, which raises the one box checked below.
    prompt.answer(PromptButton::Yes);
    run.findChild<QToolButton*>("SBStop")->click();
    ASSERT_TRUE(pumpUntil([&] { return module().Tr0State == 0 && !module().ExpRunning; }, kBound));
    ASSERT_EQ(prompt.shown().size(), 1u) << prompt.messages().join("|").toStdString();
    EXPECT_EQ(prompt.shown()[0].caption, "Experiment terminated by User !");
    EXPECT_FALSE(run.isVisible());
    EXPECT_FALSE(run.findChild<QToolButton*>("SBGo")->isEnabled());

    const auto tables = lbdata::testing::rawQuery(
        file, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    // Exactly the experiment table and the results table, in name order.
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables[0][0].toString(), "LBExp");
    EXPECT_EQ(tables[1][0].toString(), "LBTr0Res");
    EXPECT_EQ(lbdata::testing::rawQuery(file, "SELECT Program_ID FROM LBExp")[0][0].toInt(), -1);
    // The browse index in the common data folder gets one entry, pointing at this run's file with
    // the same Program_ID.
    const auto index =
        lbdata::testing::rawQuery(lbdata::testing::commonDataPath() + "LBExpBrowse.abs",
                                  "SELECT Program_ID, FileName FROM LBExpBrw");
    ASSERT_EQ(index.size(), 1u);
    EXPECT_EQ(index[0][0].toInt(), -1);
    EXPECT_EQ(index[0][1].toString(), file);

    const auto rows = lbdata::testing::rawQuery(
        file, "SELECT Status, Record_no, Time, Balance0, Balance1, Temperature, Ph, "
              "Surface_potential, Adda, Barrier, Barrier_spd FROM LBTr0Res ORDER BY Record_no");
    ASSERT_GE(rows.size(), 3u);
    double lastTime = -1;
    // Every row must have Status 1 and a Record_no counting 1, 2, 3 without gaps; fields 3 to 8
    // (both balances, temperature, pH, surface potential and Adda) must be recorded, and Barrier
    // and Barrier_spd must stay null.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        EXPECT_EQ(row[0].toInt(), 1);
        EXPECT_EQ(row[1].toInt(), int(i) + 1);
        for (int field = 3; field <= 8; ++field)
            EXPECT_FALSE(row[field].isNull()) << "row " << i << " field " << field;
        EXPECT_TRUE(row[9].isNull());
        EXPECT_TRUE(row[10].isNull());
        if (i > 0) {
            // The 1e-6 allows for rounding in the stored times.
            EXPECT_GE(row[2].toDouble() - lastTime, 0.1 - 1e-6);
            // The installation's own sample interval: a row a second.
            EXPECT_GE(row[2].toDouble() - lastTime, 1.0 - 1e-6);
        }
        lastTime = row[2].toDouble();
    }
    EXPECT_GT(-1e6 * rows.back()[3].toDouble() / 39.24, 1); // the film's pressure
    EXPECT_EQ(barrierPosition(), barrierBefore);

    form().show();
    // Closing after the run must succeed and release the form's device module.
    EXPECT_TRUE(form().close());
    EXPECT_EQ(form().devModule(), nullptr);
}

// The instrument's line goes in the middle of a run: one box naming the error, the run ended
// with its rows kept and its file closed whole, Go refused, the window free to close.
TEST_F(PavluneEndToEnd, ARunWhoseLineFailsEndsOnceWithItsRowsKeptAndItsFileClosed) {
    const QString file = startRun("line fails");
    ASSERT_FALSE(HasFailure());
    lbdata::TDMExp& dm = *windows->DMExp;
    TFormBarrier0Ctrls& run = *windows->FormBarrier0Ctrls;
    ASSERT_TRUE(pumpUntil([&] { return module().Tr0RowCount > 3; }, kBound))
        << prompt.messages().join("|").toStdString();

    // Stopping the simulator process cuts the instrument's line in the middle of the run.
    simulator->stop();
    ASSERT_TRUE(pumpUntil([&] { return module().linkLost(); }, kBound));
    EXPECT_EQ(prompt.messages(), QStringList{"Control thread has died unexpectly"});
    EXPECT_FALSE(module().ExpRunning);
    EXPECT_EQ(module().Tr0State, tmengine::kRunIdle);
    EXPECT_FALSE(run.isVisible());
    // The database is closed and no -wal file is left, so the file stands whole without its
    // write-ahead log.
    EXPECT_FALSE(dm.dbLBData.isOpen());
    EXPECT_FALSE(QFile::exists(file + "-wal"));
    const auto rows =
        lbdata::testing::rawQuery(file, "SELECT Record_no FROM LBTr0Res ORDER BY Record_no");
    EXPECT_EQ(int(rows.size()), module().Tr0RowCount - 1);
    // Go pressed after the loss is refused, and the run stays off.
    module().SBGoClick();
    EXPECT_FALSE(module().ExpRunning);

    form().show();
    EXPECT_TRUE(form().close());
    // Closing the window raises no further box.
    EXPECT_EQ(prompt.shown().size(), 1u) << prompt.messages().join("|").toStdString();
}

TEST(PavluneProgram, TheLauncherListsItAsAMeasurementProgram) {
    const QString folder = QString::fromStdString(test::programDir().string());
    bool found = false;
    // Every program found in the test program folder is scanned, and the one whose file ends in
    // /pavlune is checked; found fails the test if none matches.
    for (const serverui::RegisteredProgram& program : serverui::discoverPrograms({folder})) {
        if (!program.file.endsWith("/pavlune"))
            continue;
        found = true;
        EXPECT_EQ(program.title, "Diviziru Dazuvu Vudedaz");
        EXPECT_TRUE(program.measurement);
    }
    EXPECT_TRUE(found);
}
