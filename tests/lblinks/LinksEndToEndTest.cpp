// The four links around the experiment engine on the device server hadrix and the simulated
// instrument (time running 20 times faster), with a private session bus, a real broker, the
// scripted BAM service and, for the meter, the real vexel on its simulated sound card: a remote
// client runs an isotherm, the published values follow the readout, a grab while recording
// names its image, and the BAM lift stops at its end switch.

#include "devlink/ChannelNames.h"
#include "devlink/MessageQueue.h"
#include "lbcontrol/data/TDMExp.h"
#include "lbcontrol/data/TLBDataModule.h"
#include "lbcontrol/engine/TExpDevModule.h"
#include "lbcontrol/links/EngineBamHost.h"
#include "lbcontrol/links/Plimadapter.h"
#include "lbcontrol/links/TBamServer.h"
#include "lbcontrol/links/TFormBamCtrls.h"
#include "lbcontrol/links/TFormLBComm.h"
#include "lbcontrol/links/TFormSender.h"
#include "lbcontrol/links/Trough1Adapter.h"
#include "platform/dbus/ActivationFile.h"
#include "platform/dbus/Proxy.h"
#include "platform/dbus/SystemInterfaces.h"
#include "platform/ipc/FileLock.h"
#include "platform/process/Process.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "tests/lbdata/LBTestSupport.h"
#include "tests/lblinks/PublishedValues.h"
#include "tests/lblinks/RemoteClient.h"
#include "tests/support/FakeBamService.h"
#include "tests/support/MosquittoBroker.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/PumpEvents.h"
#include "tests/support/SimulatorProcess.h"
#include "tests/support/StopProcess.h"
#include "tests/support/TestEnvironment.h"

#include <QDateTime>
#include <QLabel>
#include <QRegularExpression>
#include <QSlider>
#include <QTcpSocket>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

using namespace qdx;
using namespace qdx::lblinks;
using namespace qdx::lblinks::testing;
using namespace qdx::test;
using namespace std::chrono_literals;
using lbengine::TExpDevModule;

namespace {

// The trough-1 barrier window's buttons as far as the remote control presses them: Go and
// Go/Hold hand the parameter row's choices and the request to the engine, Stop ends the part.
class BarrierButtons : public QWidget {
public:
    // Makes the eight buttons as checkable tool buttons owned by this widget through their Qt
    // parent, each findable by its object name; only the three wired below do anything when
    // clicked.
    BarrierButtons(TExpDevModule& module, lbdata::TDMExp& dm) : module_(module), dm_(dm) {
        for (const char* name : {"SBStop", "SBGo", "SBGoHold", "BtPause", "SBFwd", "SBBwd",
                                 "BtZeroBal", "BtZeroPos"}) {
            auto* button = new QToolButton(this);
            button->setObjectName(QLatin1String(name));
            button->setCheckable(true);
        }
        on("SBGo", [this] { go(lbengine::kGo); });
        on("SBGoHold", [this] { go(lbengine::kGoHold); });
        // Stop only posts the end request to Tr0 and leaves Running as it is, which is why the
        // test later waits for the engine itself to clear Tr0.Running.
        on("SBStop", [this] { module_.Tr0.Request = lbengine::kRequestEnd; });
    }

private:
    // Looks the button up by object name, so the name must be one created in the constructor or
    // the click is never connected.
    template <typename F> void on(const char* name, F action) {
        connect(findChild<QToolButton*>(QLatin1String(name)), &QToolButton::clicked, this, action);
    }
    // Fills every field of the run from the parameter row before posting the Go request and
    // marking trough 0 running, so the request never meets a half-filled run.
    void go(int kind) {
        // Reads the row as it stands at the click, so values a remote request wrote into it
        // earlier, such as TargetFwd and RateFwd, are the ones that run.
        const db::Record& par = dm_.TblTr0Par.currentRecord();
        lbengine::TroughRun& run = module_.Tr0;
        run.CompType = par.asInteger(QStringLiteral("CompType"));
        run.TargetType = par.asInteger(QStringLiteral("TargetType"));
        run.RecType = par.asInteger(QStringLiteral("RecType"));
        run.Cycles = par.asInteger(QStringLiteral("NoOfCycles"));
        run.GoKind = kind;
        run.Request = lbengine::kRequestGo;
        module_.SetTr0Running(true);
    }

    // Held by reference: the engine and data module belong to the fixture and outlive this widget,
    // which lives in the test body.
    TExpDevModule& module_;
    lbdata::TDMExp& dm_;
};

// Each test gets a freshly started simulator and device server, data modules on installed common
// data, and an engine opened on those devices; TearDown undoes them in reverse.
class LinksEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        sim = std::make_unique<SimulatorProcess>(
            SimulatorOptions{"default", true, 0, {"--time-scale", "20"}});
        // A fatal assertion here ends SetUp and skips the test body, but TearDown still runs,
        // which is why it checks engine and server for null.
        ASSERT_TRUE(useAsComPort1(*sim));
        server = std::make_unique<ChildProcess>(
            QString::fromStdString((programDir() / "hadrix").string()), QStringList{"-m"});
        ASSERT_EQ(server->error(), 0);
        // The engine is opened only once the server holds its instance lock and its system
        // channel's queue is open, so DevOpen runs against a server that is up.
        ASSERT_TRUE(pumpUntil([] {
            return ipc::FileLock::isHeld(devlink::kServerInstanceLock) &&
                   devlink::MessageQueue(devlink::kSystemChannel).IsOpen();
        }));

        // Common data must be in place before the data module is built on it; the optionals let
        // that construction wait until here.
        lbdata::testing::installCommonData();
        common.emplace();
        dm.emplace(*common);
        dm->LoadParameters();
        // The experiment row is posted before the file name is made; the end-to-end test later
        // queries that same file for its result rows.
        setRow(dm->TblExp, {{"Exp_ID", 20261213100000001LL},
                            {"User", "anna"},
                            {"Name", "Remote"},
                            {"ExpDate", 46369.4},
                            {"Program_ID", 0},
                            {"Bal0Wetted_length", 39.24},
                            {"Bal1Wetted_length", 39.24},
                            {"Trough", "Standard"},
                            {"Trough_width", 75.0},
                            {"Trough_area", 24300.0},
                            {"Symmetric_compression", true}});
        dm->MakeExperimentFileName();

        engine = std::make_unique<TExpDevModule>(*common, *dm);
        ASSERT_NO_THROW(engine->DevOpen(false));
        // Barrier capabilities follow what DevOpen actually found rather than being assumed.
        lbengine::Capabilities& caps = engine->standIns().mainWindow.caps;
        caps.HasBarrier0 = engine->Barrier0 != nullptr;
        caps.HasBarrier1 = engine->Barrier1 != nullptr;
        caps.Barrier0MaxSpeed = caps.Barrier1MaxSpeed = 200;
        // Whichever dipper answers at address 0xAA becomes the BAM lift, and its dipper slot is
        // cleared so it is not driven as a dipper as well.
        for (devlink::Device** dipper : {&engine->Dipper0, &engine->Dipper1, &engine->Dipper2}) {
            if (*dipper && (*dipper)->Address() == 0xAA) {
                engine->BamLift = *dipper;
                *dipper = nullptr;
            }
        }
        ASSERT_NE(engine->BamLift, nullptr);
        caps.HasBamLift = true;
        // 60.0 / 60000 gives 0.001; with the slider's ten steps of a tenth each, a slider at 10
        // moves the lift at this full speed.
        caps.BamLiftMaxSpeed = 60.0 / 60000; // the simulated lift's 60 mm/min
        engine->SetExpReady(true);
    }
    // DevClose must come before the engine is destroyed, and the server is stopped only after the
    // engine has let go of it.
    void TearDown() override {
        if (engine)
            engine->DevClose();
        engine.reset();
        if (server)
            stopProcess(*server, 10000);
    }
    // One edit and post per call: every field is set inside the same edit, so the row is stored
    // once with all values.
    static void setRow(db::Table& table, const std::vector<std::pair<QString, QVariant>>& values) {
        table.edit();
        for (const auto& [field, value] : values)
            table.setValue(field, value);
        table.post();
    }

    // Declared first, so the prompt is built before and destroyed after every other member.
    ScriptedPrompt prompt;
    std::unique_ptr<SimulatorProcess> sim;
    std::unique_ptr<ChildProcess> server;
    std::optional<lbdata::TLBDataModule> common;
    std::optional<lbdata::TDMExp> dm;
    std::unique_ptr<TExpDevModule> engine;
};

} // namespace

TEST_F(LinksEndToEnd, ARemoteClientRunsAnIsothermThatIsPublishedAndGrabbed) {
    // The bus, the scripted BAM service and the broker are declared before the links, so they
    // outlive everything that talks to them.
    PrivateSessionBus bus;
    FakeBamService bamService;
    MosquittoBroker broker;

    BarrierButtons barrierWindow(*engine, *dm);
    Trough1Adapter trough(*engine, dm->TblTr0Par, barrierWindow);
    // The port the remote control actually listens on is read back through serverPort() for the
    // client.
    TFormLBComm remote(trough, RemoteControlSettings{{"127.0.0.1"}, 0});
    TFormSender sender(broker.port());
    TBamServer bamServer;
    ASSERT_TRUE(bamServer.Connect());
    EngineBamHost bamHost(*engine);
    TFormBamCtrls bamWindow;
    bamWindow.setHost(&bamHost);
    bamWindow.setImageServer(&bamServer);
    // Wiring the views lets the engine reach the remote control, the sender and the BAM window and
    // server while it runs.
    lbengine::EngineViews& views = engine->views();
    views.remoteControl = &remote;
    views.dataSender = &sender;
    views.bamWindow = &bamWindow;
    views.bamServer = &bamServer;
    engine->standIns().mainWindow.caps.BamOn = true;

    RemoteClient client(remote.serverPort());
    // The client's first reading is only compared once the readout has a barrier value, within 0.5
    // of it.
    ASSERT_TRUE(
        pumpUntil([&] { return engine->standIns().mainWindow.readout.LDBrr0.has_value(); }, 30s));
    EXPECT_NEAR(client.value("BarrierPosition"),
                engine->standIns().mainWindow.readout.LDBrr0->toDouble(), 0.5);
    EXPECT_EQ(client.state(), "Stopped");

    // A go_hold request with target 15 and speed 20 is answered only after writing both into the
    // parameter row, as the next two checks show.
    const Answer started =
        client.ask("<ControlRequest id=\"go\"><Target>15</Target><BarrierSpeed>20</BarrierSpeed>"
                   "<BarrierState>go_hold</BarrierState></ControlRequest>");
    EXPECT_EQ(started.kind, "ControlResponse") << started.text.toStdString();
    EXPECT_EQ(dm->TblTr0Par.currentRecord().asDouble("TargetFwd"), 15);
    EXPECT_EQ(dm->TblTr0Par.currentRecord().asDouble("RateFwd"), 20);
    EXPECT_TRUE(pumpUntil([&] { return client.state() == "Compressing"; }, 30s));
    // A second go while the trough is compressing is refused with a message instead of restarting
    // the run.
    EXPECT_EQ(client
                  .ask("<ControlRequest id=\"again\"><BarrierState>go</BarrierState>"
                       "</ControlRequest>")
                  .text,
              "Experiment already running");

    // A grab while the trough records waits for the next row, which names the image.
    ASSERT_TRUE(pumpUntil([&] { return engine->Tr0.RowsRecorded; }, 60s));
    // Grabbing only after a row is recorded ensures the trough is recording, so the grab waits for
    // its next row.
    bamWindow.findChild<QAbstractButton*>("BtGrab")->click();
    ASSERT_TRUE(pumpUntil([&] { return bamService.callCount("Grab") == 1; }, 30s));
    const QVariantList grab = bamService.calls()[0].arguments;
    const QString name = engine->BamImageName;
    EXPECT_TRUE(QRegularExpression("^1\\d{12}00\\.jpg$").match(name).hasMatch())
        << name.toStdString();
    // Days since 1899-12-30 as a fraction, in the same day units the image name is built from.
    const double days =
        QDateTime(QDate(1899, 12, 30), QTime(0, 0)).msecsTo(QDateTime::currentDateTime()) /
        86400000.0;
    // The first 13 characters must equal (days − 37775) × 1e7 + 1e12 within 1e7 × 120 / 86400 ≈ 13
    // 889, i.e. within two minutes of the test's clock; for example days = 37776 gives 1 000 010
    // 000 000.
    EXPECT_NEAR(name.left(13).toDouble(), (days - 37775) * 1e7 + 1e12, 1e7 * 120 / 86400.0);
    // The grab is asked for the full path under the program root's BamImages folder, with 0 as its
    // second argument.
    EXPECT_EQ(grab, (QVariantList{lbdata::testing::programRoot() + "BamImages/" + name, 0}));

    ASSERT_TRUE(pumpUntil([&] { return client.state() == "OnTarget"; }, 180s))
        << client.state().toStdString();
    EXPECT_NEAR(client.value("SurfacePressure"), 15, 0.5);

    // The published values follow the readout: the broker's stored message first, then one
    // a second while the engine runs.
    const auto third = thirdPublished(broker.port(), 30s);
    EXPECT_TRUE(third.has_value());
    // Zeros stand in when no third message came, so the checks below fail instead of the test
    // throwing.
    const std::array<double, 10> published = third.value_or(std::array<double, 10>{});
    EXPECT_NEAR(published[0], 15, 0.5);
    EXPECT_NEAR(published[0], engine->standIns().mainWindow.readout.LDB0.value_or("nan").toDouble(),
                0.5);
    EXPECT_GT(published[1], 0);
    // Slot 4 stays NaN because trough 2 is not running.
    EXPECT_TRUE(std::isnan(published[4])) << "no area while trough 2 does not run";

    // Stop and a state query travel in one request and get one ControlResponse.
    EXPECT_EQ(client
                  .ask("<ControlRequest id=\"s\"><BarrierState>stop</BarrierState>"
                       "<QueryBarrierState/></ControlRequest>")
                  .kind,
              "ControlResponse");
    EXPECT_TRUE(pumpUntil([&] { return !engine->Tr0.Running; }, 30s));
    // A value the parameter row's own range refuses leaves the row as it was.
    EXPECT_EQ(client
                  .ask("<ControlRequest id=\"r\"><BarrierSpeed>1000.5</BarrierSpeed>"
                       "</ControlRequest>")
                  .text,
              "Parameter BarrierSpeed is out of range");
    // Out of range, the speed is refused: RateFwd keeps the 20 from before and the table is left
    // not editing.
    EXPECT_EQ(dm->TblTr0Par.currentRecord().asDouble("RateFwd"), 20);
    EXPECT_FALSE(dm->TblTr0Par.isEditing());
    EXPECT_EQ(client.state(), "Stopped");
    // Exactly one result row carries a BamFile, and it is the grabbed name, so the grab was tied
    // to a single recorded row.
    const auto rows = lbdata::testing::rawQuery(
        dm->experimentFileName(), "SELECT BamFile FROM LBTr0Res WHERE BamFile IS NOT NULL");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].toString(), name);
}

TEST_F(LinksEndToEnd, TheBamLiftStopsAtItsEndSwitch) {
    EngineBamHost bamHost(*engine);
    TFormBamCtrls bamWindow;
    bamWindow.setHost(&bamHost);
    engine->views().bamWindow = &bamWindow;
    bamWindow.show();
    // Slider 10 is the lift's full speed, so it reaches the end switch within the wait below.
    bamWindow.findChild<QSlider*>("TBSpd")->setValue(10);
    bamWindow.findChild<QAbstractButton*>("SBUp")->click();
    EXPECT_EQ(engine->BamLiftDirection, 1);
    // The stop button starts released; it is pressed only when the engine stops the lift at the
    // switch.
    EXPECT_FALSE(bamWindow.stopDown());
    ASSERT_TRUE(pumpUntil([&] { return bamWindow.stopDown(); }, 60s));
    EXPECT_EQ(engine->BamLiftDirection, 0);
    // Once stopped by the switch, the lift's status has its bit of value 2 set.
    EXPECT_EQ(engine->BamLift->Status() & 2, 2);
    const double top = engine->BamLift->Value(0);
    // An always-false predicate only pumps events for one second; its result is ignored.
    pumpUntil([] { return false; }, 1s);
    EXPECT_NEAR(engine->BamLift->Value(0), top, 1e-4) << "it stays at the switch";
    // The position label shows the position times 1000 with two decimals, e.g. 0.04251 shows as
    // "42.51".
    EXPECT_EQ(bamWindow.findChild<QLabel*>("LDPos")->text(),
              QString::asprintf("%.2f", 1000 * engine->BamLift->Value(0)));
}

// The real meter: started by the client through bus activation, measuring once its operator
// starts it, read at every sample, let go at the end.
TEST(MeterEndToEnd, TheClientStartsTheMeterAndReadsItsPotential) {
    ScriptedPrompt prompt;
    // The activated meter gets a simulated sound card through the bus environment, its potential
    // of 1500 being what the client must read below.
    PrivateSessionBus bus(
        {{{"QDX_AUDIO", "sim"}, {"QDX_AUDIO_SIM", "speed=0,potential=1500"}}, {}});
    // Registration must finish with exit code 0 before the client can have the bus start the
    // meter.
    ChildProcess registering(QString::fromStdString((programDir() / "vexel").string()),
                             {"-RegServer"});
    ASSERT_EQ(registering.waitForExit(30000), 0);

    Plimadapter client;
    EXPECT_EQ(client.SpmGetValue(), 0.0);
    // Before connecting the client reads 0 and the bus has started nothing; SpmConnect starts
    // exactly one process.
    EXPECT_TRUE(bus.startedProcesses().empty());
    ASSERT_EQ(client.SpmConnect(), 0);
    ASSERT_TRUE(client.connected()) << prompt.messages().join("; ").toStdString();
    EXPECT_EQ(bus.startedProcesses().size(), 1u);
    EXPECT_EQ(client.SpmGetValue(), 0.0) << "not measuring yet";

    // The operator starts the measurement in the meter's window.
    auto operatorSide = dbus::Connection::open(QString::fromStdString(bus.address()), "operator");
    dbus::Proxy meter(operatorSide, dbus::spm::kService, dbus::spm::kPath, dbus::spmInterface(),
                      5s);
    ASSERT_TRUE(meter.call("Restart").ok());
    // Readings count as right within 30 of the simulated 1500, allowing up to three minutes to
    // settle.
    EXPECT_TRUE(pumpUntil([&] { return std::abs(client.SpmGetValue() - 1500) < 30; }, 180s))
        << client.SpmGetValue();
    EXPECT_TRUE(client.lastReadingReady());
    EXPECT_TRUE(prompt.shown().empty());

    client.SpmDisconnect();
    EXPECT_FALSE(client.connected());
    // After the client lets go the meter reports status 0 but still answers calls.
    EXPECT_EQ(meter.call("Status").values.value(0).toInt(), 0) << "stopped, still serving";
    operatorSide.close();
}
