// The edges of a port's guard, over hadrix, hadrixguard and the simulator: a close while the
// chain is silent, a guard that dies while its port runs, a server started at once after a
// killed one, and what a failed attach leaves behind.

#include "tests/devserver/HadrixFixture.h"
#include "tests/devserver/LinkClient.h"

#include "devlink/ChannelNames.h"
#include "devlink/LinkError.h"
#include "devserver/transport/TSerialIo.h"
#include "platform/ipc/Event.h"
#include "tests/support/Eventually.h"
#include "tests/support/ForkedChild.h"
#include "tests/support/RunningChildren.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

using namespace std::chrono_literals;
using qdx::test::eventually;
using qdx::test::ForkedChild;
using qdx::test::Hadrix;
using qdx::test::intsCommand;
using qdx::test::LinkClient;
using qdx::test::loggedFrames;
using qdx::test::runningChildren;
using qdx::test::stopsEveryDevice;
using qdx::test::syncEventExists;
namespace dl = qdx::devlink;

namespace {

std::string fileText(const std::filesystem::path& path) {
    std::ifstream file(path);
    return std::string((std::istreambuf_iterator<char>(file)), {});
}

TEST_F(Hadrix, AServerClosedWhileTheChainIsSilentStopsTheBarrierWithinASecond) {
    LinkClient client(1);
    ASSERT_EQ(client.connect(), 0);
    ASSERT_EQ(client.command(intsCommand(0xA0, '5', 3000, 0)), 0);
    ASSERT_TRUE(eventually([&] { return drive("a0") == "3000"; }));
    ASSERT_EQ(sim.control("fault silence").rfind("ok", 0), 0u);
    // One exchange has run out unanswered; the server waits in the next.
    ASSERT_TRUE(
        eventually([&] { return fileText(busLog()).find("SERIAL TIMEOUT") != std::string::npos; }));
    ASSERT_TRUE(server->terminate());
    // The silent chain still obeys the stop frame, which went out without waiting for it.
    EXPECT_TRUE(eventually([&] { return drive("a0") == "0"; }, 1s));
    ASSERT_TRUE(server->waitForExit(10000));
    const auto frames = loggedFrames(busLog());
    ASSERT_FALSE(frames.empty());
    EXPECT_TRUE(stopsEveryDevice(frames.back()));
}

TEST_F(Hadrix, AGuardThatDiesIsReplacedSoTheBarrierStillStopsWhenTheServerIsKilled) {
    LinkClient client(1);
    ASSERT_EQ(client.connect(), 0);
    ASSERT_EQ(client.command(intsCommand(0xA0, '5', -3000, 0)), 0);
    ASSERT_TRUE(eventually([&] { return drive("a0") == "-3000"; }));
    const std::vector<int> guards = runningChildren(server->pid(), "hadrixguard");
    ASSERT_EQ(guards.size(), 1u);
    ASSERT_EQ(::kill(guards[0], SIGKILL), 0);
    // Its successor holds the line in its place.
    ASSERT_TRUE(eventually([&] {
        const std::vector<int> now = runningChildren(server->pid(), "hadrixguard");
        return now.size() == 1 && now[0] != guards[0];
    }));
    ASSERT_TRUE(server->kill());
    ASSERT_TRUE(server->waitForExit(5000));
    EXPECT_TRUE(eventually([&] { return drive("a0") == "0"; }, 1s));
    EXPECT_TRUE(eventually([] { return qdx::transport::ComPortExists(1); }));
}

qdx::test::SimulatorOptions atWireSpeed() {
    qdx::test::SimulatorOptions options;
    options.fast = false;
    return options;
}

// The simulator answers at the wire's speed, so an answer can still be on its way when the
// next server opens the line. A bus start then takes about ten seconds.
constexpr std::uint32_t kWireSpeedWait_ms = 60000;

class HadrixAtWireSpeed : public Hadrix {
protected:
    HadrixAtWireSpeed() : Hadrix(atWireSpeed()) {}
};

TEST_F(HadrixAtWireSpeed, AServerStartedAtOnceAfterAKilledOneServesItsFirstAttach) {
    {
        LinkClient client(1, false, kWireSpeedWait_ms);
        ASSERT_EQ(client.connect(), 0);
        ASSERT_EQ(client.command(intsCommand(0xA0, '5', 3000, 0)), 0);
        ASSERT_TRUE(eventually([&] { return drive("a0") == "3000"; }));
        ASSERT_TRUE(server->kill());
        ASSERT_TRUE(server->waitForExit(5000));
    }
    // The killed server's guard may still hold the line and be waiting for the chain's answer.
    ASSERT_TRUE(startServer());
    LinkClient client(1, false, kWireSpeedWait_ms);
    ASSERT_EQ(client.connect(), 0);
    ASSERT_EQ(client.command(intsCommand(0xA0, '5', 1000, 0)), 0);
    EXPECT_TRUE(eventually([&] { return drive("a0") == "1000"; }));
}

TEST_F(Hadrix, AFailedAttachTakesWithItTheSyncEventADeadClientOfItsRoleLeft) {
    // A client that died while its server was dead too: nobody saw it go.
    ForkedChild dead([] {
        // Kept to its end, as in a process that dies holding it.
        auto* sync = new qdx::ipc::Event(
            qdx::ipc::Event::create(dl::syncEventName(dl::clientChannel(1, false))));
        return sync->isOpen() ? 0 : 1;
    });
    ASSERT_EQ(dead.wait(), 0);
    ASSERT_TRUE(syncEventExists(false));
    ASSERT_EQ(sim.control("fault silence").rfind("ok", 0), 0u);
    LinkClient client(1);
    EXPECT_EQ(client.connect(), dl::leNoDevicesFound);
    EXPECT_FALSE(syncEventExists(false));
    ASSERT_TRUE(server->terminate());
    ASSERT_TRUE(server->waitForExit(10000));
    EXPECT_FALSE(syncEventExists(false));
}

} // namespace
