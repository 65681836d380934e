/*
 * Tests of TDevModule covering opening, server start, data delivery, closing and lost links,
 * against a FakeDeviceServer run in this process, in a forked child, or as a program found on
 * PATH. Each test writes ComPort into the current user's registry key and opens a RecordingModule
 * or BoxingModule through openError. It then pumps the event loop with pumpUntil until the
 * handler's recorded results meet a condition. Server, SearchPath and Variable set up state for
 * one test and undo it when they leave scope. stopServer asks a running server to stop over its
 * "QdxSystem" channel.
 */
#include "devlink/client/TDevModule.h"
#include "devlink/LinkError.h"
#include "devlink/Messages.h"
#include "devlink/RegistryValues.h"
#include "platform/events/MessageEvent.h"
#include "platform/ipc/FileLock.h"
#include "platform/ipc/WinError.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "platform/registry/Registry.h"
#include "tests/devlink_client/RecordingModule.h"
#include "tests/support/FakeDeviceServer.h"
#include "tests/support/ForkedChild.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace qdx::devlink;
using qdx::test::Beacon;
using qdx::test::FakeDeviceServer;
using qdx::test::ForkedChild;
using qdx::test::pumpUntil;
using qdx::test::RecordingModule;

namespace {
// The registry key read by DevOpen, as a QString so the Registry calls here can take it.
const QString kKey = QString::fromLatin1(qdx::devlink::kOrvelKey);

// A failed write makes ASSERT_TRUE return from this helper only; the calling test keeps running
// with its failure recorded.
void setComPort(std::uint32_t port) {
    ASSERT_TRUE(qdx::Registry(qdx::RegistryHive::CurrentUser).writeDword(kKey, "ComPort", port));
}

// Turns a thrown std::runtime_error into its text, so success compares equal to "" and a failure
// to its message. Any other exception type still propagates to the test.
std::string openError(TDevModule& module, bool secondary = false) {
    try {
        module.DevOpen(secondary);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return {};
}

// The fake is started only if it came up, and every test asserts isUp next, so a failed setup
// fails the test instead of leaving DevOpen waiting on a server that never answers.
struct Server {
    explicit Server(std::vector<int> chain) : fake(std::move(chain)) {
        if (fake.isUp())
            fake.start();
    }
    FakeDeviceServer fake;
};

// PATH for the test's duration.
class SearchPath {
public:
    // The constructor swaps PATH for the given value, and the destructor puts the saved one back.
    explicit SearchPath(const std::string& path) : saved_(std::getenv("PATH")) {
        setenv("PATH", path.c_str(), 1);
    }
    ~SearchPath() { setenv("PATH", saved_.c_str(), 1); }

private:
    std::string saved_;
};

// An environment variable for the test's duration.
class Variable {
public:
    // Only the name pointer is kept, so the name must outlive the object; the string literals used
    // here do.
    Variable(const char* name, const std::string& value) : name_(name) {
        setenv(name, value.c_str(), 1);
    }
    // The variable is removed, not restored, so any value it had before the test is lost.
    ~Variable() { unsetenv(name_); }

private:
    const char* name_;
};

// Sends an scStop request to the server's system channel, with 2000 passed as SendToServer's
// time-out.
void stopServer() {
    MessageQueue channel("QdxSystem");
    const SystemRequest stop{0, scStop, 0};
    channel.SendToServer(&stop, sizeof stop, 2000);
}
} // namespace

// No ComPort has been written, so the open must fail on the registry before it talks to the
// server; the empty request list proves that. The key still exists afterwards because the open
// created it.
TEST(DevModuleOpen, AMissingComPortIsReportedBeforeAnyConnectionIsTried) {
    Server server({0x90});
    ASSERT_TRUE(server.fake.isUp());
    RecordingModule module;
    EXPECT_EQ(openError(module), "No COM port specified. Select port from setup");
    EXPECT_TRUE(server.fake.requests().empty());
    EXPECT_TRUE(qdx::Registry(qdx::RegistryHive::CurrentUser).keyExists(kKey));
    EXPECT_EQ(module.connection(), nullptr);
}

// A directory at the hive file's path makes every Registry access to that hive fail, so the open
// stops at its first registry step.
TEST(DevModuleOpen, AStoreThatCannotBeWrittenIsARegistryOpenError) {
    Server server({0x90});
    ASSERT_TRUE(server.fake.isUp());
    // A folder where the store file belongs: the key can be neither read nor created.
    ASSERT_TRUE(QDir().mkpath(qdx::Registry::hiveFile(qdx::RegistryHive::CurrentUser)));
    RecordingModule module;
    EXPECT_EQ(openError(module), "Registry open error");
    EXPECT_TRUE(server.fake.requests().empty());
}

// A string value where a DWORD is expected fails the read, not the open of the key.
TEST(DevModuleOpen, AComPortThatIsNoNumberIsARegistryReadError) {
    Server server({0x90});
    ASSERT_TRUE(server.fake.isUp());
    qdx::Registry(qdx::RegistryHive::CurrentUser).writeString(kKey, "ComPort", "COM1");
    RecordingModule module;
    EXPECT_EQ(openError(module), "Registry read (ComPort) error");
}

// The fake refuses the attach with leNoPort, and the error's text becomes the exception message.
// No connection, no data thread and no DevOpened call may remain.
TEST(DevModuleOpen, AFailedAttachRaisesTheTextOfItsErrorAndLeavesTheModuleClosed) {
    Server server({0x90});
    ASSERT_TRUE(server.fake.isUp());
    server.fake.setConnectResult(leNoPort);
    setComPort(2);
    RecordingModule module;
    EXPECT_EQ(openError(module), "No port for device chain");
    EXPECT_EQ(module.connection(), nullptr);
    EXPECT_EQ(module.dataThread(), nullptr);
    EXPECT_EQ(module.opened, 0);
}

// A chain with no addresses attaches, but finding no device fails the open and clears the
// connection again.
TEST(DevModuleOpen, AnEmptyChainRaisesNoDevicesFound) {
    Server server({});
    ASSERT_TRUE(server.fake.isUp());
    setComPort(1);
    RecordingModule module;
    EXPECT_EQ(openError(module), "No devices found (No data received)");
    EXPECT_EQ(module.connection(), nullptr);
}

// The chain is given out of address order to show that devices are matched by address, not by
// position. Display[i] is expected at 0x80 + i.
TEST(DevModuleOpen, FindsTheNamedDevicesAndPointsAtTheirSetValues) {
    Server server({0x91, 0x90, 0xA1, 0xA0, 0xA8, 0x81, 0x80, 0xF0, 0xC0, 0xA4, 0xC8, 0xB5});
    ASSERT_TRUE(server.fake.isUp());
    setComPort(1);
    RecordingModule module;
    ASSERT_EQ(openError(module), "");
    EXPECT_EQ(module.opened, 1);
    ASSERT_NE(module.connection(), nullptr);

    const std::pair<Device*, int> expected[] = {
        {module.Balance0, 0x90},   {module.Balance1, 0x91},   {module.Barrier0, 0xA0},
        {module.Barrier1, 0xA1},   {module.Dipper0, 0xA8},    {module.Display[0], 0x80},
        {module.Display[1], 0x81}, {module.Man0, 0xF0},       {module.TempCtlA0, 0xC0},
        {module.Dispenser0, 0xA4}, {module.DigitalIo0, 0xC8}, {module.PWMLight0, 0xB5},
    };
    // The hex address is streamed on failure so a missing device can be named.
    for (const auto& [device, address] : expected) {
        ASSERT_NE(device, nullptr) << std::hex << address;
        EXPECT_EQ(device->Address(), address);
    }
    // These names have no address in the chain, so their pointers must stay null.
    for (Device* absent : {module.Dipper1, module.Dipper2, module.Altern0, module.Display[2],
                           module.Stirrer0, module.TempCtlB0, module.PWMLight1})
        EXPECT_EQ(absent, nullptr);
    EXPECT_EQ(module.FindDevice("Balance0"), module.Balance0);

    // {set point, upper limit, lower limit} at record bytes 156, 172 and 164.
    const auto at = [](Device* device, const WireDouble* value) {
        // The byte offset of a set-value pointer from the start of its device's record. For
        // example, 156 for setPoint means the pointer lands exactly on the record's set point.
        return reinterpret_cast<const unsigned char*>(value) -
               reinterpret_cast<const unsigned char*>(device->Record());
    };
    const std::pair<Device*, SetValues> controlled[] = {
        {module.Barrier0, module.Barrier0Values},   {module.Barrier1, module.Barrier1Values},
        {module.Dipper0, module.Dipper0Values},     {module.Dispenser0, module.Dispenser0Values},
        {module.TempCtlA0, module.TempCtlA0Values},
    };
    for (const auto& [device, values] : controlled) {
        EXPECT_EQ(at(device, values.setPoint), 156);
        EXPECT_EQ(at(device, values.upperLimit), 172);
        EXPECT_EQ(at(device, values.lowerLimit), 164);
    }
    // Set-value triples of absent devices stay all null, never half filled.
    for (const SetValues& values :
         {module.Dipper1Values, module.Dipper2Values, module.Dispenser1Values,
          module.Stirrer0Values, module.TempCtlB0Values}) {
        EXPECT_EQ(values.setPoint, nullptr);
        EXPECT_EQ(values.upperLimit, nullptr);
        EXPECT_EQ(values.lowerLimit, nullptr);
    }
    *module.Barrier0Values.setPoint = 42.5;
    // Writing through the pointer changes the device's own record, so the triple points into the
    // live record rather than at a copy.
    EXPECT_EQ(double(module.Barrier0->Record()->setPoint), 42.5);
}

// This test checks that each name and each triple belongs to its own device: with twins present, a
// wrong index would point at the twin's address or record.
TEST(DevModuleOpen, AChainOfEveryNamedDeviceGivesEachItsOwnRecordAndSetValues) {
    // Every named device present, in no address order, so that a name or a triple taken from
    // its twin points at another device.
    Server server({0xF0, 0xC8, 0xB5, 0xB4, 0xAC, 0xAA, 0xA9, 0xA8, 0xA5, 0xA4,
                   0xA1, 0xA0, 0x9C, 0x98, 0x91, 0x90, 0xE0, 0xC4, 0xC2, 0xC1,
                   0xC0, 0xB0, 0x87, 0x86, 0x85, 0x84, 0x83, 0x82, 0x81, 0x80});
    ASSERT_TRUE(server.fake.isUp());
    setComPort(1);
    RecordingModule module;
    ASSERT_EQ(openError(module), "");

    const std::pair<Device*, int> named[] = {
        {module.Balance0, 0x90},  {module.Balance1, 0x91},   {module.Barrier0, 0xA0},
        {module.Barrier1, 0xA1},  {module.Dipper0, 0xA8},    {module.Dipper1, 0xA9},
        {module.Dipper2, 0xAA},   {module.Altern0, 0xE0},    {module.Elevator0, 0xB0},
        {module.TempCtlA0, 0xC0}, {module.TempCtlB0, 0xC4},  {module.Adda0, 0xC1},
        {module.Adda1, 0xC2},     {module.Spm0, 0x9C},       {module.Ph0, 0x98},
        {module.Stirrer0, 0xAC},  {module.Dispenser0, 0xA4}, {module.Dispenser1, 0xA5},
        {module.Man0, 0xF0},      {module.DigitalIo0, 0xC8}, {module.PWMLight0, 0xB4},
        {module.PWMLight1, 0xB5},
    };
    for (const auto& [device, address] : named) {
        ASSERT_NE(device, nullptr) << std::hex << address;
        EXPECT_EQ(device->Address(), address);
    }
    // kDisplays sets how many display slots there are, each one expected at 0x80 + i.
    for (int i = 0; i < TDevModule::kDisplays; ++i) {
        ASSERT_NE(module.Display[i], nullptr) << i;
        EXPECT_EQ(module.Display[i]->Address(), 0x80 + i);
    }

    const std::pair<Device*, SetValues> controlled[] = {
        {module.Barrier0, module.Barrier0Values},     {module.Barrier1, module.Barrier1Values},
        {module.Dipper0, module.Dipper0Values},       {module.Dipper1, module.Dipper1Values},
        {module.Dipper2, module.Dipper2Values},       {module.Dispenser0, module.Dispenser0Values},
        {module.Dispenser1, module.Dispenser1Values}, {module.Stirrer0, module.Stirrer0Values},
        {module.TempCtlA0, module.TempCtlA0Values},   {module.TempCtlB0, module.TempCtlB0Values},
    };
    for (const auto& [device, values] : controlled) {
        // The test compares exact field addresses, not offsets, so a triple taken from another
        // device's record fails here.
        EXPECT_EQ(values.setPoint, &device->Record()->setPoint) << std::hex << device->Address();
        EXPECT_EQ(values.upperLimit, &device->Record()->upperLimit)
            << std::hex << device->Address();
        EXPECT_EQ(values.lowerLimit, &device->Record()->lowerLimit)
            << std::hex << device->Address();
    }
}

// A chain without balances still opens, and the balance pointers stay null.
TEST(DevModuleOpen, AChainWithoutBalancesOpensWithBothBalancesNull) {
    Server server({0xA0, 0xA8});
    ASSERT_TRUE(server.fake.isUp());
    setComPort(1);
    RecordingModule module;
    ASSERT_EQ(openError(module), "");
    EXPECT_EQ(module.Balance0, nullptr);
    EXPECT_EQ(module.Balance1, nullptr);
    EXPECT_NE(module.Barrier0, nullptr);
}

// PATH points only at an empty scratch directory, so starting the server fails. The message
// carries the system's text for the failed start.
TEST(DevModuleServerStart, AServerProgramThatCannotBeFoundIsReportedWithTheSystemsMessage) {
    setComPort(1);
    const SearchPath nowhere(qdx::test::scratchDir().string());
    RecordingModule module;
    EXPECT_EQ(openError(module),
              "Execution of hadrix.exe failed: The system cannot find the file specified.");
}

TEST(DevModuleServerStart, AServerThatTakesItsLockButNeverServesEndsTheWaitWithItsText) {
    setComPort(1);
    const auto dir = qdx::test::scratchDir();
    // A link to the fake server program, named hadrix in the scratch directory, lets the server
    // start find it through PATH.
    ASSERT_TRUE(QFile::link(QDX_FAKE_SERVER, QString::fromStdString((dir / "hadrix").string())));
    const SearchPath beside(dir.string());
    const auto release = dir / "release";
    // QDX_FAKE_LOCK_ONLY names a file. The fake takes its instance lock and keeps it until that
    // file appears.
    const Variable lockOnly("QDX_FAKE_LOCK_ONLY", release.string());
    RecordingModule module;
    // Its lock alone is not a server to attach to: the start waits for the channel too.
    EXPECT_EQ(openError(module), "ZZZZ");
    EXPECT_EQ(module.connection(), nullptr);
    // Creating the release file lets the fake drop its lock. The wait below confirms the lock is
    // free, so the next test does not meet a stale instance.
    std::ofstream{release};
    EXPECT_TRUE(pumpUntil([] { return !qdx::ipc::FileLock::isHeld("OrvelServerInstance.mtx"); }));
}

TEST(DevModuleServerStart, StartsTheServerWhichInheritsNoneOfTheClientsLocks) {
    setComPort(1);
    const auto dir = qdx::test::scratchDir();
    ASSERT_TRUE(QFile::link(QDX_FAKE_SERVER, QString::fromStdString((dir / "hadrix").string())));
    const SearchPath beside(dir.string());
    // This setenv is not undone, so the chain value stays set for the rest of the process.
    setenv("QDX_FAKE_CHAIN", "0xA0,0x90", 1);
    // A lock the client holds while it starts the server.
    qdx::ipc::FileLock held = qdx::ipc::FileLock::acquire("clntlive4.mtx");
    ASSERT_TRUE(held.isLocked());

    RecordingModule module;
    ASSERT_EQ(openError(module), "");
    // Once the open succeeds, the started server holds its instance lock.
    EXPECT_TRUE(qdx::ipc::FileLock::isHeld("OrvelServerInstance.mtx"));
    ASSERT_NE(module.Balance0, nullptr);
    EXPECT_TRUE(pumpUntil([&] { return module.count(0) >= 2; }));

    // Releasing the client's lock must make it free. That only happens if the server did not
    // inherit it.
    held = {};
    EXPECT_FALSE(qdx::ipc::FileLock::isHeld("clntlive4.mtx"));
    // Closing releases the client's own lock, clntlive1.mtx.
    module.DevClose();
    EXPECT_FALSE(qdx::ipc::FileLock::isHeld("clntlive1.mtx"));
    // The server was started by the module, so the test stops it and waits for its instance lock
    // to drop.
    stopServer();
    EXPECT_TRUE(pumpUntil([] { return !qdx::ipc::FileLock::isHeld("OrvelServerInstance.mtx"); }));
}

// A result of 0 is recorded for each bus cycle, and kWaitTimeout for each wait that ended with no
// cycle.
TEST(DevModuleData, DataReadyRunsPerBusCycleAndEvery3000msWhenThePortStalls) {
    Server server({0x90, 0xA0});
    ASSERT_TRUE(server.fake.isUp());
    setComPort(1);
    RecordingModule module;
    ASSERT_EQ(openError(module), "");
    // Five cycles with no time-out show that a cycling bus never produces a time-out result.
    ASSERT_TRUE(pumpUntil([&] { return module.count(0) >= 5; }));
    EXPECT_EQ(module.count(static_cast<std::intptr_t>(qdx::ipc::kWaitTimeout)), 0);

    // The first time-out is posted after the stall and the second a whole wait after it, so
    // the second is seen no sooner than a wait after a reading taken before the stall.
    const auto stalledAt = std::chrono::steady_clock::now();
    server.fake.setCycling(false);
    // Every cycle signalled before the stall comes before its first time-out.
    ASSERT_TRUE(pumpUntil(
        [&] { return module.count(static_cast<std::intptr_t>(qdx::ipc::kWaitTimeout)) == 1; }));
    // Snapshot taken at the first time-out. Between it and the second only one more result may
    // arrive, or a cycle came while the port was stalled.
    const std::size_t cycles = module.results.size();
    ASSERT_TRUE(pumpUntil(
        [&] { return module.count(static_cast<std::intptr_t>(qdx::ipc::kWaitTimeout)) == 2; }));
    // The check starts from stalledAt, taken before the stall, so a second time-out arriving
    // within 3000 ms means the two came within one wait.
    EXPECT_GE(std::chrono::steady_clock::now() - stalledAt, std::chrono::milliseconds(3000))
        << "two time-outs came within one wait";
    // Nothing but the next time-out came between.
    EXPECT_EQ(module.results.size(), cycles + 1);
    // Restarting the cycling must bring 0 results back after the time-outs.
    server.fake.setCycling(true);
    const int before = module.count(0);
    EXPECT_TRUE(pumpUntil([&] { return module.count(0) > before; }));
}

// Dipper1 has no address in this chain (0x90, 0xA0, 0xA8), so its pointer is null and only two
// hold requests are sent. They go in the order given: Barrier0 at 0xA0, then Dipper0 at 0xA8.
TEST(DevModuleData, HoldingDevicesHoldsEachOneGivenThatExists) {
    Server server({0x90, 0xA0, 0xA8});
    ASSERT_TRUE(server.fake.isUp());
    setComPort(1);
    RecordingModule module;
    ASSERT_EQ(openError(module), "");
    const std::size_t before = server.fake.requests().size();
    module.holdDevices({module.Barrier0, module.Dipper1, module.Dipper0});
    const auto requests = server.fake.requests();
    ASSERT_EQ(requests.size(), before + 2);
    for (std::size_t i = 0; i < 2; ++i) {
        // word(0) is the request kind, word(4) its command and word(8) the device address.
        EXPECT_EQ(requests[before + i].word(0), rkDevice);
        EXPECT_EQ(requests[before + i].word(4), rcHold);
    }
    EXPECT_EQ(requests[before].word(8), 0xA0);
    EXPECT_EQ(requests[before + 1].word(8), 0xA8);
}

// One module goes through close, reopen, and a second open while already open.
TEST(DevModuleData, ClosesAndReopensInTheSameModule) {
    Server server({0x90, 0xA0});
    ASSERT_TRUE(server.fake.isUp());
    setComPort(1);
    RecordingModule module;
    ASSERT_EQ(openError(module), "");
    ASSERT_TRUE(pumpUntil([&] { return module.count(0) >= 2; }));

    // A message already posted when the link closes reaches the handler without connection.
    qdx::postMessage(&module, WM_DEVDATA, 0, 0);
    module.DevClose();
    EXPECT_EQ(module.connection(), nullptr);
    EXPECT_EQ(module.dataThread(), nullptr);
    // Closing nulls the device pointers and the set-value triples, not only the connection.
    EXPECT_EQ(module.Balance0, nullptr);
    EXPECT_EQ(module.Barrier0Values.setPoint, nullptr);
    const std::size_t atClose = module.results.size();
    ASSERT_TRUE(pumpUntil([&] { return module.results.size() > atClose; }));
    EXPECT_FALSE(module.connected.back());

    ASSERT_EQ(openError(module), "");
    EXPECT_EQ(module.opened, 2);
    ASSERT_NE(module.Barrier0, nullptr);
    const int before = module.count(0);
    EXPECT_TRUE(pumpUntil([&] { return module.count(0) >= before + 2; }));
    EXPECT_TRUE(module.connected.back());
    // After the reopen, Barrier0 reads a hold of 0, so no hold is carried over from the earlier
    // link.
    EXPECT_EQ(module.Barrier0->Hold(), 0);

    // Opened again while open (a program reconnecting): the link it had makes way.
    ASSERT_EQ(openError(module), "");
    EXPECT_EQ(module.opened, 3);
    EXPECT_EQ(module.Barrier0->Hold(), 0);
}

TEST(DevModuleData, AServerThatDiesEndsTheDataThreadAndIsToldOnceButNotTheProgram) {
    // ScriptedPrompt captures every message box, so the test can check that exactly one was shown.
    qdx::ScriptedPrompt prompt;
    Beacon up;
    // Running the fake in a forked child lets kill end it like a server process that dies. The
    // Beacon reports whether it came up before the client opens.
    ForkedChild serverProcess([&] {
        FakeDeviceServer fake({0x90, 0xA0});
        up.send(fake.isUp() ? 1 : 0);
        fake.run(std::chrono::minutes(1));
        return ForkedChild::kNeverKilled;
    });
    ASSERT_EQ(up.receive(), 1);
    setComPort(1);
    RecordingModule module;
    ASSERT_EQ(openError(module), "");
    ASSERT_TRUE(pumpUntil([&] { return module.count(0) >= 2; }));
    const qdx::MessageEvent sample(WM_DEVDATA, 0, 0);
    // With the server alive, a plain sample does not end the link, but a leControlThreadDied
    // result does.
    EXPECT_FALSE(module.endsLink(sample));
    EXPECT_TRUE(module.endsLink(qdx::MessageEvent(WM_DEVDATA, 0, leControlThreadDied)));

    serverProcess.kill();
    serverProcess.wait();
    // A program that skips samples never skips one that finds the server dead.
    EXPECT_TRUE(module.endsLink(sample));
    // The data thread finishes on its own after the server dies. linkLost is then set by the
    // thread's last message.
    ASSERT_TRUE(pumpUntil([&] { return module.dataThread()->Finished(); }));
    // The thread's last message finds the server dead: told once, no sample after.
    ASSERT_TRUE(pumpUntil([&] { return module.linkLost(); }));
    const std::size_t samples = module.results.size();
    // A sample posted after the loss is dropped before DataReady, so the result count stays the
    // same.
    qdx::postMessage(&module, WM_DEVDATA, 0, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(module.results.size(), samples);
    EXPECT_EQ(prompt.messages(), QStringList{"Can't continue. Device server has died"});
    // Device calls throw TQdxError once the link is lost. Closing still succeeds and releases the
    // client lock.
    EXPECT_THROW(module.Barrier0->Move(0.0), TQdxError);
    EXPECT_NO_THROW(module.DevClose());
    EXPECT_FALSE(qdx::ipc::FileLock::isHeld("clntlive1.mtx"));
}

namespace {

// A program's module whose sample opens a box: the box's own loop runs while the link ends, then
// the rest of the sample goes on. What reaches the program's boundary is noted as it would be
// shown.
class BoxingModule : public TDevModule {
public:
    // Runs inside the nested loop, where the test ends the link.
    std::function<void()> inBox;
    // Runs after the nested loop returns, as the rest of the sample.
    std::function<void()> afterBox;
    std::string endFailure; // raised by endRunsOnLostLink when set
    bool boxAtNextSample = false;
    int ended = 0;
    std::vector<std::string> failures;

protected:
    // Catches what TDevModule::DataMessage lets through and records its text, so the test can see
    // each failure that reaches the program.
    void DataMessage(const qdx::MessageEvent& message) override {
        try {
            TDevModule::DataMessage(message);
        } catch (const std::exception& failure) {
            failures.push_back(failure.what());
        }
    }
    void DataReady(const qdx::MessageEvent&) override {
        // std::exchange clears the flag, so only the first sample opens a box. Samples posted from
        // inside the box return at once.
        if (!std::exchange(boxAtNextSample, false))
            return;
        QEventLoop box;
        // A zero-delay timer runs inBox inside the nested loop. The quit is queued after the
        // message inBox posts, so that message is handled before the loop ends.
        QTimer::singleShot(0, &box, [&] {
            inBox();
            // Posted after the link's end: runs once that has been handled.
            QMetaObject::invokeMethod(&box, &QEventLoop::quit, Qt::QueuedConnection);
        });
        box.exec();
        afterBox();
    }
    // Counts how often the runs are ended, and throws endFailure when it is set.
    void endRunsOnLostLink() override {
        ++ended;
        if (!endFailure.empty())
            throw std::runtime_error(endFailure);
    }
};

} // namespace

// Whichever path finds a lost link first tells it: the box's loop here. The rest of the sample
// that opened the box then fails at that loss again (a device call to a dead server, a closed
// file), and ends quietly; a failure of ending the runs is still told once.
TEST(DevModuleData, ALinkLostWhileABoxOfASampleIsOpenIsToldOnce) {
    // Each case gives how the link is lost and what the rest of the sample does. It also gives the
    // one message expected to be shown and the failures expected to reach DataMessage's boundary.
    const struct {
        const char* what;
        bool serverDies;
        std::intptr_t result;
        bool deviceCallAfter; // else the rest of the sample fails at a closed file
        std::string endFailure;
        QString told;
        std::vector<std::string> failures;
    } cases[] = {
        {"the server died",
         true,
         static_cast<std::intptr_t>(qdx::ipc::kWaitTimeout),
         true,
         "",
         "Can't continue. Device server has died",
         {}},
        {"the port ended",
         false,
         leControlThreadDied,
         false,
         "",
         "Control thread has died unexpectly",
         {}},
        {"ending the runs fails",
         true,
         static_cast<std::intptr_t>(qdx::ipc::kWaitTimeout),
         true,
         "Disk full",
         "Can't continue. Device server has died",
         {"Disk full"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qdx::ScriptedPrompt prompt;
        // The server is held through a unique_ptr so that inBox can destroy it in the middle of
        // the sample.
        auto server = std::make_unique<Server>(std::vector<int>{0x90, 0xA0});
        ASSERT_TRUE(server->fake.isUp());
        setComPort(1);
        BoxingModule module;
        ASSERT_EQ(openError(module), "");
        module.endFailure = c.endFailure;
        module.inBox = [&] {
            if (c.serverDies)
                server.reset();
            // The posted result is what the box's loop handles as the end of the link.
            qdx::postMessage(&module, WM_DEVDATA, 0, c.result);
        };
        module.afterBox = [&] {
            if (c.deviceCallAfter)
                module.Barrier0->Move(0.0);
            else
                throw std::runtime_error("Database LBData is not open");
        };
        module.boxAtNextSample = true;
        qdx::MessageEvent sample(WM_DEVDATA, 0, 0);
        // sendEvent delivers the sample at once, so when it returns the box, afterBox and all
        // error handling have finished.
        QCoreApplication::sendEvent(&module, &sample);
        EXPECT_TRUE(module.linkLost());
        EXPECT_EQ(prompt.messages(), QStringList{c.told});
        // The runs are ended once, even though both the box's loop and the failing rest of the
        // sample meet the loss.
        EXPECT_EQ(module.ended, 1);
        EXPECT_EQ(module.failures, c.failures);
        // Each case closes its module, so the next case opens against a fresh server.
        module.DevClose();
    }
}
