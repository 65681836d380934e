// The LB control program end to end: its windows in this process (or the quorlan program, or
// a recorder to kill) on the real device server, which drives the simulated instrument.

#include "devlink/ChannelNames.h"
#include "devlink/MessageQueue.h"
#include "devlink/Messages.h"
#include "devlink/RegistryValues.h"
#include "lbcontrol/engine/TExpDevModule.h"
#include "lbcontrol/forms/LBControlWindows.h"
#include "lbcontrol/forms/TFormDipper0Ctrls.h"
#include "lbcontrol/forms/TFormEditSeq.h"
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

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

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

namespace {

using lbforms::testing::setRow;

// What the set-up dialog's Start tells the dipper window for a dipping experiment.
void dippingExperimentStarted(TFormDipper0Ctrls& dipper, bool alternate) {
    using lbengine::DipperEnabler;
    for (DipperEnabler which : {DipperEnabler::Head, DipperEnabler::Method})
        dipper.setCondition(which, "DipExp", true);
    for (const char* keep : {"KeepBrr0", "KeepBrr1"})
        dipper.setCondition(DipperEnabler::Method, keep, true);
    for (DipperEnabler which : {DipperEnabler::Dipper1, DipperEnabler::Dipper2})
        dipper.setCondition(which, "ExpType", true);
    dipper.showDippingPages(alternate);
}

// A filled-in dipping experiment (Program_ID 1 or 2) on a 20 x 1 mm substrate, started.
void startDipping(LBControlWindows& windows, int programId, double substrateHeight) {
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
    lbforms::testing::startExperiment(windows);
    dippingExperimentStarted(*windows.FormDipper0Ctrls, programId == 2);
}

// Go/Hold of a trough to 20 mN/m, recorded from Go on.
void holdPressure(LBControlWindows& windows, int trough) {
    lbdata::TDMExp& dm = *windows.DMExp;
    db::Table& par = trough == 0 ? dm.TblTr0Par : dm.TblTr1Par;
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
    run.GoKind = lbengine::kGoHold;
    run.Request = lbengine::kRequestGo;
    if (trough == 0)
        module.SetTr0Running(true);
    else
        module.SetTr1Running(true);
}

template <class T> T* dipperChild(LBControlWindows& windows, const char* name) {
    return windows.FormDipper0Ctrls->findChild<T*>(QLatin1String(name));
}

QString browseProgramId(qint64 expId) {
    const auto rows = lbdata::testing::rawQuery(
        lbdata::testing::commonDataPath() + "LBExpBrowse.abs",
        QStringLiteral("SELECT Program_ID FROM LBExpBrw WHERE Exp_ID = %1").arg(expId));
    return rows.size() == 1 ? rows[0][0].toString() : QString();
}

bool tableExists(const QString& file, const char* table) {
    return !lbdata::testing::rawQuery(
                file, QStringLiteral("SELECT name FROM sqlite_master WHERE name = '%1'")
                          .arg(QLatin1String(table)))
                .empty();
}

} // namespace

TEST_F(QuorlanEndToEnd, AutoDipDepositsThreeStrokesOnceTheBarrierHoldsItsPressure) {
    startInstrument("single-trough", 10);
    ASSERT_TRUE(showMainWindow());
    startDipping(*windows, 1, 30);
    setRow(dm().TblDipPar, {{"UpperLimit", 5.0},
                            {"LowerLimit", -20.0},
                            {"UpperDelay", 1.0},
                            {"LowerDelay", 1.0},
                            {"SpdUp", 100.0},
                            {"SpdDown", 100.0},
                            {"NoOfLayers", 3},
                            {"WaitToDip", 0.0}});
    auto* autoDip = dipperChild<QCheckBox>(*windows, "CBAutoDip");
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
        EXPECT_GE(row[0].toDouble(), -0.020 - 1e-9);
        EXPECT_LE(row[0].toDouble(), 1e-9);
    }
    EXPECT_TRUE(tableExists(file, "LBDipPar"));
    EXPECT_FALSE(tableExists(file, "LBAltPar"));
    EXPECT_EQ(browseProgramId(expId), "1");
}

TEST_F(QuorlanEndToEnd, AnAutomaticAlternateRunDipsThreeCyclesFromItsProgramme) {
    startInstrument("default", 20);
    ASSERT_TRUE(showMainWindow());
    startDipping(*windows, 2, 50);
    TFormDipper0Ctrls& dipper = *windows->FormDipper0Ctrls;
    dipperChild<QAbstractButton>(*windows, "SBInit")->click();
    ASSERT_TRUE(pumpUntil(
        [&] {
            return module().AltManRequest == 0 && module().AltManState == 0 &&
                   module().Dipper0ManState == 0 && module().Dipper1ManState == 0;
        },
        std::chrono::seconds(60)))
        << "head init state " << module().AltManState;
    EXPECT_TRUE(dipperChild<QAbstractButton>(*windows, "SBStop")->isChecked());

    holdPressure(*windows, 0);
    holdPressure(*windows, 1);
    ASSERT_TRUE(pumpUntil([&] { return module().Tr0.State == 14 && module().Tr1.State == 14; },
                          std::chrono::seconds(60)));

    const QString programme = QString::fromStdString((test::scratchDir() / "alt3.seq").string());
    QFile source(programme);
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write("FOR 3 { { 1 100 0 2 100 0 } }\n");
    source.close();
    prompt.answerFile(programme);
    TFormEditSeq& editor = *windows->FormEditSeq;
    QTimer::singleShot(0, &editor, [&] {
        editor.findChild<QToolButton*>("BtOpen")->click();
        editor.reject();
    });
    dipperChild<QAbstractButton>(*windows, "BtSelSeq")->click();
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
    ASSERT_EQ(layers.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(layers[i][0].toInt(), i);
        EXPECT_EQ(layers[i][1].toInt(), 1 + i % 2) << i;
        EXPECT_EQ(layers[i][2].toDouble(), 0);
        EXPECT_EQ(layers[i][3].toDouble(), -50);
    }
    const auto alt = lbdata::testing::rawQuery(file, "SELECT Method_ID, AutoFile FROM LBAltPar");
    ASSERT_EQ(alt.size(), 1u);
    EXPECT_EQ(alt[0][0].toInt(), 3);
    EXPECT_EQ(alt[0][1].toString(), "alt3.seq");
    EXPECT_FALSE(tableExists(file, "LBDipPar"));
    EXPECT_EQ(browseProgramId(expId), "2");
}
