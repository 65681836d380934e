// The server core in the test process on the simulated instrument, over the real serial
// transport and a pseudo-terminal, with the exchange's waits shortened so that silence is cheap.

#include "tests/devserver/CoreFixture.h"
#include "tests/devserver/LinkClient.h"
#include "tests/devserver/SimulatorPorts.h"

#include "devlink/LinkError.h"
#include "devserver/transport/DebugCounters.h"
#include "devserver/transport/TSerialIo.h"
#include "platform/serial/PortMap.h"
#include "tests/support/SimulatorProcess.h"

#include <gtest/gtest.h>

using qdx::test::LinkClient;
using qdx::test::replyAddresses;
using qdx::test::replyField;
using qdx::test::SimulatorProcess;
namespace dl = qdx::devlink;

namespace {

// Only a prefix check: rfind starting at position 0 can match only at the start. "ok" followed by
// anything passes, and an empty reply fails.
bool ok(const std::string& reply) {
    return reply.rfind("ok", 0) == 0;
}

// Each test runs a real ServerCore on COM1, which leads to the simulator's bus pseudo-terminal.
// Channels are opened (0 meaning success) and the core is started before any client connects.
class SimulatedChain : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qdx::setSerialPortPath(1, QString::fromStdString(sim.busPath())));
        // The settings are marked as already read, so the core starts with this setup's values as
        // they stand.
        setup.markSettingsRead();
        core = std::make_unique<qdx::server::ServerCore>(
            setup, ui, ports, qdx::server::ServerTimings{100, 300, std::chrono::seconds(5)});
        ASSERT_EQ(core->OpenServerChannels(), 0);
        core->start();
    }
    // The core is released first because it was built on setup, ui and ports. Destroying it before
    // they go keeps its threads from outliving them.
    void TearDown() override { core.reset(); }

    SimulatorProcess sim;
    qdx::test::SimulatorPorts ports;
    qdx::test::RecordingUi ui;
    qdx::bus::ServerSetup setup;
    std::unique_ptr<qdx::server::ServerCore> core;
};

// The simulator's "devices" reply gives the chain in bus order. Record i must hold the i-th
// address and carry position i.
TEST_F(SimulatedChain, BusStartFindsTheDefaultChainInItsOrder) {
    LinkClient client(1);
    ASSERT_EQ(client.connect(), 0);
    const std::vector<int> chain = replyAddresses(sim.control("devices"));
    dl::ShmRead& block = client.block();
    ASSERT_EQ(block.DeviceCount(), int(chain.size()));
    for (int i = 0; i < block.DeviceCount(); ++i) {
        const dl::DeviceRecord& r = *block.Record(i);
        EXPECT_EQ(r.address, chain[std::size_t(i)]);
        EXPECT_EQ(r.position, i);
    }
    // The third device in the chain is the barrier. Its item 12 holds the name and its item count
    // is 16.
    const dl::DeviceRecord& barrier = *block.Record(2);
    EXPECT_STREQ(barrier.eeItems[12], "Barrier");
    EXPECT_DOUBLE_EQ(barrier.siToDrive0, 3.2e6);
    EXPECT_EQ(barrier.positiveDriveLimit, 0x29AB);
    EXPECT_EQ(barrier.eeItemCount, 16);
    EXPECT_DOUBLE_EQ(block.Record(13)->version, 5.0);
}

// Once the bus is silenced, the failure count of port 1 must reach 4 within 10 s and at least one
// more command must be counted. After the fault is cleared, the link has to work again.
TEST_F(SimulatedChain, SilenceCountsFailuresMarksTheEndAgainAndThePortRecovers) {
    LinkClient client(1);
    ASSERT_EQ(client.connect(), 0);
    ASSERT_TRUE(client.waitCycle());
    const std::uint32_t marked = qdx::transport::DebugCounters::instance().lastCommands();
    ASSERT_TRUE(ok(sim.control("fault silence bus")));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (core->portEntry(1).failureCount.load() < 4 &&
           std::chrono::steady_clock::now() < deadline)
        client.waitCycle(100);
    EXPECT_GE(core->portEntry(1).failureCount.load(), 4);
    // marked was taken during a normal cycle. A later lastCommands() value above it shows that the
    // core went back to sending while the bus was silent.
    EXPECT_GE(qdx::transport::DebugCounters::instance().lastCommands(), marked + 1);
    ASSERT_TRUE(ok(sim.control("fault clear")));
    // Cycles that piled up during the fault are drained without waiting, so that the next
    // waitCycle() measures a fresh cycle after recovery.
    while (client.waitCycle(0)) {
    }
    EXPECT_TRUE(client.waitCycle());
    EXPECT_EQ(client.ask(dl::scQuery, 1), 1);
    // The simulator's own state for f0 confirms that the query actually reached the device, not
    // just that the client got an answer.
    EXPECT_EQ(replyField(sim.control("state f0"), "last"), "1");
}

// The client sets equal upper and lower limits of 1.0 and a set point, installs a regulator on
// 0xA0, and then waits three cycles for the drive to follow.
TEST_F(SimulatedChain, SetPointWrittenByTheClientDrivesTheBarrier) {
    LinkClient client(1);
    ASSERT_EQ(client.connect(), 0);
    dl::DeviceRecord& barrier = *client.block().Record(2);
    barrier.upperLimit = 1.0;
    barrier.lowerLimit = 1.0;
    barrier.setPoint = 1e-3;
    ASSERT_EQ(client.installRegulator(0xA0, 0, 1.0, 1.0), 0);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(client.waitCycle());
    // 1e-3 m/s x 3.2e6 drive units per m/s
    EXPECT_EQ(replyField(sim.control("state a0"), "drive"), "3200");
    barrier.setPoint = -5e-4;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(client.waitCycle());
    // A negative set point drives the other way: -5e-4 × 3.2e6 = -1600.
    EXPECT_EQ(replyField(sim.control("state a0"), "drive"), "-1600");
}

} // namespace
