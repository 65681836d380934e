// The device link end to end: a program's module starts the real device server, which drives
// the simulated instrument's chain over a pseudo-terminal.

#include "devlink/LinkError.h"
#include "devlink/Messages.h"
#include "devlink/client/TDevModule.h"
#include "platform/events/MessageEvent.h"
#include "platform/ipc/FileLock.h"
#include "platform/ipc/WinError.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "tests/devlink_client/RecordingModule.h"
#include "tests/support/ServerCleanup.h"
#include "tests/support/SimulatorProcess.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <vector>

using namespace qdx::devlink;
using qdx::test::pumpUntil;
using qdx::test::RecordingModule;
using qdx::test::ServerCleanup;

namespace {
constexpr std::intptr_t kCycle = 0;
constexpr auto kTimeOut = static_cast<std::intptr_t>(qdx::ipc::kWaitTimeout);

void useSimulatedPort(const qdx::test::SimulatorProcess& simulator) {
    ASSERT_TRUE(qdx::test::useAsComPort1(simulator));
}
} // namespace

TEST(DeviceLinkEndToEnd, AModuleStartsTheServerFollowsTheChainAndMovesABarrier) {
    qdx::test::SimulatorProcess simulator;
    useSimulatedPort(simulator);
    ServerCleanup cleanup;
    ASSERT_FALSE(qdx::ipc::FileLock::isHeld("OrvelServerInstance.mtx"));

    RecordingModule module;
    ASSERT_NO_THROW(module.DevOpen(false));
    EXPECT_TRUE(qdx::ipc::FileLock::isHeld("OrvelServerInstance.mtx"));
    ASSERT_NE(module.Barrier0, nullptr);
    ASSERT_NE(module.Balance0, nullptr);
    ASSERT_NE(module.Barrier0Values.setPoint, nullptr);

    // One message per bus cycle, none of them a time-out.
    ASSERT_TRUE(pumpUntil([&] { return module.count(kCycle) >= 10; }));
    EXPECT_EQ(module.count(kTimeOut), 0);

    // Move at a tenth of its top speed toward compression and see the position change.
    const DeviceRecord& record = *module.Barrier0->Record();
    ASSERT_NE(double(record.siToDrive0), 0.0);
    const double topSpeed = record.positiveDriveLimit / double(record.siToDrive0);
    const double start = module.Barrier0->Value(0);
    ASSERT_EQ(module.Barrier0->Move(0.1 * topSpeed), 0);
    EXPECT_TRUE(pumpUntil([&] { return std::abs(module.Barrier0->Value(0) - start) > 1e-4; }));
    EXPECT_EQ(module.Barrier0->Hold(), 0);

    // Closed and opened again in the same process and module.
    module.DevClose();
    EXPECT_EQ(module.connection(), nullptr);
    ASSERT_NO_THROW(module.DevOpen(false));
    const int before = module.count(kCycle);
    EXPECT_TRUE(pumpUntil([&] { return module.count(kCycle) >= before + 5; }));
    EXPECT_EQ(module.Barrier0->Hold(), 0);
    module.DevClose();
}

TEST(DeviceLinkEndToEnd, AStalledPortGivesATimeOutMessageEvery3000ms) {
    qdx::test::SimulatorProcess simulator;
    useSimulatedPort(simulator);
    ServerCleanup cleanup;

    RecordingModule module;
    ASSERT_NO_THROW(module.DevOpen(false));
    ASSERT_TRUE(pumpUntil([&] { return module.count(kCycle) >= 3; }));

    // The first time-out is posted after the bus falls silent and the second a whole wait
    // after it, so the second is seen no sooner than a wait after a reading taken before.
    const auto silencedAt = std::chrono::steady_clock::now();
    ASSERT_EQ(simulator.control("fault silence bus").rfind("ok", 0), 0u);
    // Time-out after time-out, with no cycle between them.
    ASSERT_TRUE(pumpUntil([&] { return module.count(kTimeOut) >= 2; }));
    EXPECT_GE(std::chrono::steady_clock::now() - silencedAt, std::chrono::milliseconds(3000))
        << "two time-outs came within one wait";
    EXPECT_EQ(module.results[module.results.size() - 2], kTimeOut);

    ASSERT_EQ(simulator.control("fault clear").rfind("ok", 0), 0u);
    const int before = module.count(kCycle);
    EXPECT_TRUE(pumpUntil([&] { return module.count(kCycle) > before; }));
    module.DevClose();
}

// A module on the server and the simulator, reading cycles, with the prompts answered.
class DeviceLinkFaults : public ::testing::Test {
protected:
    void SetUp() override {
        useSimulatedPort(simulator);
        ASSERT_NO_THROW(module.DevOpen(false));
        ASSERT_TRUE(pumpUntil([&] { return module.count(kCycle) >= 3; }));
    }
    void TearDown() override { module.DevClose(); }

    qdx::test::SimulatorProcess simulator;
    ServerCleanup cleanup;
    qdx::ScriptedPrompt prompt;
    RecordingModule module;
};

TEST_F(DeviceLinkFaults, OneBurstOfBusNoiseCostsACycleAndTheLinkGoesOn) {
    // A reply of bytes without end: the server counts a failed cycle and goes on.
    ASSERT_EQ(simulator.control("fault flood bus 1").rfind("ok", 0), 0u);
    ASSERT_TRUE(pumpUntil([&] { return simulator.control("faults") == "ok"; }));
    const int before = module.count(kCycle);
    EXPECT_TRUE(pumpUntil([&] { return module.count(kCycle) >= before + 3; }));
    EXPECT_FALSE(module.linkLost());
    EXPECT_FALSE(module.dataThread()->Finished());
    EXPECT_EQ(module.Barrier0->Hold(), 0);
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(DeviceLinkFaults, APortWhoseLineFailsIsToldOnceAndRefusesEveryRequest) {
    // The instrument's line goes: the server ends the port, and the module hears it once.
    simulator.stop();
    ASSERT_TRUE(pumpUntil([&] { return module.linkLost(); }));
    ASSERT_TRUE(pumpUntil([&] { return module.dataThread()->Finished(); }));
    EXPECT_EQ(prompt.messages(), QStringList{"Control thread has died unexpectly"});
    EXPECT_EQ(module.Barrier0->Hold(), leControlThreadDied);
    EXPECT_EQ(module.Barrier0->Move(0.001), leControlThreadDied);
    const std::size_t samples = module.results.size();
    QCoreApplication::processEvents();
    EXPECT_EQ(module.results.size(), samples);

    // The server goes on: the port starts again for the next client, on the line back again.
    module.DevClose();
    simulator.restart();
    useSimulatedPort(simulator);
    ASSERT_NO_THROW(module.DevOpen(false));
    EXPECT_FALSE(module.linkLost());
    const int before = module.count(kCycle);
    EXPECT_TRUE(pumpUntil([&] { return module.count(kCycle) > before; }));
    EXPECT_EQ(module.Barrier0->Hold(), 0);
    EXPECT_EQ(prompt.shown().size(), 1u);
}
