// The LB control program end to end: its windows in this process (or the quorlan program, or
// a recorder to kill) on the real device server, which drives the simulated instrument.

#include "devlink/ChannelNames.h"
#include "devlink/MessageQueue.h"
#include "devlink/Messages.h"
#include "devlink/RegistryValues.h"
#include "lbcontrol/engine/TExpDevModule.h"
#include "lbcontrol/forms/LBControlWindows.h"
#include "platform/db/Database.h"
#include "platform/ipc/FileLock.h"
#include "platform/process/Process.h"
#include "platform/progstring/ProgramStringReader.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "platform/registry/Registry.h"
#include "platform/serial/PortMap.h"
#include "tests/lbcontrol/IsothermRequests.h"
#include "tests/lbdata/LBTestSupport.h"
#include "tests/support/PumpEvents.h"
#include "tests/support/ServerCleanup.h"
#include "tests/support/SimulatorProcess.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

using namespace qdx;
using namespace qdx::lbforms;
using lbengine::TExpDevModule;

namespace {

using test::pumpUntil;

constexpr const char* kServerLock = devlink::kServerInstanceLock;
constexpr char kPrimaryClientLock[] = "clntlive1.mtx";
constexpr auto kBound = std::chrono::seconds(60);

// The simulated instrument on COM1, the clients' port 1 and the server found beside the
// tests' programs; whatever server a test started is ended with it.
class QuorlanEndToEnd : public ::testing::Test {
protected:
    void startInstrument(const std::string& chain, double timeScale = 1) {
        test::SimulatorOptions options;
        options.chain = chain;
        options.extraArguments = {"--time-scale", std::to_string(timeScale)};
        simulator = std::make_unique<test::SimulatorProcess>(options);
        ASSERT_TRUE(setSerialPortPath(1, QString::fromStdString(simulator->busPath())));
        ASSERT_TRUE(Registry(RegistryHive::CurrentUser)
                        .writeDword(QString::fromLatin1(devlink::kOrvelKey),
                                    QString::fromLatin1(devlink::kComPortValue), 1));
        const std::string path = test::programDir().string() + ":" + std::getenv("PATH");
        setenv("PATH", path.c_str(), 1);
        lbdata::testing::installCommonData();
    }
    bool showMainWindow() {
        windows.emplace();
        return form().FormShow();
    }
    // The server the program under test attaches to instead of starting its own: that one
    // would outlive the program, out of this process's reach.
    void startServer() {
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
    void TearDown() override {
        windows.reset();
        if (server) {
            server->terminate();
            if (!server->waitForExit(10000))
                server->kill();
            server->waitForExit(5000);
        }
    }

    TForm1& form() { return *windows->Form1; }
    TExpDevModule& module() { return *form().devModule(); }
    lbdata::TDMExp& dm() { return *windows->DMExp; }

    ScriptedPrompt prompt;
    std::unique_ptr<test::SimulatorProcess> simulator;
    std::unique_ptr<ChildProcess> server;
    // Ends the server the windows started, before the simulator goes.
    test::ServerCleanup serverCleanup;
    std::optional<LBControlWindows> windows;
};

} // namespace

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

TEST_F(QuorlanEndToEnd, AnIsothermDrivenByRequestsHoldsItsTargetAndRecordsItsRows) {
    startInstrument("default", 5);
    ASSERT_TRUE(showMainWindow());
    lbforms::testing::startIsotherm(*windows);
    ASSERT_TRUE(pumpUntil([&] { return module().Tr0.State == 14; }, std::chrono::seconds(120)))
        << "state " << module().Tr0.State << ", " << prompt.messages().join("|").toStdString();
    EXPECT_EQ(form().statusText(3), "Controlling...");
    EXPECT_GT(windows->FormIsoGraph->pointCount(), 1);
    // A few rows while the barrier keeps the target.
    const int rowsAtTarget = module().Tr0.RowCount + 3;
    ASSERT_TRUE(pumpUntil([&] { return module().Tr0.RowCount >= rowsAtTarget; }, kBound));

    const QString file = dm().experimentFileName();
    module().Tr0.Request = lbengine::kRequestEnd;
    ASSERT_TRUE(pumpUntil([&] { return !module().ExpRunning && !module().ExpReady; }, kBound));
    EXPECT_TRUE(prompt.shown().empty()) << prompt.messages().join("|").toStdString();
    form().show();
    EXPECT_TRUE(form().close()); // nothing runs: the close rules let it go
    EXPECT_EQ(form().devModule(), nullptr);
    EXPECT_FALSE(ipc::FileLock::isHeld(kPrimaryClientLock));

    const auto rows = lbdata::testing::rawQuery(
        file, "SELECT Status, Record_no, Balance0 FROM LBTr0Res ORDER BY Record_no");
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows.front()[0].toInt(), 1);
    EXPECT_EQ(rows.front()[1].toInt(), 1);
    EXPECT_EQ(rows.back()[0].toInt(), 2); // held at the target
    const double lastPressure = -1e6 * rows.back()[2].toDouble() / 39.24;
    EXPECT_NEAR(lastPressure, 20, 1);
    const auto index =
        lbdata::testing::rawQuery(lbdata::testing::commonDataPath() + "LBExpBrowse.abs",
                                  "SELECT Exp_ID, FileName FROM LBExpBrw");
    ASSERT_EQ(index.size(), 1u);
    EXPECT_EQ(index[0][0].toLongLong(), dm().TblExp.value("Exp_ID").toLongLong());
    EXPECT_EQ(index[0][1].toString(), file);
}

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
    EXPECT_EQ(prompt.messages(), QStringList{"Can't continue. Device server has died"});
}

TEST_F(QuorlanEndToEnd, TheProgramRunsOnTheSimulatorAndClosesOnSigterm) {
    startInstrument("default");
    startServer();
    const QString program = QString::fromStdString((test::programDir() / "quorlan").string());
    EXPECT_EQ(progstring::readProgramString(program.toStdString(), 1094),
              "QdxOrvelApp:LB control software");

    ChildProcess quorlan(program, {});
    ASSERT_EQ(quorlan.error(), 0);
    ASSERT_TRUE(pumpUntil([] { return ipc::FileLock::isHeld(kPrimaryClientLock); }, kBound));
    ASSERT_TRUE(quorlan.terminate());
    EXPECT_EQ(quorlan.waitForExit(20000), 0);
    EXPECT_FALSE(ipc::FileLock::isHeld(kPrimaryClientLock));
    EXPECT_TRUE(QFile::exists(lbdata::testing::commonDataPath() + "LBParameters.abs"));
}

TEST_F(QuorlanEndToEnd, ARecorderKilledOutrightKeepsEveryRowItReportedASecondBefore) {
    using Steady = std::chrono::steady_clock;
    startInstrument("default", 5);
    startServer();
    QProcess recorder;
    recorder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    recorder.start(QStringLiteral(QDX_ISOTHERM_RECORDER), {});
    ASSERT_TRUE(recorder.waitForStarted());
    QString file;
    std::vector<std::pair<int, Steady::time_point>> reported;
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
            return Steady::now() - reported.front().second > std::chrono::milliseconds(2500);
        },
        kBound));
    recorder.kill();
    const Steady::time_point killedAt = Steady::now();
    ASSERT_TRUE(recorder.waitForFinished(10000));
    int kept = 0;
    for (const auto& [row, at] : reported) {
        if (killedAt - at >= std::chrono::seconds(1))
            kept = row;
    }
    ASSERT_GT(kept, 0);

    db::Database reader("LBData", file);
    reader.open(db::Database::Access::ReadOnly);
    QSqlQuery check(reader.connection());
    ASSERT_TRUE(check.exec("PRAGMA integrity_check") && check.next());
    EXPECT_EQ(check.value(0).toString(), "ok");
    check.finish();
    QSqlQuery numbers(reader.connection());
    ASSERT_TRUE(numbers.exec("SELECT Record_no FROM LBTr0Res ORDER BY rowid"));
    int expected = 1;
    while (numbers.next() && expected <= kept)
        EXPECT_EQ(numbers.value(0).toInt(), expected++);
    EXPECT_GT(expected, kept);
}
