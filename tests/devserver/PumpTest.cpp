// The external dispenser on the simulated instrument: the server core in the test process with
// COM1 on the simulator's bus line and COM2 on its pump line, the pump log in the working folder
// showing every command the pump got, and clients of the real device link.

#include "tests/devserver/CoreFixture.h"
#include "tests/devserver/LinkClient.h"
#include "tests/devserver/SimulatorPorts.h"
#include "tests/devserver/TestHelpers.h"

#include "devlink/RegistryValues.h"
#include "devlink/client/Device.h"
#include "devlink/client/QdxSystem.h"
#include "devserver/bus/PumpWire.h"
#include "devserver/bus/QdxDevExtIsm.h"
#include "devserver/core/ServerInstance.h"
#include "devserver/transport/TSerialIo.h"
#include "platform/pty/PtyMaster.h"
#include "platform/registry/Registry.h"
#include "platform/serial/PortMap.h"
#include "tests/support/Eventually.h"
#include "tests/support/SimulatorProcess.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using qdx::test::eventually;
using qdx::test::LinkClient;
using qdx::test::replyField;
using qdx::test::SimulatorOptions;
using qdx::test::SimulatorProcess;
namespace dl = qdx::devlink;
namespace fs = std::filesystem;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Gives nullopt unless the value exists and is exactly 8 bytes long. Those bytes are then read as
// a double in host order.
std::optional<double> storedCalibration() {
    const auto bytes = qdx::Registry(qdx::RegistryHive::CurrentUser)
                           .readBinary(dl::kOrvelKey, qdx::bus::kExtDispCalValue);
    if (!bytes || bytes->size() != 8)
        return std::nullopt;
    double value = 0;
    std::memcpy(&value, bytes->constData(), sizeof value);
    return value;
}

// The COM number the server saves once it has found the pump; the tests expect it unset when no
// pump answered.
std::optional<std::uint32_t> savedDispenserPort() {
    return qdx::Registry(qdx::RegistryHive::CurrentUser)
        .readDword(dl::kOrvelKey, "DispenserComPort");
}

// Runs a simulator process and puts the server core on COM1 and COM2. dispenserPorts lists the
// candidate COM numbers the probe tries, in order; the default is {2}.
class PumpOnSimulator : public ::testing::Test {
protected:
    explicit PumpOnSimulator(SimulatorOptions options = {}, std::vector<int> dispenserPorts = {2})
        : sim(std::move(options)), dispenserPorts_(std::move(dispenserPorts)) {}

    // Each test works in its own scratch folder, so the server's log files are written there.
    void SetUp() override {
        folder = qdx::test::scratchDir("pump");
        fs::current_path(folder);
        // Writing both logs empty makes sentToPump and fileText see only this test's output.
        std::ofstream(folder / "0ISMLOG$.TXT").flush();
        std::ofstream(folder / "0QDXLOG$.TXT").flush();
        // COM1 is the simulator's bus line, COM2 its pump line, and COM3 a pseudo-terminal that
        // never answers.
        ASSERT_TRUE(qdx::setSerialPortPath(1, QString::fromStdString(sim.busPath())));
        ASSERT_TRUE(qdx::setSerialPortPath(2, QString::fromStdString(sim.pumpPath())));
        ASSERT_TRUE(qdx::setSerialPortPath(3, QString::fromStdString(silent.slavePath())));
        ASSERT_EQ(instance.acquire(), 0);
        qdx::Registry registry(qdx::RegistryHive::CurrentUser);
        // With no saved calibration and no saved port, every test starts as on a fresh machine;
        // the probe then stores its own calibration and port.
        registry.deleteValue(dl::kOrvelKey, qdx::bus::kExtDispCalValue);
        registry.deleteValue(dl::kOrvelKey, "DispenserComPort");
        setup.markSettingsRead();
        {
            // The dispenser setting is written under the setup's lock before the core that reads
            // it is created.
            std::lock_guard hold(setup.lock());
            setup.dispenser() = {dispenserPorts_, true};
        }
        core = std::make_unique<qdx::server::ServerCore>(setup, ui, ports,
                                                         qdx::server::ServerTimings{100, 300, 5s});
        // The server channels are opened before the core starts.
        ASSERT_EQ(core->OpenServerChannels(), 0);
        core->start();
    }
    // The core is destroyed here, while the simulator, the silent line and the objects it was
    // given are still alive.
    void TearDown() override { core.reset(); }

    std::vector<std::string> sentToPump() const {
        return qdx::test::pumpLogCommands(folder / "0ISMLOG$.TXT");
    }
    std::string fileText(const char* name) const {
        std::ifstream file(folder / name);
        return {std::istreambuf_iterator<char>(file), {}};
    }
    // The commands after the first `from` that are not the cycle's volume reads ("1:"), up to
    // and including the first volume read after them; waits until that read was sent.
    std::vector<std::string> commandsAfter(std::size_t from) const {
        eventually([&] {
            const std::vector<std::string> sent = sentToPump();
            return std::find_if(sent.begin() + std::ptrdiff_t(std::min(from, sent.size())),
                                sent.end(),
                                [](const std::string& s) { return s != "1:"; }) != sent.end() &&
                   sent.back() == "1:";
        });
        std::vector<std::string> result;
        const std::vector<std::string> sent = sentToPump();
        for (std::size_t i = from; i < sent.size(); ++i) {
            // Volume reads are skipped only while nothing has been collected; the first one after
            // a command ends the list.
            if (sent[i] == "1:" && result.empty())
                continue;
            result.push_back(sent[i]);
            if (sent[i] == "1:")
                break;
        }
        return result;
    }
    bool pumpState(const char* key, const char* value) {
        // The simulator's control channel answers with its state, and only the named field is
        // compared.
        return replyField(sim.control("state pump"), key) == value;
    }

    SimulatorProcess sim;
    qdx::PtyMaster silent; // a serial port on which nothing answers
    fs::path folder;
    qdx::server::ServerInstance instance;
    qdx::test::SimulatorPorts ports;
    qdx::test::RecordingUi ui;
    qdx::bus::ServerSetup setup;
    std::unique_ptr<qdx::server::ServerCore> core;

private:
    // Copied into the setup's dispenser setting in SetUp.
    std::vector<int> dispenserPorts_;
};

TEST_F(PumpOnSimulator, BusStartProbesThePumpAndPublishesItAsTheFirstRecord) {
    LinkClient client(1);
    ASSERT_EQ(client.connect(), 0);
    const std::vector<std::string> sent = sentToPump();
    // The first ten commands are the probe's. The calibration, 4e-05, and the port, 2, are then in
    // the registry.
    ASSERT_GE(sent.size(), 10u);
    EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 10),
              (std::vector<std::string>{"1-", "1x!", "1r400001", "1!", "1J", "1S000000", "1L", "1B",
                                        "1H", "1W"}));
    EXPECT_EQ(storedCalibration(), 4e-05);
    EXPECT_EQ(savedDispenserPort(), 2u);

    // The pump is published as record 0 at 0xA3, ahead of the bus devices, whose records start at
    // 1.
    const dl::DeviceRecord& pump = *client.block().Record(0);
    EXPECT_EQ(pump.address, 0xA3);
    EXPECT_EQ(pump.position, 0);
    EXPECT_EQ(double(pump.dataToSi0), 4e-05);
    EXPECT_NEAR(double(pump.siToDrive0), 6e7, 1.0);
    EXPECT_EQ(double(pump.dataToSi1), 0.0);
    EXPECT_EQ(double(pump.siToDrive1), 0.0);
    EXPECT_EQ(double(pump.version), 150.0);
    EXPECT_EQ(pump.negativeDriveLimit, 0);
    EXPECT_EQ(pump.positiveDriveLimit, 6000);
    EXPECT_EQ(pump.negativeDriveBound, 0);
    EXPECT_EQ(pump.positiveDriveBound, 0);
    EXPECT_EQ(client.block().Record(1)->position, 1);
    // Every cycle reads the pump's volume.
    ASSERT_TRUE(client.waitCycle());
    ASSERT_TRUE(client.waitCycle());
    // Two full cycles later the newest command in the log is a volume read.
    EXPECT_EQ(sentToPump().back(), "1:");
    EXPECT_TRUE(ui.shown().empty());
}

TEST_F(PumpOnSimulator, ClientsNameThePumpTheFirstDispenser) {
    dl::QdxSystem link(1, false);
    ASSERT_TRUE(link.HasDevices()) << link.LastError();
    // The pump and the chain's 0xA4 are named Dispenser0 and Dispenser1, and 0xA0 and 0xA1 are the
    // barriers. No third barrier exists.
    const std::pair<const char*, int> expected[] = {
        {"Dispenser0", 0xA3}, {"Dispenser1", 0xA4}, {"Barrier0", 0xA0}, {"Barrier1", 0xA1}};
    for (const auto& [name, address] : expected) {
        const dl::Device* device = link.FindDevice(name);
        ASSERT_NE(device, nullptr) << name;
        EXPECT_EQ(device->Address(), address) << name;
    }
    EXPECT_EQ(link.FindDevice("Dispenser0")->recordIndex(), 0);
    EXPECT_EQ(link.FindDevice("Barrier2"), nullptr);
}

TEST_F(PumpOnSimulator, CommandsBecomeThePumpsOwn) {
    LinkClient client(1);
    ASSERT_EQ(client.connect(), 0);
    std::size_t from = sentToPump().size();
    // Asks for 8000, but the pump ends at speed 6000, the record's positive drive limit. The
    // commands sent are W, S006000 and H, then a volume read.
    ASSERT_EQ(client.command(qdx::test::intsCommand(0xA3, '5', 8000, 0)), 0);
    ASSERT_TRUE(eventually([&] { return pumpState("speed", "6000"); }));
    EXPECT_TRUE(pumpState("running", "1"));
    EXPECT_EQ(commandsAfter(from), (std::vector<std::string>{"1W", "1S006000", "1H", "1:"}));

    from = sentToPump().size();
    // A move of doubles with 0.0 first and NaN second stops the pump with S000000 and I.
    ASSERT_EQ(client.command(qdx::test::doublesCommand(0xA3, '5', 0.0, kNaN)), 0);
    ASSERT_TRUE(eventually([&] { return pumpState("running", "0"); }));
    EXPECT_EQ(commandsAfter(from), (std::vector<std::string>{"1S000000", "1I", "1:"}));

    from = sentToPump().size();
    // A mode command with a new calibration changes the record's dataToSi0, the registry value and
    // the first command sent to the pump, all to 1e-06.
    ASSERT_EQ(client.command(qdx::test::textsCommand(0xA3, '6', "PG2", "8%f1e-06")), 0);
    ASSERT_TRUE(eventually([&] { return double(client.block().Record(0)->dataToSi0) == 1e-06; }));
    EXPECT_EQ(storedCalibration(), 1e-06);
    EXPECT_EQ(commandsAfter(from).front(), "1r100000");

    from = sentToPump().size();
    ASSERT_EQ(client.command(qdx::test::intsCommand(0xA3, '4', 0, 0)), 0);
    // Code '4' alone gives W, then the next volume read; the wait makes sure both have been
    // logged.
    ASSERT_TRUE(eventually([&] { return commandsAfter(from).size() >= 2; }));
    EXPECT_EQ(commandsAfter(from), (std::vector<std::string>{"1W", "1:"}));
}

TEST_F(PumpOnSimulator, TheManualControlRegulatorDrivesThePump) {
    dl::QdxSystem link(1, true);
    ASSERT_TRUE(link.HasDevices()) << link.LastError();
    dl::Device& pump = *link.FindDevice("Dispenser0");
    // 100 microlitres a minute towards a litre more than it has pumped.
    const double rate_L_s = 100 * 1.6666666666666667e-8;
    // The target is a litre above what the pump has pumped. Both limits are the same rate, so the
    // regulator drives the pump at that rate.
    pump.Record()->setPoint = pump.Value(0) + 1.0;
    pump.Record()->lowerLimit = rate_L_s;
    pump.Record()->upperLimit = rate_L_s;
    ASSERT_EQ(link.InstallController(pump, &pump, 1.0, 1.0, 1.0, 0.5, 0.2, 0.2, 0.1), 0);
    ASSERT_TRUE(eventually([&] { return pumpState("speed", "100"); }));
    EXPECT_TRUE(pumpState("running", "1"));
    // A hold suspends the regulator and stops the pump.
    ASSERT_EQ(pump.Hold(), 0);
    EXPECT_TRUE(eventually([&] { return pumpState("running", "0"); }));
}

TEST_F(PumpOnSimulator, ASilencedPumpCostsItsWaitsAndComesBack) {
    LinkClient client(1);
    ASSERT_EQ(client.connect(), 0);
    // rfind(…, 0) == 0 tests whether the control reply starts with "ok", meaning the simulator
    // took the fault.
    ASSERT_EQ(sim.control("fault silence pump").rfind("ok", 0), 0u);
    // The ISM log records the failed exchange once the pump is silenced.
    ASSERT_TRUE(eventually([&] {
        return fileText("0ISMLOG$.TXT").find("!!! I/O failed with status 536870913!!!") !=
               std::string::npos;
    }));
    // The bus goes on without the pump's answers.
    EXPECT_TRUE(client.waitCycle(5000));
    EXPECT_TRUE(client.waitCycle(5000));
    ASSERT_EQ(sim.control("fault clear").rfind("ok", 0), 0u);
    const std::size_t from = sentToPump().size();
    ASSERT_EQ(client.command(qdx::test::intsCommand(0xA3, '5', 300, 0)), 0);
    EXPECT_TRUE(eventually([&] { return pumpState("speed", "300"); }));
    // After the fault the port is still open with one client, so the query answers 1, and the pump
    // takes commands again.
    EXPECT_EQ(client.ask(dl::scQuery, 1), 1);
    EXPECT_GT(sentToPump().size(), from);
}

// Silence costs each exchange its rounds: a second's worth instead of two keeps a probe of silent
// ports within the bus start and still gives the simulator on a busy machine time to answer; a
// longer wait for the probe's result keeps a slow machine from giving up on it.
qdx::bus::PumpTimings silenceIsCheap() {
    qdx::bus::PumpTimings timings;
    timings.line.rounds = 500;
    timings.reply = 5s;
    return timings;
}

// The timings are set in the constructor, before SetUp builds the core that uses them. The
// candidates are tried in the order 3, the silent port, then 2.
class PumpBehindASilentPort : public PumpOnSimulator {
protected:
    PumpBehindASilentPort() : PumpOnSimulator({}, {3, 2}) { ports.pumpTimings = silenceIsCheap(); }
};

TEST_F(PumpBehindASilentPort, ThePumpIsFoundOnTheNextCandidate) {
    LinkClient client(1);
    ASSERT_EQ(client.connect(), 0);
    EXPECT_EQ(client.block().Record(0)->address, 0xA3);
    EXPECT_EQ(savedDispenserPort(), 2u);
    const std::vector<std::string> sent = sentToPump();
    ASSERT_GE(sent.size(), 4u);
    // The silent port gets both greetings, "1-" then "1B". Port 2 then answers the first greeting
    // and is asked "1x!".
    EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 4),
              (std::vector<std::string>{"1-", "1B", "1-", "1x!"}));
    EXPECT_TRUE(ui.shown().empty());
}

class NoPumpAnswers : public PumpOnSimulator {
protected:
    NoPumpAnswers() : PumpOnSimulator({}, {3}) { ports.pumpTimings = silenceIsCheap(); }
};

TEST_F(NoPumpAnswers, TheChainWorksWithoutIt) {
    qdx::Registry(qdx::RegistryHive::CurrentUser).deleteValue(dl::kOrvelKey, "DispenserComPort");
    LinkClient client(1);
    ASSERT_EQ(client.connect(), 0);
    // Without a pump, record 0 is the chain's first device, 0x90, and no record has 0xA3.
    EXPECT_EQ(client.block().Record(0)->address, 0x90);
    for (int i = 0; i < client.block().DeviceCount(); ++i)
        EXPECT_NE(client.block().Record(i)->address, 0xA3);
    EXPECT_FALSE(savedDispenserPort().has_value());
    EXPECT_TRUE(client.waitCycle());
    EXPECT_TRUE(ui.shown().empty());
}

SimulatorOptions singleTrough() {
    SimulatorOptions options;
    // A simulator chain with a single trough.
    options.chain = "single-trough";
    return options;
}

class PumpBesideOneTrough : public PumpOnSimulator {
protected:
    PumpBesideOneTrough() : PumpOnSimulator(singleTrough()) {}
};

// With one trough the pump stays Dispenser0 and does not become Barrier1.
TEST_F(PumpBesideOneTrough, ThePumpIsNoSecondBarrier) {
    dl::QdxSystem link(1, false);
    ASSERT_TRUE(link.HasDevices()) << link.LastError();
    ASSERT_NE(link.FindDevice("Dispenser0"), nullptr);
    EXPECT_EQ(link.FindDevice("Dispenser0")->Address(), 0xA3);
    EXPECT_EQ(link.FindDevice("Barrier0")->Address(), 0xA0);
    EXPECT_EQ(link.FindDevice("Barrier1"), nullptr);
}

SimulatorOptions chainWithA3() {
    // A chain file whose bus has a device at 0xA3, the pump's address.
    const fs::path file = qdx::test::scratchDir("chain") / "a3.chain";
    std::ofstream(file) << "device 90\ndevice A3\ndevice A4\n";
    SimulatorOptions options;
    options.chain = file.string();
    return options;
}

class BusDeviceAtA3 : public PumpOnSimulator {
protected:
    BusDeviceAtA3() : PumpOnSimulator(chainWithA3()) {}
};

TEST_F(BusDeviceAtA3, KeepsThePumpOutOfTheChain) {
    dl::QdxSystem link(1, false);
    ASSERT_TRUE(link.HasDevices()) << link.LastError();
    // The bus device keeps 0xA3 and becomes Barrier0. The chain's 0xA4 is the only dispenser, and
    // the refusal is both shown and logged.
    EXPECT_EQ(link.deviceCount(), 3);
    EXPECT_EQ(link.FindDevice("Barrier0")->Address(), 0xA3);
    EXPECT_EQ(link.FindDevice("Dispenser0")->Address(), 0xA4);
    EXPECT_EQ(link.FindDevice("Dispenser1"), nullptr);
    const std::string message = "External dispenser not used: address A3 is taken by a bus device";
    EXPECT_EQ(ui.shown(), (std::vector<std::string>{"ERROR: " + message}));
    EXPECT_NE(fileText("0QDXLOG$.TXT").find(message), std::string::npos);
    // The pump's line is free again.
    EXPECT_TRUE(qdx::transport::ComPortExists(2));
}

// The pump device alone on the simulator's pump line, driven as the port worker drives it.
class PumpDevice : public ::testing::Test {
protected:
    // Lends the test the device lock that guards the record.
    class Pump : public qdx::bus::QdxDevExtIsm {
    public:
        using QdxDevExtIsm::QdxDevExtIsm;
        // Exposes the lock that the record updates wait for, so a test can hold it.
        std::recursive_timed_mutex& deviceLock() { return lock_; }
    };

    // Only COM2 is mapped to the simulator's pump line; no server core runs.
    void SetUp() override {
        folder = qdx::test::scratchDir("pump");
        fs::current_path(folder);
        std::ofstream(folder / "0ISMLOG$.TXT").flush();
        ASSERT_TRUE(qdx::setSerialPortPath(2, QString::fromStdString(sim.pumpPath())));
    }

    // Probes COM2 only. ProbeResult gives the COM number where the pump was found, 2 here, or 0
    // when none was.
    std::unique_ptr<Pump> probed() {
        auto pump = std::make_unique<Pump>(nullptr, nullptr);
        EXPECT_TRUE(pump->Probe({2}));
        EXPECT_EQ(pump->ProbeResult(), 2);
        return pump;
    }
    // One bus cycle's part of the pump: the command posted, then the wait for its answer.
    static void cycle(Pump& pump, const qdx::bus::PendingCommand& command) {
        pump.SetCommand(command);
        pump.externalCycle();
        pump.externalReply();
    }
    // A cycle without a new command: it sends only the cycle's own command to the pump, one log
    // entry.
    static void where(Pump& pump) {
        pump.externalCycle();
        pump.externalReply();
    }
    double reportedVolume() {
        return std::stod(*replyField(sim.control("state pump"), "reported_L"));
    }
    // What the pump has delivered since the simulator started, whatever its counter says.
    double deliveredVolume() {
        return std::stod(*replyField(sim.control("state pump"), "delivered_L"));
    }
    std::vector<std::string> sentToPump() const {
        return qdx::test::pumpLogCommands(folder / "0ISMLOG$.TXT");
    }

    SimulatorProcess sim;
    fs::path folder;
};

TEST_F(PumpDevice, ACalibrationThatIsNoneCountsAsMissing) {
    // Each stored value is written before a fresh probe. The probe must replace it with 4e-05 in
    // the registry and in the record, and must send "1r400001" as its third command.
    const QByteArray unusable[] = {
        QByteArray(8, '\0'),                     // 0: raw 0 divides by it
        QByteArray::fromHex("000000000000f0bf"), // -1
        QByteArray::fromHex("000000000000f87f"), // NaN
        QByteArray::fromHex("000000000000f07f"), // infinity
        QByteArray("abc"),                       // no double
    };
    for (const QByteArray& stored : unusable) {
        qdx::Registry(qdx::RegistryHive::CurrentUser)
            .writeBinary(dl::kOrvelKey, qdx::bus::kExtDispCalValue, stored);
        const std::size_t from = sentToPump().size();
        auto pump = probed();
        EXPECT_EQ(storedCalibration(), 4e-05) << stored.toHex().toStdString();
        EXPECT_EQ(double(pump->record().dataToSi0), 4e-05);
        EXPECT_EQ(sentToPump().at(from + 2), "1r400001");
    }
}

TEST_F(PumpDevice, RecordFieldsWaitForTheDeviceLockAndSkipWhenItDoesNotCome) {
    auto pump = probed();
    cycle(*pump, qdx::bus::PendingCommand::withInts(dl::bcMove, 6000, 0));
    ASSERT_TRUE(eventually([&] { return reportedVolume() > 0; }));
    {
        // The record's lock is held while a cycle runs. The cycle must give up on the record
        // update and end within 900 ms, leaving value0 at 0.
        std::unique_lock held(pump->deviceLock());
        const auto start = std::chrono::steady_clock::now();
        where(*pump);
        // The update was skipped after its 100 ms wait, and the cycle went on.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 900ms);
        EXPECT_EQ(double(pump->record().value0), 0.0);
    }
    where(*pump);
    EXPECT_GT(double(pump->record().value0), 0.0);
    // Once the lock is free, value0 and raw0 update together, and raw0 is value0 converted with
    // the 4e-05 calibration.
    EXPECT_EQ(pump->record().raw0, qdx::bus::calibrationUnits(pump->record().value0, 4e-05));
}

TEST_F(PumpDevice, TheVolumeIsTheTotalOfEveryRun) {
    auto pump = probed();
    // The pump counts each run from zero; the record adds the runs up, so a dispense that runs
    // until a volume stops at the volume pumped in all.
    for (int run = 1; run <= 3; ++run) {
        cycle(*pump, qdx::bus::PendingCommand::withInts(dl::bcMove, 6000, 0));
        ASSERT_TRUE(eventually([&] { return reportedVolume() > 0; }));
        cycle(*pump, qdx::bus::PendingCommand::withInts(dl::bcMove, 0, 0));
        where(*pump);
        // Each run adds its volume to the record's total, so the total follows everything the
        // simulator has delivered. The tolerance is a relative 1e-5.
        const double delivered = deliveredVolume();
        // The pump's reply has six digits.
        EXPECT_NEAR(double(pump->record().value0), delivered, delivered * 1e-5) << "run " << run;
    }
}

TEST_F(PumpDevice, ANewCalibrationKeepsWhatWasPumpedAsWholeUnitsOfTheOld) {
    auto pump = probed();
    const auto run = [&] {
        cycle(*pump, qdx::bus::PendingCommand::withInts(dl::bcMove, 6000, 0));
        ASSERT_TRUE(eventually([&] { return reportedVolume() > 0; }));
        cycle(*pump, qdx::bus::PendingCommand::withInts(dl::bcMove, 0, 0));
    };
    run();
    where(*pump);
    const double first = double(pump->record().value0);
    ASSERT_GT(first, 0.0);
    // The second run adds the first to the total; the new calibration then counts it anew.
    run();
    cycle(*pump, qdx::bus::PendingCommand::withTexts(dl::bcMode, "PG2", "%f2e-05"));
    where(*pump);
    EXPECT_EQ(double(pump->record().dataToSi0), 2e-05);
    // The earlier total is kept as whole units of the old calibration, rounded to nearest, and
    // then valued at the new one. For example, first = 1.0e-3 L gives 1.0e-3 / 4e-05 = 25 units,
    // and 25 * 2e-05 = 5e-4 L kept. The pump's counter since then is added on top.
    const double kept = std::trunc(first / 4e-05 + 0.5) * 2e-05;
    const double counted = reportedVolume();
    EXPECT_NEAR(double(pump->record().value0), kept + counted, counted * 1e-5);
}

TEST_F(PumpDevice, DeletingARunningPumpStopsItBeforeTheLineCloses) {
    struct Case {
        bool stopFramePosted;
        std::vector<std::string> lastSent;
    };
    const Case cases[] = {
        // The port's last frame carries MOVE 0: the pump takes it before it ends.
        {true, {"1S000000", "1I", "1:"}},
        // A pump whose last frame did not reach it is stopped all the same.
        {false, {"1S000000", "1I"}},
    };
    for (const Case& c : cases) {
        auto pump = probed();
        cycle(*pump, qdx::bus::PendingCommand::withInts(dl::bcMove, 6000, 0));
        ASSERT_EQ(replyField(sim.control("state pump"), "running"), "1");
        // In the first case the port's last frame, MOVE 0, is posted in a cycle whose reply is
        // never awaited.
        if (c.stopFramePosted) {
            pump->SetCommand(qdx::bus::PendingCommand::withInts(dl::bcMove, 0, 0));
            pump->externalCycle();
        }
        // Destroying the device must stop a running pump and leave COM2 free again for the next
        // iteration's probe.
        pump.reset();
        EXPECT_EQ(replyField(sim.control("state pump"), "running"), "0");
        const std::vector<std::string> sent = sentToPump();
        ASSERT_GE(sent.size(), c.lastSent.size());
        EXPECT_EQ(
            std::vector<std::string>(sent.end() - std::ptrdiff_t(c.lastSent.size()), sent.end()),
            c.lastSent);
        EXPECT_TRUE(qdx::transport::ComPortExists(2));
    }
}

TEST_F(PumpDevice, AnUnknownCommandCostsTheWorkerItsWait) {
    auto pump = probed();
    // Default timings, to compare the elapsed time with the reply wait a default pump uses.
    qdx::bus::PumpTimings timings;
    const auto start = std::chrono::steady_clock::now();
    // The pump does not know a halt, so the cycle waits for the whole reply time.
    cycle(*pump, qdx::bus::PendingCommand::withInts(dl::bcHalt, 0, 0));
    EXPECT_GE(std::chrono::steady_clock::now() - start, timings.reply);
    // The pump is ready for the next cycle at once.
    const std::size_t from = sentToPump().size();
    where(*pump);
    // The next plain cycle sends exactly one command: nothing from the halt is left over.
    EXPECT_EQ(sentToPump().size(), from + 1);
}

// A pump on a pseudo-terminal that answers each command (without its CR) as its script says.
class ScriptedPump {
public:
    using Script = std::function<std::string(const std::string&)>;
    // thread_ is declared last, so the thread starts only after the line, the script and the flag
    // exist.
    explicit ScriptedPump(Script script)
        : script_(std::move(script)), thread_([this] { answer(); }) {}
    ~ScriptedPump() { stop(); }
    const std::string& path() const { return line_.slavePath(); }
    // What the pump heard, each command without its CR; asked once the device is gone.
    std::vector<std::string> heard() {
        stop();
        return heard_;
    }

private:
    // Safe to call twice: once joined, the thread is no longer joinable.
    void stop() {
        done_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    void answer() {
        std::string pending;
        char buffer[64];
        while (!done_) {
            // The short read timeout lets the loop check done_ often. A read that gets nothing
            // just loops again.
            const long got = line_.read(buffer, sizeof buffer, 20);
            if (got <= 0)
                continue;
            pending.append(buffer, std::size_t(got));
            // Answers every complete command in the order it arrived, and keeps a partial one for
            // the next read. For example, receiving "1-\r1B" records "1-", answers it, and keeps
            // "1B" until its CR arrives.
            for (auto end = pending.find('\r'); end != std::string::npos;
                 end = pending.find('\r')) {
                heard_.push_back(pending.substr(0, end));
                pending.erase(0, end + 1);
                const std::string reply = script_(heard_.back());
                // The reply is written as the script returns it; the script supplies any line
                // ending itself.
                line_.write(reply.data(), reply.size(), 1000);
            }
        }
    }

    qdx::PtyMaster line_;
    Script script_;
    std::atomic<bool> done_{false};
    std::vector<std::string> heard_;
    std::thread thread_;
};

TEST(PumpProbe, APumpTakingOnlyTheSecondGreetingIsFoundAndShowsTheDisplayText) {
    fs::current_path(qdx::test::scratchDir("pump"));
    // It refuses the first greeting "-" and answers "*" to all else.
    ScriptedPump peer([](const std::string& command) { return command == "1-" ? "#" : "*"; });
    ASSERT_TRUE(qdx::setSerialPortPath(2, QString::fromStdString(peer.path())));
    {
        qdx::bus::QdxDevExtIsm pump(nullptr, nullptr);
        ASSERT_TRUE(pump.Probe({2}));
        EXPECT_EQ(pump.ProbeResult(), 2);
    }
    // Asked after the device's scope has ended, so the device's closing commands are in the list
    // too.
    const std::vector<std::string> heard = peer.heard();
    ASSERT_GE(heard.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(heard.begin(), heard.begin() + 4),
              (std::vector<std::string>{"1-", "1B", "1DAQDX ULDO", "1x!"}));
}

TEST(PumpProbe, TheReportedRateCountsInThousandthsFromFirmwareVersion2On) {
    fs::current_path(qdx::test::scratchDir("pump"));
    const struct {
        const char* versionReply;
        double version;
        double siToDrive;
    } cases[] = {
        {"V1.5", 1.5, 3.6e5 / 7.5},
        {"V2", 2.0, 3.6e5 / 7.5 * 0.001},
        {"V150", 150.0, 3.6e5 / 7.5 * 0.001},
    };
    for (const auto& c : cases) {
        // c is captured by reference; the peer is destroyed at the end of each iteration, before c
        // changes.
        ScriptedPump peer([&c](const std::string& command) -> std::string {
            if (command == "1x!")
                return c.versionReply + std::string("\r\n");
            if (command == "1!")
                return "7.5\r\n";
            return "*";
        });
        ASSERT_TRUE(qdx::setSerialPortPath(2, QString::fromStdString(peer.path())));
        // Declared after the peer, so it is destroyed first and closes its line while the peer's
        // thread is still running.
        qdx::bus::QdxDevExtIsm pump(nullptr, nullptr);
        ASSERT_TRUE(pump.Probe({2}));
        ASSERT_EQ(pump.ProbeResult(), 2) << c.versionReply;
        EXPECT_EQ(double(pump.record().version), c.version);
        EXPECT_DOUBLE_EQ(double(pump.record().siToDrive0), c.siToDrive) << c.versionReply;
        EXPECT_EQ(double(pump.record().dataToSi0), 4e-05);
        // What the port's guard sends the pump should the server die.
        const qdx::bus::ExternalLine line = pump.guardedLine();
        EXPECT_GE(line.descriptor, 0);
        EXPECT_EQ(line.stopCommands, (std::vector<std::string>{"1S000000\r", "1I\r"}));
    }
}

TEST(PumpProbe, AProbeThatDoesNotFinishInTimeIsToldAndFindsNoPort) {
    fs::current_path(qdx::test::scratchDir("pump"));
    qdx::PtyMaster silent;
    ASSERT_TRUE(qdx::setSerialPortPath(3, QString::fromStdString(silent.slavePath())));
    qdx::test::RecordingUi ui;
    qdx::bus::PumpTimings timings;
    // A reply wait of 50 ms on a port that never answers makes the probe run out of time.
    timings.reply = 50ms;
    qdx::bus::QdxDevExtIsm pump(nullptr, &ui, timings);
    // Probe itself returns true here; the failure shows as ProbeResult 0 and the message on the
    // UI.
    ASSERT_TRUE(pump.Probe({3}));
    EXPECT_EQ(pump.ProbeResult(), 0);
    ASSERT_TRUE(ui.waitForMessages(1));
    EXPECT_EQ(ui.shown(), (std::vector<std::string>{"ERROR: install_connection failed!"}));
}

} // namespace
