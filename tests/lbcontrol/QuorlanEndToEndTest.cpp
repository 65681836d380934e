// The LB control program end to end: its windows in this process (or the quorlan program, or
// a recorder to kill) on the real device server, which drives the simulated instrument.

#include "devlink/ChannelNames.h"
#include "devlink/MessageQueue.h"
#include "devlink/Messages.h"
#include "devlink/RegistryValues.h"
#include "lbcontrol/data/TDMExp.h"
#include "lbcontrol/engine/TExpDevModule.h"
#include "lbcontrol/forms/LBControlWindows.h"
#include "lbcontrol/forms/TFormDipper0Ctrls.h"
#include "lbcontrol/forms/TFormEditSeq.h"
#include "lbcontrol/links/TFormLBComm.h"
#include "lbcontrol/links/TFormSender.h"
#include "platform/dbwidgets/DbEdit.h"
#include "platform/dbwidgets/DbLookupComboBox.h"
#include "platform/dbwidgets/DbMemo.h"
#include "platform/ipc/FileLock.h"
#include "platform/process/Process.h"
#include "platform/progstring/ProgramStringReader.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "platform/registry/Registry.h"
#include "tests/lbcontrol/IsothermRequests.h"
#include "tests/lbdata/KilledRecorder.h"
#include "tests/lbdata/LBTestSupport.h"
#include "tests/lblinks/PublishedValues.h"
#include "tests/lblinks/RemoteClient.h"
#include "tests/support/FakeBamService.h"
#include "tests/support/FakeSpmService.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/MosquittoBroker.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/PumpEvents.h"
#include "tests/support/ServerCleanup.h"
#include "tests/support/SimulatorProcess.h"
#include "tests/support/TestEnvironment.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSlider>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <QToolButton>
#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace qdx;
using namespace qdx::lbforms;
using lbengine::TExpDevModule;
using lblinks::testing::RemoteClient;

namespace {

using test::pumpUntil;

// The server holds this instance lock while it runs. Tests check it with FileLock::isHeld, and
// check the first client lock the same way to see whether the program's link to the server is
// still open.
constexpr const char* kServerLock = devlink::kServerInstanceLock;
constexpr char kPrimaryClientLock[] = "clntlive1.mtx";
// The default limit for each pumpUntil: a step that never comes fails after a minute instead of
// hanging the suite, and slower steps pass their own 60 to 180 s.
constexpr auto kBound = std::chrono::seconds(60);

// What the common database holds: the tests' users and standard trough, or the demo rows of
// the first installation the start script makes with qdxseed.
enum class CommonData { TestRows, FirstInstallation };

// The start script's first installation: qdxseed beside the tests' programs.
void seedAsTheStartScriptDoes() {
    // Output is forwarded to the test's own, and the seed must end normally with code 0 within 30
    // s. A failed ASSERT here returns only from this function, not from the test.
    QProcess seed;
    seed.setProcessChannelMode(QProcess::ForwardedChannels);
    seed.start(QString::fromStdString((test::programDir() / "qdxseed").string()), {});
    ASSERT_TRUE(seed.waitForFinished(30000));
    ASSERT_EQ(seed.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(seed.exitCode(), 0);
}

// The simulated instrument on COM1, the clients' port 1 and the server found beside the
// tests' programs; whatever server a test started is ended with it.
class QuorlanEndToEnd : public ::testing::Test {
protected:
    // Starts the simulator with the named chain and time scale, makes it COM port 1, writes 0 as
    // the remote-control port and fills the common database. The scale goes through
    // std::to_string, so 5 is passed as "5.000000".
    void startInstrument(const std::string& chain, double timeScale = 1,
                         CommonData common = CommonData::TestRows) {
        test::SimulatorOptions options;
        options.chain = chain;
        options.extraArguments = {"--time-scale", std::to_string(timeScale)};
        simulator = std::make_unique<test::SimulatorProcess>(options);
        ASSERT_TRUE(test::useAsComPort1(*simulator));
        // The remote control listens on a port the system chooses: cases run side by side.
        ASSERT_TRUE(Registry(RegistryHive::CurrentUser)
                        .writeDword(QString::fromLatin1(devlink::kOrvelKey),
                                    QStringLiteral("RemoteControlPort"), 0));
        if (common == CommonData::FirstInstallation)
            seedAsTheStartScriptDoes();
        else
            lbdata::testing::installCommonData();
    }
    // emplace destroys any windows from an earlier call before building new ones; FormShow's false
    // means the main form did not start, as the no-trough test expects.
    bool showMainWindow() {
        windows.emplace();
        return form().FormShow();
    }
    // The server the program under test attaches to instead of starting its own: that one
    // would outlive the program, out of this process's reach.
    void startServer() {
        // Waits until both the instance lock is held and the system channel's message queue opens,
        // so the windows shown afterwards find this server already running.
        server = std::make_unique<ChildProcess>(
            QString::fromStdString((test::programDir() / "hadrix").string()), QStringList{"-m"});
        ASSERT_EQ(server->error(), 0);
        ASSERT_TRUE(pumpUntil(
            [] {
                return ipc::FileLock::isHeld(kServerLock) &&
                       devlink::MessageQueue(devlink::kSystemChannel).IsOpen();
            },
            kBound));
    }
    // The windows are destroyed before the server is touched. A server still running 10 s after
    // terminate is killed, and the last wait gives it 5 s to end. The members then go in reverse
    // order of declaration: serverCleanup, server, simulator, prompt.
    void TearDown() override {
        windows.reset();
        if (server) {
            server->terminate();
            if (!server->waitForExit(10000))
                server->kill();
            server->waitForExit(5000);
        }
    }

    // Finds a child by type and object name; a missing one is recorded as a non-fatal failure
    // naming it, and null is returned.
    template <class T> T* child(QWidget& window, const char* name) {
        T* found = window.findChild<T*>(QLatin1String(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    // Typed as the operator types: the edit takes the text when it is left.
    void typeInto(QWidget& window, const char* edit, const QString& text) {
        // Focus and selection make the key clicks replace the whole text, and the Tab leaves the
        // edit so it takes the text; a DbEdit also gets assign() after the Tab.
        auto* field = child<QLineEdit>(window, edit);
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Tab);
        if (auto* db = qobject_cast<dbwidgets::DbEdit*>(field))
            db->assign();
    }
    // The memo is not left with a key: assign() is called right after the typing instead.
    void typeComments(QWidget& window, const QString& text) {
        auto* memo = child<dbwidgets::DbMemo>(window, "DBMComments");
        memo->setFocus();
        memo->selectAll();
        QTest::keyClicks(memo, text);
        memo->assign();
    }
    void click(QWidget& window, const char* button) {
        child<QAbstractButton>(window, button)->click();
    }
    // Actions are looked up among the main form's children by object name, so a missing one fails
    // as child reports it.
    QAction* action(const char* name) { return child<QAction>(form(), name); }

    // The BAM, the live-value publisher and, when asked, the sound-card meter switched on in
    // the instrument settings, the publisher's broker on its port.
    void switchOnLinks(int brokerPort, bool externalMeter) {
        // The broker port goes into the registry, then a data module and an experiment module of
        // its own post Bam, DataSocket and ExtSpm into the device row. startWithLinks calls this
        // before the windows exist.
        ASSERT_TRUE(Registry(RegistryHive::CurrentUser)
                        .writeDword(QString::fromLatin1(devlink::kOrvelKey),
                                    QStringLiteral("DataSocketPort"), brokerPort));
        // Both data objects end with this function; only the row setRow posted stays behind.
        lbdata::TLBDataModule common;
        lbdata::TDMExp settings(common);
        lbforms::testing::setRow(settings.TblDev,
                                 {{"Bam", true}, {"DataSocket", true}, {"ExtSpm", externalMeter}});
    }

    // Valid only after showMainWindow; module() also needs the form's device module, which is null
    // once the form has closed.
    TForm1& form() { return *windows->Form1; }
    TExpDevModule& module() { return *form().devModule(); }
    lbdata::TDMExp& dm() { return *windows->DMExp; }

    // Declared first, so it outlives every other member; tests read the boxes and messages it saw
    // and queue answers and files through it.
    ScriptedPrompt prompt;
    std::unique_ptr<test::SimulatorProcess> simulator;
    std::unique_ptr<ChildProcess> server;
    // Ends the server the windows started, before the simulator goes.
    test::ServerCleanup serverCleanup;
    // Kept in an optional so a test can close the program and build its windows again in the same
    // process, as the isotherm walkthrough does.
    std::optional<LBControlWindows> windows;
};

} // namespace

// No server is started by the test here, so the lock checked below shows that showing the window
// started one.
TEST_F(QuorlanEndToEnd, TheDefaultChainStartsTheServerAndShowsLiveReadings) {
    startInstrument("default");
    ASSERT_TRUE(showMainWindow());
    EXPECT_TRUE(prompt.shown().empty()) << prompt.messages().join("|").toStdString();
    EXPECT_TRUE(ipc::FileLock::isHeld(kServerLock));
    const lbengine::Capabilities& caps = form().capabilities();
    EXPECT_TRUE(caps.HasBarrier0 && caps.HasBarrier1 && caps.HasDipper && caps.HasAltHead);
    EXPECT_NEAR(caps.Barrier0MaxSpeed, 200, 20);
    EXPECT_TRUE(caps.HasBamLift);
    EXPECT_TRUE(caps.HasTempCtlA && caps.HasPh && caps.UseChainSpm && caps.HasAdda);
    auto* position = form().findChild<QLabel*>("LDBrr0");
    ASSERT_TRUE(pumpUntil([&] { return !position->text().isEmpty(); }, kBound));
    bool number = false;
    position->text().toDouble(&number);
    EXPECT_TRUE(number) << position->text().toStdString();
}

// The isotherm runs at five times simulated speed. Once the target is held a few more rows come,
// an end request finishes the experiment, and then the closed program, the rows in the file and
// the browse index are checked.
TEST_F(QuorlanEndToEnd, AnIsothermDrivenByRequestsHoldsItsTargetAndRecordsItsRows) {
    startInstrument("default", 5);
    ASSERT_TRUE(showMainWindow());
    ASSERT_TRUE(lbforms::testing::startIsotherm(*windows));
    // The target gets 120 s, twice kBound; on failure the message gives the state reached and
    // every message the prompt saw.
    ASSERT_TRUE(pumpUntil([&] { return module().Tr0.State == 14; }, std::chrono::seconds(120)))
        << "state " << module().Tr0.State << ", " << prompt.messages().join("|").toStdString();
    EXPECT_EQ(form().statusText(3), "Controlling...");
    EXPECT_GT(windows->FormIsoGraph->pointCount(), 1);
    // A few rows while the barrier keeps the target.
    const int rowsAtTarget = module().Tr0.RowCount + 3;
    ASSERT_TRUE(pumpUntil([&] { return module().Tr0.RowCount >= rowsAtTarget; }, kBound));

    const QString file = dm().experimentFileName();
    // The end is requested on the module itself, not through a window; the loop then waits until
    // the experiment is neither running nor ready.
    module().Tr0.Request = lbengine::kRequestEnd;
    ASSERT_TRUE(pumpUntil([&] { return !module().ExpRunning && !module().ExpReady; }, kBound));
    EXPECT_TRUE(prompt.shown().empty()) << prompt.messages().join("|").toStdString();
    form().show();
    EXPECT_TRUE(form().close()); // nothing runs: the close rules let it go
    EXPECT_EQ(form().devModule(), nullptr);
    // The client lock is free, so closing the form also closed the program's link to the server.
    EXPECT_FALSE(ipc::FileLock::isHeld(kPrimaryClientLock));

    const auto rows = lbdata::testing::rawQuery(
        file, "SELECT Status, Record_no, Balance0 FROM LBTr0Res ORDER BY Record_no");
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows.front()[0].toInt(), 1);
    EXPECT_EQ(rows.front()[1].toInt(), 1);
    EXPECT_EQ(rows.back()[0].toInt(), 2); // held at the target
    // Balance0 is converted as -1e6 * value / 39.24: a Balance0 of -0.000785 gives 785 / 39.24,
    // about 20.0, inside the tolerance of 1.
    const double lastPressure = -1e6 * rows.back()[2].toDouble() / 39.24;
    EXPECT_NEAR(lastPressure, 20, 1);
    // The browse index in the common data holds this single experiment, with this run's Exp_ID and
    // file name.
    const auto index =
        lbdata::testing::rawQuery(lbdata::testing::commonDataPath() + "LBExpBrowse.abs",
                                  "SELECT Exp_ID, FileName FROM LBExpBrw");
    ASSERT_EQ(index.size(), 1u);
    EXPECT_EQ(index[0][0].toLongLong(), dm().TblExp.value("Exp_ID").toLongLong());
    EXPECT_EQ(index[0][1].toString(), file);
}

// A chain without a trough makes FormShow fail with a single warning box; startFailed is then set
// and the client lock is free.
TEST_F(QuorlanEndToEnd, AnInstrumentWithoutATroughEndsTheProgram) {
    startInstrument("no-trough");
    EXPECT_FALSE(showMainWindow());
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].caption, "Warning !");
    EXPECT_EQ(prompt.shown()[0].text,
              "All necessary devices cannot be found. \nApplication will be terminated!");
    EXPECT_TRUE(form().startFailed());
    EXPECT_FALSE(ipc::FileLock::isHeld(kPrimaryClientLock)); // the link is closed
}

// The test starts the server itself here so it can kill it; the program must show one box and
// still close.
TEST_F(QuorlanEndToEnd, AKilledServerIsToldOnceAndTheWindowStillCloses) {
    startInstrument("default");
    startServer();
    ASSERT_TRUE(showMainWindow());
    form().show();
    auto* position = form().findChild<QLabel*>("LDBrr0");
    ASSERT_TRUE(pumpUntil([&] { return !position->text().isEmpty(); }, kBound));
    ASSERT_TRUE(server->kill());
    ASSERT_TRUE(pumpUntil([&] { return !prompt.shown().empty(); }, kBound));
    form().close();
    EXPECT_FALSE(form().isVisible());
    EXPECT_EQ(form().devModule(), nullptr);
    // Comparing the whole list shows that exactly one box was shown, and with this text.
    EXPECT_EQ(prompt.messages(), QStringList{"Can't continue. Device server has died"});
}

// The instrument's line goes in the middle of an isotherm: the server ends the port, and the
// program ends the run as at a server's death: one box naming the error, the rows kept, the
// file closed whole, the window free to close.
TEST_F(QuorlanEndToEnd, AnIsothermWhoseLineFailsEndsOnceWithItsRowsKeptAndItsFileClosed) {
    startInstrument("default", 5);
    ASSERT_TRUE(showMainWindow());
    ASSERT_TRUE(lbforms::testing::startIsotherm(*windows));
    ASSERT_TRUE(pumpUntil([&] { return module().Tr0.RowCount > 3; }, kBound))
        << prompt.messages().join("|").toStdString();
    const QString file = dm().experimentFileName();

    // Stopping the simulator takes the line away from the server while it records; the program
    // reports it through linkLost.
    simulator->stop();
    ASSERT_TRUE(pumpUntil([&] { return module().linkLost(); }, kBound));
    // Only one message, although the run was recording when the line went.
    EXPECT_EQ(prompt.messages(), QStringList{"Control thread has died unexpectly"});
    EXPECT_FALSE(module().ExpRunning);
    EXPECT_FALSE(module().Tr0.Running);
    EXPECT_EQ(form().statusText(1), "Select a new Experiment");
    EXPECT_FALSE(dm().dbLBData.isOpen());
    // No -wal file remains beside the experiment file, so the database was closed with its
    // write-ahead log folded in.
    EXPECT_FALSE(QFile::exists(file + "-wal"));
    const auto rows =
        lbdata::testing::rawQuery(file, "SELECT Record_no FROM LBTr0Res ORDER BY Record_no");
    // RowCount runs one ahead of the rows written: with RowCount 5, rows 1 to 4 are in the file,
    // numbered without gaps.
    ASSERT_EQ(int(rows.size()), module().Tr0.RowCount - 1);
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i][0].toInt(), int(i) + 1);

    form().show();
    EXPECT_TRUE(form().close());
    // Closing adds no box: the count is still the one from the lost line.
    EXPECT_EQ(prompt.shown().size(), 1u) << prompt.messages().join("|").toStdString();
}

// The real program runs as a child against the test's own server and is ended with terminate.
// Before it starts, the string with id 1094 read from its file must be this text.
TEST_F(QuorlanEndToEnd, TheProgramRunsOnTheSimulatorAndClosesOnSigterm) {
    startInstrument("default");
    startServer();
    const QString program = QString::fromStdString((test::programDir() / "quorlan").string());
    EXPECT_EQ(progstring::readProgramString(program.toStdString(), 1094),
              "QdxOrvelApp:LB control software");

    ChildProcess quorlan(program, {});
    ASSERT_EQ(quorlan.error(), 0);
    // The program is up once it holds the first client lock; terminate must then make it exit with
    // code 0 within 20 s and let the lock go.
    ASSERT_TRUE(pumpUntil([] { return ipc::FileLock::isHeld(kPrimaryClientLock); }, kBound));
    ASSERT_TRUE(quorlan.terminate());
    EXPECT_EQ(quorlan.waitForExit(20000), 0);
    EXPECT_FALSE(ipc::FileLock::isHeld(kPrimaryClientLock));
    // The run leaves the parameters file in the common data.
    EXPECT_TRUE(QFile::exists(lbdata::testing::commonDataPath() + "LBParameters.abs"));
}

// The recorder is killed 2.5 s after its first row report. rowsKeptBefore takes the reports with
// their arrival times and the moment of the kill and gives how many rows the file must keep, which
// expectSoundFileKeeping then checks.
TEST_F(QuorlanEndToEnd, ARecorderKilledOutrightKeepsEveryRowItReportedASecondBefore) {
    using Steady = std::chrono::steady_clock;
    startInstrument("default", 5);
    startServer();
    QProcess recorder;
    recorder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The recorder's path comes from the QDX_ISOTHERM_RECORDER macro; only its stderr is
    // forwarded, so its stdout can be read here line by line.
    recorder.start(QStringLiteral(QDX_ISOTHERM_RECORDER), {});
    ASSERT_TRUE(recorder.waitForStarted());
    QString file;
    lbdata::testing::ReportedRows reported;
    // Reads every complete line buffered so far: "file <path>" sets the file, and "row 3" adds row
    // 3 with the time it was read. A partial line waits for the next call.
    const auto readReports = [&] {
        while (recorder.canReadLine()) {
            const QString line = QString::fromUtf8(recorder.readLine()).trimmed();
            if (line.startsWith("file "))
                file = line.mid(5);
            else if (line.startsWith("row "))
                reported.emplace_back(line.mid(4).toInt(), Steady::now());
        }
    };
    ASSERT_TRUE(pumpUntil(
        [&] {
            readReports();
            return !reported.empty();
        },
        kBound));
    ASSERT_TRUE(pumpUntil(
        [&] {
            readReports();
            // Reading goes on while it waits, so each report is stamped soon after the recorder
            // prints it, until 2.5 s have passed since the first one.
            return Steady::now() - reported.front().second > std::chrono::milliseconds(2500);
        },
        kBound));
    recorder.kill();
    // The kill time is taken right after kill, before waiting for the process to end.
    const Steady::time_point killedAt = Steady::now();
    ASSERT_TRUE(recorder.waitForFinished(10000));
    const int kept = lbdata::testing::rowsKeptBefore(reported, killedAt);
    ASSERT_GT(kept, 0);

    lbdata::testing::expectSoundFileKeeping(file, kept);
}

// An operator's isotherm, every step through the windows: the set-up filled in and started, a
// Go stopped in its wait and the run discarded, then a Go/Hold recorded up to the target and
// stopped with its data kept.
TEST_F(QuorlanEndToEnd, AnIsothermSetUpAndRunThroughTheWindowsLandsInItsFiles) {
    startInstrument("default", 5);
    ASSERT_TRUE(showMainWindow());
    form().show();
    // The tool button opens the set-up, and the first status field asks for it to be filled in.
    click(form(), "SBNewIsotherm");
    TFormExpSetup& setup = *windows->FormExpSetup;
    ASSERT_TRUE(setup.isVisible());
    EXPECT_EQ(form().statusText(1), "Fill Exp Setup Table");
    typeInto(setup, "DBEName", "Stearic acid");
    typeComments(setup, "Spread at 21 C");
    // choose(0) takes the first user; the trough is chosen by its shown text, and the checks after
    // it show its area and width copied into the experiment row.
    ASSERT_TRUE(child<dbwidgets::DbLookupComboBox>(setup, "DBLCBUser")->choose(0));
    auto* trough = child<dbwidgets::DbLookupComboBox>(setup, "DBLCBTrough");
    ASSERT_TRUE(trough->choose(trough->findText("Standard")));
    EXPECT_EQ(dm().TblExp.value("Trough_area").toDouble(), 24300);
    EXPECT_EQ(dm().TblExp.value("Trough_width").toDouble(), 75);
    click(setup, "BtStart");
    // Start closes the set-up once the row is taken; if it stays open, the failure prints the
    // boxes that appeared.
    ASSERT_FALSE(setup.isVisible()) << prompt.messages().join("|").toStdString();
    EXPECT_EQ(form().statusText(1), "Waiting for Start");
    TFormBarrierCtrls& trough1 = *windows->FormBarrier0Ctrls;
    EXPECT_TRUE(trough1.isVisible());
    EXPECT_TRUE(windows->FormIsoGraph->isVisible());
    EXPECT_FALSE(windows->FormBarrier1Ctrls->isVisible());
    EXPECT_TRUE(child<QMenu>(form(), "View1")->menuAction()->isEnabled());
    const qint64 expId = dm().TblExp.value("Exp_ID").toLongLong();

    // A Go stopped while it waits: nothing was recorded, and the experiment stays ready.
    typeInto(trough1, "DBEWaitBefore", "1");
    // The 1 s wait before the move leaves time to press Stop while the status shows "Waiting [".
    click(trough1, "SBGo");
    ASSERT_TRUE(pumpUntil([&] { return form().statusText(3).startsWith("Waiting ["); }, kBound))
        << form().statusText(3).toStdString();
    // Queued before the click, because the box comes up while the click is handled; this box,
    // captioned "Nothing recorded yet!", is the first of the two messages checked later.
    prompt.answer(PromptButton::Yes);
    click(trough1, "SBStop");
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].caption, "Nothing recorded yet!");
    ASSERT_TRUE(pumpUntil([&] { return form().statusText(3) == "Idle"; }, kBound));
    EXPECT_TRUE(module().ExpReady);
    EXPECT_FALSE(module().Tr0.Running);

    // Go/Hold recorded from Go on, held at 20 mN/m, then stopped with the data kept.
    typeInto(trough1, "DBEWaitBefore", "0");
    // The target and rate typed here, with RBRec1, are what the stored LBTr0Par row must hold
    // afterwards.
    typeInto(trough1, "DBETargetFwd", "20");
    typeInto(trough1, "DBERateFwd", "100");
    click(trough1, "RBRec1");
    click(trough1, "SBGoHold");
    ASSERT_TRUE(pumpUntil([&] { return module().Tr0.State == 14; }, std::chrono::seconds(120)))
        << "state " << module().Tr0.State << ", " << prompt.messages().join("|").toStdString();
    // Two rows past the count at the moment the target state was reached.
    const int rowsAtTarget = module().Tr0.RowCount + 2;
    ASSERT_TRUE(pumpUntil([&] { return module().Tr0.RowCount >= rowsAtTarget; }, kBound));
    prompt.answer(PromptButton::Yes);
    click(trough1, "SBStop");
    ASSERT_TRUE(pumpUntil([&] { return !module().ExpReady; }, kBound));
    EXPECT_EQ(form().statusText(1), "Select a new Experiment");
    // Two boxes in all so far: the continue question from the first Stop and the keep-data
    // question from this one.
    EXPECT_EQ(prompt.messages(),
              (QStringList{"Do you want to continue ?", "Do you want to keep the data ?"}));

    const QString file = dm().experimentFileName();
    const auto exp = lbdata::testing::rawQuery(file, "SELECT Exp_ID, Program_ID, Name FROM LBExp");
    ASSERT_EQ(exp.size(), 1u);
    EXPECT_EQ(exp[0][0].toLongLong(), expId);
    // Program_ID 0 for an isotherm; the dipping tests find 1 and 2 for their experiments in the
    // browse index.
    EXPECT_EQ(exp[0][1].toInt(), 0);
    EXPECT_EQ(exp[0][2].toString(), "Stearic acid");
    const auto par =
        lbdata::testing::rawQuery(file, "SELECT Exp_ID, WaitBefore, TargetFwd FROM LBTr0Par");
    ASSERT_EQ(par.size(), 1u);
    EXPECT_EQ(par[0][0].toLongLong(), expId);
    EXPECT_EQ(par[0][1].toDouble(), 0) << "the parameters of the run recorded";
    EXPECT_EQ(par[0][2].toDouble(), 20);
    const auto rows =
        lbdata::testing::rawQuery(file, "SELECT Record_no, Status FROM LBTr0Res ORDER BY rowid");
    ASSERT_GE(rows.size(), 3u);
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i][0].toInt(), int(i) + 1);
    EXPECT_EQ(rows.front()[1].toInt(), 1);
    EXPECT_EQ(rows.back()[1].toInt(), 2);
    EXPECT_TRUE(lbdata::testing::rawQuery(
                    file, "SELECT name FROM sqlite_master WHERE name IN ('LBTr1Par', 'LBDipPar')")
                    .empty())
        << "unused parameter tables are dropped";
    const auto index = lbdata::testing::rawQuery(
        lbdata::testing::commonDataPath() + "LBExpBrowse.abs", "SELECT Exp_ID FROM LBExpBrw");
    ASSERT_EQ(index.size(), 1u);
    EXPECT_EQ(index[0][0].toLongLong(), expId);

    // A second isotherm in the same run: the set-up keeps the first one's choices and comments
    // but not its name, the trough window the parameters last used; it gets its own file, index
    // row and row numbers, and the first file stays as it was.
    click(form(), "SBNewIsotherm");
    // A new isotherm in the same run opens the same set-up window again.
    ASSERT_TRUE(setup.isVisible());
    EXPECT_TRUE(child<QLineEdit>(setup, "DBEName")->text().isEmpty());
    EXPECT_EQ(child<QPlainTextEdit>(setup, "DBMComments")->toPlainText(), "Spread at 21 C");
    EXPECT_EQ(child<dbwidgets::DbLookupComboBox>(setup, "DBLCBTrough")->currentText(), "Standard");
    typeInto(setup, "DBEName", "Stearic again");
    click(setup, "BtStart");
    ASSERT_FALSE(setup.isVisible()) << prompt.messages().join("|").toStdString();
    const qint64 secondId = dm().TblExp.value("Exp_ID").toLongLong();
    EXPECT_GT(secondId, expId);
    // The trough window shows the last-used values with one decimal: the typed "20" comes back as
    // "20.0".
    EXPECT_EQ(child<QLineEdit>(trough1, "DBEWaitBefore")->text(), "0.0");
    EXPECT_EQ(child<QLineEdit>(trough1, "DBETargetFwd")->text(), "20.0");
    EXPECT_EQ(child<QLineEdit>(trough1, "DBERateFwd")->text(), "100.0");
    EXPECT_TRUE(child<QAbstractButton>(trough1, "RBRec1")->isChecked());
    // Earlier messages are cleared so the check after this Stop sees only its own.
    prompt.clear();
    click(trough1, "SBGoHold");
    ASSERT_TRUE(pumpUntil([&] { return module().Tr0.State == 14 && module().Tr0.RowCount > 3; },
                          std::chrono::seconds(120)))
        << "state " << module().Tr0.State << ", " << prompt.messages().join("|").toStdString();
    prompt.answer(PromptButton::Yes);
    click(trough1, "SBStop");
    ASSERT_TRUE(pumpUntil([&] { return !module().ExpReady; }, kBound));
    // No continue question this time: a Stop after rows were recorded asks only whether to keep
    // the data.
    EXPECT_EQ(prompt.messages(), QStringList{"Do you want to keep the data ?"});
    const QString second = dm().experimentFileName();
    EXPECT_NE(second, file);
    const auto secondExp =
        lbdata::testing::rawQuery(second, "SELECT Exp_ID, Name, User, Trough, Comments FROM LBExp");
    ASSERT_EQ(secondExp.size(), 1u);
    EXPECT_EQ(secondExp[0][0].toLongLong(), secondId);
    EXPECT_EQ(secondExp[0][1].toString(), "Stearic again");
    EXPECT_EQ(secondExp[0][2].toString(), "anna");
    EXPECT_EQ(secondExp[0][3].toString(), "Standard");
    EXPECT_EQ(secondExp[0][4].toString(), "Spread at 21 C");
    const auto secondPar = lbdata::testing::rawQuery(
        second, "SELECT Exp_ID, RecType, TargetFwd, RateFwd FROM LBTr0Par");
    ASSERT_EQ(secondPar.size(), 1u);
    EXPECT_EQ(secondPar[0][0].toLongLong(), secondId);
    EXPECT_EQ(secondPar[0][1].toInt(), 1);
    EXPECT_EQ(secondPar[0][2].toDouble(), 20);
    EXPECT_EQ(secondPar[0][3].toDouble(), 100);
    const auto secondRows =
        lbdata::testing::rawQuery(second, "SELECT Exp_ID, Record_no FROM LBTr0Res ORDER BY rowid");
    ASSERT_GE(secondRows.size(), 3u);
    for (std::size_t i = 0; i < secondRows.size(); ++i) {
        EXPECT_EQ(secondRows[i][0].toLongLong(), secondId);
        EXPECT_EQ(secondRows[i][1].toInt(), int(i) + 1);
    }
    // The first file still holds exactly the rows counted before the second run.
    EXPECT_EQ(lbdata::testing::rawQuery(file, "SELECT count(*) FROM LBTr0Res")[0][0].toInt(),
              int(rows.size()));
    // Both experiments are in the index in the order they were added, each with its own name and
    // file.
    const auto bothIndexed =
        lbdata::testing::rawQuery(lbdata::testing::commonDataPath() + "LBExpBrowse.abs",
                                  "SELECT Exp_ID, Name, FileName FROM LBExpBrw ORDER BY rowid");
    ASSERT_EQ(bothIndexed.size(), 2u);
    EXPECT_EQ(bothIndexed[0][0].toLongLong(), expId);
    EXPECT_EQ(bothIndexed[0][1].toString(), "Stearic acid");
    EXPECT_EQ(bothIndexed[0][2].toString(), file);
    EXPECT_EQ(bothIndexed[1][0].toLongLong(), secondId);
    EXPECT_EQ(bothIndexed[1][1].toString(), "Stearic again");
    EXPECT_EQ(bothIndexed[1][2].toString(), second);

    // The next start brings the last-used experiment and parameters back; a new experiment
    // then clears the name and the comments and keeps the choices.
    EXPECT_TRUE(form().close());
    // After the allowed close the windows are destroyed and built again, as a new start of the
    // program in the same process.
    windows.reset();
    ASSERT_TRUE(showMainWindow());
    form().show();
    // The reloaded rows are the second experiment's and its trough-1 parameters.
    EXPECT_EQ(dm().TblExp.value("Name").toString(), "Stearic again");
    EXPECT_EQ(dm().TblExp.value("Comments").toString(), "Spread at 21 C");
    EXPECT_EQ(dm().TblTr0Par.value("RecType").toInt(), 1);
    EXPECT_EQ(dm().TblTr0Par.value("TargetFwd").toDouble(), 20);
    EXPECT_EQ(dm().TblTr0Par.value("RateFwd").toDouble(), 100);
    EXPECT_EQ(dm().TblTr0Par.value("WaitBefore").toDouble(), 0);
    click(form(), "SBNewIsotherm");
    TFormExpSetup& next = *windows->FormExpSetup;
    ASSERT_TRUE(next.isVisible());
    // The new experiment clears Name and Comments, keeps User and Trough, and gets a higher Exp_ID
    // than the second one.
    EXPECT_TRUE(child<QLineEdit>(next, "DBEName")->text().isEmpty());
    EXPECT_TRUE(child<QPlainTextEdit>(next, "DBMComments")->toPlainText().isEmpty());
    EXPECT_EQ(child<dbwidgets::DbLookupComboBox>(next, "DBLCBTrough")->currentText(), "Standard");
    EXPECT_EQ(dm().TblExp.value("User").toString(), "anna");
    EXPECT_GT(dm().TblExp.value("Exp_ID").toLongLong(), secondId);
}

// A newcomer's first isotherm on the installation the start script makes: New Isotherm, a
// name, the demo rows chosen in the lookups, Start and Go with every parameter as it comes. The
// simulated time runs 60 times faster, so the default 10 mm/min reach 20 mN/m in seconds (and
// the target within the second after the last row).
TEST_F(QuorlanEndToEnd, TheStartScriptsInstallationRecordsAnIsothermWithNoOtherStep) {
    // Sixty times faster, on the installation qdxseed makes; only the name and four lookups are
    // set, and every other field keeps what the seeded rows give.
    startInstrument("default", 60, CommonData::FirstInstallation);
    ASSERT_TRUE(showMainWindow());
    form().show();
    click(form(), "SBNewIsotherm");
    TFormExpSetup& setup = *windows->FormExpSetup;
    ASSERT_TRUE(setup.isVisible());
    typeInto(setup, "DBEName", "First isotherm");
    const std::pair<const char*, const char*> choices[] = {{"DBLCBUser", "Demo"},
                                                           {"DBLCBTrough", "Sim trough 1"},
                                                           {"DBLCBSubphase", "Water"},
                                                           {"DBLCBSubstance1", "DPPC"}};
    // The ASSERT inside the loop names the lookup whose row was not found or not taken.
    for (const auto& [lookup, row] : choices) {
        auto* box = child<dbwidgets::DbLookupComboBox>(setup, lookup);
        ASSERT_TRUE(box->choose(box->findText(row))) << lookup;
    }
    click(setup, "BtStart");
    ASSERT_FALSE(setup.isVisible()) << prompt.messages().join("|").toStdString();
    click(*windows->FormBarrier0Ctrls, "SBGo");
    // A plain Go with no hold or Stop: the wait is for recorded rows and for the experiment no
    // longer being ready.
    ASSERT_TRUE(pumpUntil([&] { return module().Tr0.RowsRecorded && !module().ExpReady; },
                          std::chrono::seconds(120)))
        << "state " << module().Tr0.State << ", " << prompt.messages().join("|").toStdString();
    EXPECT_TRUE(prompt.shown().empty()) << prompt.messages().join("|").toStdString();

    // The experiment row holds the simulated trough and the demo substance's solution.
    const std::string trough = simulator->control("state trough 0");
    const QString file = dm().experimentFileName();
    EXPECT_TRUE(file.startsWith(lbdata::testing::programRoot() + "MeasuredData/"));
    const auto exp = lbdata::testing::rawQuery(
        file, "SELECT User, Name, Trough, Trough_width, Trough_area, Symmetric_compression, "
              "Subphase, Subphase_ST, Substance1, Substance1_MW, Substance1_conc, "
              "Substance1_conctype, Substance1_volume FROM LBExp");
    ASSERT_EQ(exp.size(), 1u);
    const QVariantList& e = exp[0];
    EXPECT_EQ(e[0].toString(), "Demo");
    EXPECT_EQ(e[1].toString(), "First isotherm");
    EXPECT_EQ(e[2].toString(), "Sim trough 1");
    // replyField reads named fields from the simulator's reply to "state trough 0"; each field
    // read here must be in the reply.
    EXPECT_EQ(e[3].toDouble(), std::stod(*test::replyField(trough, "width_mm")));
    EXPECT_EQ(e[4].toDouble(), std::stod(*test::replyField(trough, "area0_mm2")));
    EXPECT_EQ(e[5].toInt(), std::stoi(*test::replyField(trough, "symmetric")));
    EXPECT_EQ(e[6].toString(), "Water");
    EXPECT_GT(e[7].toDouble(), 70);
    EXPECT_EQ(e[8].toString(), "DPPC");
    // MoleculeCount takes the concentration type, concentration, molecular weight and volume, from
    // columns 11, 10, 9 and 12 in that order.
    const double molecules = lbdata::TDMExp::MoleculeCount(e[11].toInt(), e[10].toDouble(),
                                                           e[9].toDouble(), e[12].toDouble());

    // Rows from Go on, at most one a second, while the barrier compressed the film to the
    // target, where the simulator's trough is held; the mean molecular area the stored
    // experiment gives there is the simulated film's.
    const auto rows =
        lbdata::testing::rawQuery(file, "SELECT Status, Balance0 FROM LBTr0Res ORDER BY Record_no");
    // Rows ordered by record number, so the front is the first one recorded.
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows.front()[0].toInt(), 1);
    // With the same conversion as the isotherm test, the first row reads under 1, so recording
    // began at low pressure.
    EXPECT_LT(-1e6 * rows.front()[1].toDouble() / 39.24, 1);
    EXPECT_GT(std::stod(*test::replyField(trough, "pressure_mN_m")), 19.9);
    // k is 2 for a symmetric compression and 1 otherwise: area 24300, width 75 and barrier 100 mm,
    // symmetric, give 24300 - 75 * 2 * 100 = 9300 mm2.
    const double k = e[5].toBool() ? 2 : 1;
    const double area_mm2 =
        e[4].toDouble() - e[3].toDouble() * k * std::stod(*test::replyField(trough, "barrier_mm"));
    // Times 0.01 turns mm2 into cm2 and times 1e16 cm2 into square angstroms: 9300 mm2 is 93 cm2,
    // or 9.3e17, then shared over the molecules.
    const double mma_A2 = area_mm2 * 0.01 * 1e16 / molecules;
    // The area per molecule must be within 1% of the one the simulator reports.
    EXPECT_NEAR(mma_A2 / std::stod(*test::replyField(trough, "molecular_area_A2")), 1, 0.01);
    const auto index =
        lbdata::testing::rawQuery(lbdata::testing::commonDataPath() + "LBExpBrowse.abs",
                                  "SELECT User, FileName FROM LBExpBrw");
    ASSERT_EQ(index.size(), 1u);
    EXPECT_EQ(index[0][0].toString(), "Demo");
    EXPECT_EQ(index[0][1].toString(), file);
}

// Trough 2 as the levelling tool, and the instrument settings edited through their dialog.
TEST_F(QuorlanEndToEnd, TroughTwoBecomesTheLevellingToolAndDeviceParametersAreStored) {
    startInstrument("default");
    ASSERT_TRUE(showMainWindow());
    form().show();
    action("NewIsotherm")->trigger();
    TFormExpSetup& setup = *windows->FormExpSetup;
    // Ticking CBLevelOMatic before Start makes trough 2 the levelling tool: its window opens in
    // levelling mode and the menu texts change.
    click(setup, "CBLevelOMatic");
    ASSERT_TRUE(lbforms::testing::startExperiment(*windows))
        << prompt.messages().join("|").toStdString();
    EXPECT_TRUE(windows->FormBarrier1Ctrls->isVisible());
    EXPECT_TRUE(windows->FormBarrier1Ctrls->levellingMode());
    EXPECT_TRUE(windows->FormIso2Graph->isVisible());
    EXPECT_EQ(windows->FormIso2Graph->windowTitle(), "Surface Levelling Data");
    EXPECT_EQ(action("MnuTr1Ctrls")->text(), "Surface Levelling Tool");
    EXPECT_EQ(action("Tr1Graph")->text(), "Surface Levelling Tool Graph");
    EXPECT_EQ(dm().TblTr1Par.value("CompType").toInt(), 0);

    // "Device Parameters" is modal: its OK is pressed from inside its own loop.
    bool answered = false;
    // Set up before the trigger, because trigger returns only once the modal dialog has closed;
    // the callback types the perimeter, presses OK and keeps its result.
    const qdx::test::ModalAnswer typeIn(
        [&](QWidget&) {
            TFormInstrument& dialog = *windows->FormInstrument;
            typeInto(dialog, "DBEBal0Perimeter", "20.5");
            answered = dialog.BtOKClick();
        },
        windows->FormInstrument.get());
    action("EditDevParms1")->trigger();
    EXPECT_TRUE(answered) << prompt.messages().join("|").toStdString();
    // The value is stored in the common device data, not in an experiment file.
    const auto stored = lbdata::testing::rawQuery(
        lbdata::testing::commonDataPath() + "LBDeviceData.abs", "SELECT Bal0Perimeter FROM LBDev");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0][0].toDouble(), 20.5);
}

namespace {

// The program with its links: the BAM image service on a private session bus and a broker,
// both switched on in the instrument settings, the time of the instrument running 20 times
// faster. The windows go before the bus and the broker.
class QuorlanLinksEndToEnd : public QuorlanEndToEnd {
protected:
    // The links are switched on before the windows exist, so the program finds them on in the
    // device row when it starts.
    void startWithLinks(bool externalMeter = false) {
        startInstrument("default", 20);
        switchOnLinks(broker.port(), externalMeter);
        ASSERT_TRUE(showMainWindow());
        form().show();
    }

    // Destroyed in reverse order, broker, BAM service, then bus, after the base fixture's TearDown
    // has destroyed the windows.
    test::PrivateSessionBus bus;
    test::FakeBamService bamService;
    test::MosquittoBroker broker;
};

} // namespace

// A remote client runs the isotherm, the published values follow the readout, and grabs while
// recording are named by their rows.
TEST_F(QuorlanLinksEndToEnd, ARemoteClientRunsAnIsothermThatIsPublishedAndGrabbed) {
    ASSERT_NO_FATAL_FAILURE(startWithLinks());
    EXPECT_TRUE(prompt.shown().empty()) << prompt.messages().join("|").toStdString();
    lblinks::TFormSender* sender = form().dataSender();
    ASSERT_NE(sender, nullptr);
    EXPECT_TRUE(sender->isVisible());
    EXPECT_EQ(sender->url(), QString("mqtt://127.0.0.1:%1/qdxlb").arg(broker.port()));
    ASSERT_TRUE(action("MnuBamCtrls")->isEnabled());

    action("NewIsotherm")->trigger();
    ASSERT_TRUE(lbforms::testing::startExperiment(*windows));
    click(*windows->FormBarrier0Ctrls, "RBRec1"); // recorded from Go to Stop
    // The remote-control port was set to 0 in startInstrument, so the client asks the form which
    // port it got.
    RemoteClient client(form().remoteControl()->serverPort());
    EXPECT_EQ(client.state(), "Stopped");
    // The target 15, speed 20 and go_hold are sent; the program stores them as TargetFwd and
    // RateFwd of trough 1's parameters.
    const auto started =
        client.ask("<ControlRequest id=\"go\"><Target>15</Target><BarrierSpeed>20</BarrierSpeed>"
                   "<BarrierState>go_hold</BarrierState></ControlRequest>");
    EXPECT_EQ(started.kind, "ControlResponse") << started.text.toStdString();
    EXPECT_EQ(dm().TblTr0Par.value("TargetFwd").toDouble(), 15);
    EXPECT_EQ(dm().TblTr0Par.value("RateFwd").toDouble(), 20);
    EXPECT_TRUE(pumpUntil([&] { return client.state() == "Compressing"; }, kBound));

    // A grab while the trough records waits for the next row, which names the image; the
    // service's own event grabs the same way.
    ASSERT_TRUE(pumpUntil([&] { return module().Tr0.RowsRecorded; }, kBound));
    // The grab waits until rows are being recorded, so its image can be named by a row.
    action("MnuBamCtrls")->trigger();
    ASSERT_TRUE(windows->FormBamCtrls->isVisible());
    click(*windows->FormBamCtrls, "BtGrab");
    ASSERT_TRUE(pumpUntil([&] { return bamService.callCount("Grab") == 1; }, kBound));
    // The name is read after the first Grab call.
    const QString name = module().BamImageName;
    // A 1, twelve digits and "00.jpg". The first 13 characters are compared with (days - 37775) *
    // 1e7 + 1e12, where days counts from the QDate used below; the tolerance 1e7 * 120 / 86400,
    // about 13889, is 120 seconds in those units.
    EXPECT_TRUE(QRegularExpression("^1\\d{12}00\\.jpg$").match(name).hasMatch())
        << name.toStdString();
    const double days =
        QDateTime(QDate(1899, 12, 30), QTime(0, 0)).msecsTo(QDateTime::currentDateTime()) /
        86400000.0;
    EXPECT_NEAR(name.left(13).toDouble(), (days - 37775) * 1e7 + 1e12, 1e7 * 120 / 86400.0);
    // The image path is BamImages under the program root with the same name, and the second
    // argument is 0.
    EXPECT_EQ(bamService.calls()[0].arguments,
              (QVariantList{lbdata::testing::programRoot() + "BamImages/" + name, 0}));
    // The service's own event makes a second Grab, as the window's button did.
    bamService.emitBamServerEvent();
    ASSERT_TRUE(pumpUntil([&] { return bamService.callCount("Grab") == 2; }, kBound));

    ASSERT_TRUE(pumpUntil([&] { return client.state() == "OnTarget"; }, std::chrono::seconds(180)))
        << client.state().toStdString();
    EXPECT_NEAR(client.value("SurfacePressure"), 15, 0.5);

    // The broker's retained message first, then one a second.
    const auto third = lblinks::testing::thirdPublished(broker.port(), kBound);
    EXPECT_TRUE(third.has_value());
    // If nothing was published the array is all zeros, so the checks below fail instead of reading
    // an empty optional.
    const std::array<double, 10> published = third.value_or(std::array<double, 10>{});
    EXPECT_NEAR(published[0], 15, 0.5);
    EXPECT_NEAR(published[0], form().findChild<QLabel*>("LDB0")->text().toDouble(), 0.5);
    EXPECT_GT(published[1], 0) << "trough 1's area";
    EXPECT_TRUE(std::isnan(published[4])) << "no area while trough 2 does not run";

    prompt.answer(PromptButton::Yes); // keep the data
    EXPECT_EQ(client
                  .ask("<ControlRequest id=\"s\"><BarrierState>stop</BarrierState>"
                       "</ControlRequest>")
                  .kind,
              "ControlResponse");
    ASSERT_TRUE(pumpUntil([&] { return !module().ExpReady; }, kBound));
    EXPECT_EQ(client.state(), "Stopped");
    EXPECT_EQ(prompt.messages(), QStringList{"Do you want to keep the data ?"});
    const auto rows = lbdata::testing::rawQuery(
        dm().experimentFileName(),
        "SELECT BamFile FROM LBTr0Res WHERE BamFile IS NOT NULL ORDER BY rowid");
    // Only the two grabbed rows carry a BamFile, the first named as the first grab.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0].toString(), name);
}

TEST_F(QuorlanLinksEndToEnd, TheBamWindowStopsTheLiftAtItsEndSwitch) {
    ASSERT_NO_FATAL_FAILURE(startWithLinks());
    action("MnuBamCtrls")->trigger();
    lblinks::TFormBamCtrls& bam = *windows->FormBamCtrls;
    ASSERT_TRUE(bam.isVisible());
    // Slider at 10, then Up: the lift direction becomes 1 at once and is back to 0 once the window
    // reports stopDown.
    child<QSlider>(bam, "TBSpd")->setValue(10);
    click(bam, "SBUp");
    EXPECT_EQ(module().BamLiftDirection, 1);
    EXPECT_FALSE(bam.stopDown());
    ASSERT_TRUE(pumpUntil([&] { return bam.stopDown(); }, kBound));
    EXPECT_EQ(module().BamLiftDirection, 0);
    EXPECT_EQ(module().BamLift->Status() & 2, 2) << "at the upper switch";
    // The position label shows the lift value times 1000 with two decimals: 0.0123 gives "12.30".
    EXPECT_EQ(child<QLabel>(bam, "LDPos")->text(),
              QString::asprintf("%.2f", 1000 * module().BamLift->Value(0)));
}

// The sound-card meter: read only once "External Spm" connects it, zeroed from "Zero Spm", let
// go when the program closes.
TEST_F(QuorlanLinksEndToEnd, TheExternalMeterIsReadOnceItsMenuConnectsIt) {
    test::FakeSpmService meter;
    // The fake meter is set before the program starts, so its status and value are ready when the
    // menu connects it.
    meter.setStatus(1);
    meter.setSpmValue(0.75);
    ASSERT_NO_FATAL_FAILURE(startWithLinks(true));
    EXPECT_TRUE(form().capabilities().UseExtSpm);
    ASSERT_TRUE(action("MnuSpmExtCtrls")->isEnabled());
    auto* potential = child<QLabel>(form(), "LDSpm0");
    ASSERT_TRUE(pumpUntil([&] { return !potential->text().isEmpty(); }, kBound));
    // Before the menu connects the meter the label reads 0.000, and the service has had no
    // SpmValue call.
    EXPECT_EQ(potential->text(), "0.000");
    EXPECT_EQ(meter.callCount("SpmValue"), 0) << "no object before the menu connects it";

    action("MnuSpmExtCtrls")->trigger();
    EXPECT_TRUE(pumpUntil([&] { return potential->text() == "0.750"; }, kBound))
        << potential->text().toStdString();
    // Yes is queued for the zeroing box, the only box this test expects.
    prompt.answer(PromptButton::Yes);
    action("MnuSpmCtrls")->trigger();
    EXPECT_EQ(prompt.shown().back().caption, "About to Zero Spm reading !");
    EXPECT_TRUE(meter.waitForCalls("Zero", 1));

    form().close();
    EXPECT_EQ(form().devModule(), nullptr);
    // Closing the form ends the device module, and the meter is then sent Stop.
    EXPECT_TRUE(meter.waitForCalls("Stop", 1));
    EXPECT_EQ(prompt.shown().size(), 1u) << prompt.messages().join("|").toStdString();
}

namespace {

using lbforms::testing::setRow;

// A filled-in dipping experiment (Program_ID 1 or 2) on a 20 x 1 mm substrate, started.
void startDipping(LBControlWindows& windows, int programId, double substrateHeight) {
    // Program_ID 1 opens a plain dipping experiment, 2 an alternate one.
    if (programId == 1)
        windows.Form1->NewDippingClick();
    else
        windows.Form1->NewAltDippingClick();
    // Left in edit: the set-up's Start posts the row with the rest of it.
    db::Table& exp = windows.DMExp->TblExp;
    exp.edit();
    exp.setValue("Substrate_par1", 20.0);
    exp.setValue("Substrate_par2", 1.0);
    exp.setValue("Substrate_height", substrateHeight);
    // A failed ASSERT here returns only from this helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(lbforms::testing::startExperiment(windows));
}

// Go/Hold of a trough to 20 mN/m, recorded from Go on.
void holdPressure(LBControlWindows& windows, int trough) {
    lbdata::TDMExp& dm = *windows.DMExp;
    db::Table& par = trough == 0 ? dm.TblTr0Par : dm.TblTr1Par;
    // The parameters are posted to the trough's table first, then the same compression, target,
    // recording and cycle values are set on the module's run.
    setRow(par, {{"CompType", 0},
                 {"TargetType", 0},
                 {"RecType", 1},
                 {"TargetFwd", 20.0},
                 {"RateFwd", 200.0},
                 {"NoOfCycles", 1}});
    TExpDevModule& module = *windows.Form1->devModule();
    lbengine::TroughRun& run = module.trough(trough);
    run.CompType = 0;
    run.TargetType = 0;
    run.RecType = 1;
    run.Cycles = 1;
    // Go/Hold with a Go request; SetTr0Running or SetTr1Running then starts the chosen trough, 0
    // or 1.
    run.GoKind = lbengine::kGoHold;
    run.Request = lbengine::kRequestGo;
    if (trough == 0)
        module.SetTr0Running(true);
    else
        module.SetTr1Running(true);
}

// Returns null when the dipper window has no such child; unlike child, it records no failure.
template <class T> T* dipperChild(LBControlWindows& windows, const char* name) {
    return windows.FormDipper0Ctrls->findChild<T*>(QLatin1String(name));
}

// The experiment's Program_ID in the browse index as text, or an empty string when no single row
// matches.
QString browseProgramId(qint64 expId) {
    const auto rows = lbdata::testing::rawQuery(
        lbdata::testing::commonDataPath() + "LBExpBrowse.abs",
        QStringLiteral("SELECT Program_ID FROM LBExpBrw WHERE Exp_ID = %1").arg(expId));
    return rows.size() == 1 ? rows[0][0].toString() : QString();
}

// True when sqlite_master in the file names an object of that name.
bool tableExists(const QString& file, const char* table) {
    return !lbdata::testing::rawQuery(
                file, QStringLiteral("SELECT name FROM sqlite_master WHERE name = '%1'")
                          .arg(QLatin1String(table)))
                .empty();
}

} // namespace

TEST_F(QuorlanEndToEnd, AutoDipDepositsThreeStrokesOnceTheBarrierHoldsItsPressure) {
    // The single-trough chain at ten times speed, with a substrate 30 high.
    startInstrument("single-trough", 10);
    ASSERT_TRUE(showMainWindow());
    ASSERT_NO_FATAL_FAILURE(startDipping(*windows, 1, 30));
    // Three layers between 5 and -20 with a 1 s delay at each end and no wait before dipping.
    setRow(dm().TblDipPar, {{"UpperLimit", 5.0},
                            {"LowerLimit", -20.0},
                            {"UpperDelay", 1.0},
                            {"LowerDelay", 1.0},
                            {"SpdUp", 100.0},
                            {"SpdDown", 100.0},
                            {"NoOfLayers", 3},
                            {"WaitToDip", 0.0}});
    auto* autoDip = dipperChild<QCheckBox>(*windows, "CBAutoDip");
    // Ticked before the hold; once dipping has started the box is found unticked.
    autoDip->setChecked(true);
    const qint64 expId = dm().TblExp.value("Exp_ID").toLongLong();
    const QString file = dm().experimentFileName();
    holdPressure(*windows, 0);
    ASSERT_TRUE(pumpUntil([&] { return module().DipRunning; }, std::chrono::seconds(60)))
        << prompt.messages().join("|").toStdString();
    EXPECT_FALSE(autoDip->isChecked());
    ASSERT_TRUE(pumpUntil([&] { return !module().ExpReady; }, std::chrono::seconds(120)))
        << "dipping state " << module().DipState << ", "
        << prompt.messages().join("|").toStdString();
    EXPECT_TRUE(prompt.shown().empty()) << prompt.messages().join("|").toStdString();
    EXPECT_EQ(form().statusText(1), "Select a new Experiment");

    const auto layers = lbdata::testing::rawQuery(
        file, "SELECT LayerNo, Direction, Trough, TotalTR FROM LBDipLay ORDER BY rowid");
    ASSERT_EQ(layers.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(layers[i][0].toInt(), i);
        EXPECT_EQ(layers[i][1].toInt(), i % 2); // down, up, down
        EXPECT_EQ(layers[i][2].toInt(), 1);
        EXPECT_FALSE(layers[i][3].isNull()) << i;
    }
    const auto positions = lbdata::testing::rawQuery(file, "SELECT Dipper0 FROM LBDipRes");
    ASSERT_FALSE(positions.empty());
    for (const QVariantList& row : positions) {
        // Each position lies within [-0.020, 0] to 1e-9, -0.020 being the lower limit -20 divided
        // by 1000.
        EXPECT_GE(row[0].toDouble(), -0.020 - 1e-9);
        EXPECT_LE(row[0].toDouble(), 1e-9);
    }
    EXPECT_TRUE(tableExists(file, "LBDipPar"));
    EXPECT_FALSE(tableExists(file, "LBAltPar"));
    EXPECT_EQ(browseProgramId(expId), "1");

    // A second dipping experiment in the same run: the dipper window keeps the parameters last
    // used and its AutoDip box as the countdown left it; ticked again, the strokes and rows of
    // the new file count from the start again, the first stroke up from where the last one
    // left the substrate.
    const int firstRows = int(positions.size());
    ASSERT_NO_FATAL_FAILURE(startDipping(*windows, 1, 30));
    EXPECT_FALSE(autoDip->isChecked());
    // The edits show the parameters with one decimal, NoOfLayers as a whole number.
    const std::pair<const char*, const char*> shown[] = {
        {"DBEUpperLimit", "5.0"}, {"DBELowerLimit", "-20.0"}, {"DBEUpperDelay", "1.0"},
        {"DBESpdUp", "100.0"},    {"DBESpdDown", "100.0"},    {"DBENoOfLayers", "3"},
        {"DBEWaitToDip", "0.0"}};
    for (const auto& [edit, text] : shown)
        EXPECT_EQ(dipperChild<QLineEdit>(*windows, edit)->text(), text) << edit;
    autoDip->setChecked(true);
    const qint64 secondId = dm().TblExp.value("Exp_ID").toLongLong();
    const QString second = dm().experimentFileName();
    EXPECT_NE(second, file);
    holdPressure(*windows, 0);
    ASSERT_TRUE(pumpUntil([&] { return module().DipRunning; }, std::chrono::seconds(60)))
        << prompt.messages().join("|").toStdString();
    ASSERT_TRUE(pumpUntil([&] { return !module().ExpReady; }, std::chrono::seconds(120)))
        << "dipping state " << module().DipState << ", "
        << prompt.messages().join("|").toStdString();
    EXPECT_TRUE(prompt.shown().empty()) << prompt.messages().join("|").toStdString();
    const auto secondLayers = lbdata::testing::rawQuery(
        second, "SELECT Exp_ID, LayerNo, Direction FROM LBDipLay ORDER BY rowid");
    ASSERT_EQ(secondLayers.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(secondLayers[i][0].toLongLong(), secondId);
        EXPECT_EQ(secondLayers[i][1].toInt(), i);
        EXPECT_EQ(secondLayers[i][2].toInt(), (i + 1) % 2); // up, down, up
    }
    const auto secondRows =
        lbdata::testing::rawQuery(second, "SELECT Exp_ID, Record_no FROM LBDipRes ORDER BY rowid");
    ASSERT_FALSE(secondRows.empty());
    for (std::size_t i = 0; i < secondRows.size(); ++i) {
        EXPECT_EQ(secondRows[i][0].toLongLong(), secondId);
        EXPECT_EQ(secondRows[i][1].toInt(), int(i) + 1);
    }
    const auto secondPar =
        lbdata::testing::rawQuery(second, "SELECT Exp_ID, UpperLimit, NoOfLayers FROM LBDipPar");
    ASSERT_EQ(secondPar.size(), 1u);
    EXPECT_EQ(secondPar[0][0].toLongLong(), secondId);
    EXPECT_EQ(secondPar[0][1].toDouble(), 5);
    EXPECT_EQ(secondPar[0][2].toInt(), 3);
    // The first file keeps its row count after the second run.
    EXPECT_EQ(lbdata::testing::rawQuery(file, "SELECT count(*) FROM LBDipRes")[0][0].toInt(),
              firstRows);
    EXPECT_EQ(browseProgramId(secondId), "1");
}

TEST_F(QuorlanEndToEnd, AnAutomaticAlternateRunDipsThreeCyclesFromItsProgramme) {
    startInstrument("default", 20);
    ASSERT_TRUE(showMainWindow());
    ASSERT_NO_FATAL_FAILURE(startDipping(*windows, 2, 50));
    TFormDipper0Ctrls& dipper = *windows->FormDipper0Ctrls;
    // SBInit starts the head's set-up; the loop waits until the alternate head and both dippers
    // are back at state 0 with no manual request pending.
    dipperChild<QAbstractButton>(*windows, "SBInit")->click();
    ASSERT_TRUE(pumpUntil(
        [&] {
            return module().AltManRequest == 0 && module().AltManState == 0 &&
                   module().Dipper0ManState == 0 && module().Dipper1ManState == 0;
        },
        std::chrono::seconds(60)))
        << "head init state " << module().AltManState;
    // Once the set-up is over, the Stop button shows checked.
    EXPECT_TRUE(dipperChild<QAbstractButton>(*windows, "SBStop")->isChecked());

    holdPressure(*windows, 0);
    holdPressure(*windows, 1);
    ASSERT_TRUE(pumpUntil([&] { return module().Tr0.State == 14 && module().Tr1.State == 14; },
                          std::chrono::seconds(60)));

    // The programme file goes to the scratch folder; answerFile makes the next file dialog return
    // it.
    const QString programme = QString::fromStdString((test::scratchDir() / "alt3.seq").string());
    QFile source(programme);
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write("FOR 3 { { 1 100 0 2 100 0 } }\n");
    source.close();
    prompt.answerFile(programme);
    TFormEditSeq& editor = *windows->FormEditSeq;
    // BtSelSeq opens the editor modally; inside its loop BtOpen loads the answered file and reject
    // closes the editor.
    const qdx::test::ModalAnswer openProgramme(
        [&](QWidget&) {
            editor.findChild<QToolButton*>("BtOpen")->click();
            editor.reject();
        },
        &editor);
    dipperChild<QAbstractButton>(*windows, "BtSelSeq")->click();
    // The Auto page must be current when Go is clicked, and is still the active page once it runs.
    dipperChild<QTabWidget>(*windows, "PCDipMethod")->setCurrentIndex(int(DipPage::Auto));
    const qint64 expId = dm().TblExp.value("Exp_ID").toLongLong();
    const QString file = dm().experimentFileName();
    dipperChild<QAbstractButton>(*windows, "SBGo")->click();
    ASSERT_TRUE(module().DipRunning);
    ASSERT_EQ(dipper.activePage(), DipPage::Auto);
    ASSERT_TRUE(pumpUntil([&] { return !module().ExpReady; }, std::chrono::seconds(120)))
        << "alternate state " << module().DipState << ", "
        << prompt.messages().join("|").toStdString();
    EXPECT_TRUE(prompt.messages().empty()) << prompt.messages().join("|").toStdString();
    EXPECT_EQ(form().statusText(1), "Select a new Experiment");

    const auto layers = lbdata::testing::rawQuery(
        file, "SELECT LayerNo, Trough, UpperLimit, LowerLimit FROM LBDipLay ORDER BY rowid");
    // The three cycles give six layers: 1 + i % 2 gives troughs 1, 2, 1, 2, 1, 2, each with limits
    // 0 and -50.
    ASSERT_EQ(layers.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(layers[i][0].toInt(), i);
        EXPECT_EQ(layers[i][1].toInt(), 1 + i % 2) << i;
        EXPECT_EQ(layers[i][2].toDouble(), 0);
        EXPECT_EQ(layers[i][3].toDouble(), -50);
    }
    const auto alt = lbdata::testing::rawQuery(file, "SELECT Method_ID, AutoFile FROM LBAltPar");
    ASSERT_EQ(alt.size(), 1u);
    // Method 3 is stored with only the file's name, not its path.
    EXPECT_EQ(alt[0][0].toInt(), 3);
    EXPECT_EQ(alt[0][1].toString(), "alt3.seq");
    EXPECT_FALSE(tableExists(file, "LBDipPar"));
    EXPECT_EQ(browseProgramId(expId), "2");

    // A second alternate experiment in the same run keeps the programme and its file name and
    // runs it again from its first record: down in trough 1 first. Stopped after that first
    // part with the data kept, it leaves the part in its own file.
    ASSERT_NO_FATAL_FAILURE(startDipping(*windows, 2, 50));
    // The new experiment shows the programme's file name kept from the first run.
    EXPECT_EQ(dipperChild<QLineEdit>(*windows, "DBEAutoFile")->text(), "alt3.seq");
    holdPressure(*windows, 0);
    holdPressure(*windows, 1);
    ASSERT_TRUE(pumpUntil([&] { return module().Tr0.State == 14 && module().Tr1.State == 14; },
                          std::chrono::seconds(60)));
    dipperChild<QTabWidget>(*windows, "PCDipMethod")->setCurrentIndex(int(DipPage::Auto));
    const qint64 secondId = dm().TblExp.value("Exp_ID").toLongLong();
    const QString second = dm().experimentFileName();
    dipperChild<QAbstractButton>(*windows, "SBGo")->click();
    ASSERT_TRUE(module().DipRunning);
    // Stopped when LayerCount reaches 1; the Yes queued next keeps the data.
    ASSERT_TRUE(pumpUntil([&] { return module().LayerCount == 1; }, std::chrono::seconds(60)))
        << "alternate state " << module().DipState << ", "
        << prompt.messages().join("|").toStdString();
    prompt.answer(PromptButton::Yes);
    dipperChild<QAbstractButton>(*windows, "SBStop")->click();
    ASSERT_TRUE(pumpUntil([&] { return !module().ExpReady; }, std::chrono::seconds(60)))
        << prompt.messages().join("|").toStdString();
    EXPECT_EQ(prompt.messages(), QStringList{"Do you want to keep the data ?"});
    const auto secondLayers =
        lbdata::testing::rawQuery(second, "SELECT Exp_ID, LayerNo, Trough FROM LBDipLay");
    ASSERT_EQ(secondLayers.size(), 1u);
    EXPECT_EQ(secondLayers[0][0].toLongLong(), secondId);
    EXPECT_EQ(secondLayers[0][1].toInt(), 0);
    EXPECT_EQ(secondLayers[0][2].toInt(), 1);
    const auto secondAlt =
        lbdata::testing::rawQuery(second, "SELECT Exp_ID, Method_ID, AutoFile FROM LBAltPar");
    ASSERT_EQ(secondAlt.size(), 1u);
    EXPECT_EQ(secondAlt[0][0].toLongLong(), secondId);
    EXPECT_EQ(secondAlt[0][1].toInt(), 3);
    EXPECT_EQ(secondAlt[0][2].toString(), "alt3.seq");
    // The first file still holds its six layers.
    EXPECT_EQ(lbdata::testing::rawQuery(file, "SELECT count(*) FROM LBDipLay")[0][0].toInt(), 6);
    EXPECT_EQ(browseProgramId(secondId), "2");
}
