// hadrix as the program it is, on the simulated instrument (HadrixFixture.h): the chain it
// finds and publishes, clients that attach, die and come again, and the stop frame of every
// way a port ends.

#include "tests/devserver/HadrixFixture.h"
#include "tests/devserver/LinkClient.h"
#include "tests/devserver/TestHelpers.h"

#include "devlink/ChannelNames.h"
#include "devlink/LinkError.h"
#include "devlink/RegistryValues.h"
#include "devlink/SwMrGuard.h"
#include "devlink/client/QdxSystem.h"
#include "devserver/transport/TSerialIo.h"
#include "platform/ipc/FileLock.h"
#include "platform/ipc/WinError.h"
#include "platform/process/Process.h"
#include "platform/pty/PtyMaster.h"
#include "platform/registry/Registry.h"
#include "platform/serial/PortMap.h"
#include "tests/support/Eventually.h"
#include "tests/support/ForkedChild.h"
#include "tests/support/SimulatorProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>

using namespace std::chrono_literals;
using qdx::test::attachedClient;
using qdx::test::Beacon;
using qdx::test::eventually;
using qdx::test::ForkedChild;
using qdx::test::Hadrix;
using qdx::test::LinkClient;
using qdx::test::loggedFrames;
using qdx::test::query;
using qdx::test::replyAddresses;
using qdx::test::replyField;
using qdx::test::stopsEveryDevice;
using qdx::test::syncEventExists;
namespace dl = qdx::devlink;
namespace fs = std::filesystem;

namespace {

TEST_F(Hadrix, FindsTheDefaultChainAndPublishesEveryCycleAroundTheClientsBytes) {
    LinkClient client(1);
    ASSERT_EQ(client.connect(), 0);
    const std::vector<int> chain = replyAddresses(sim.control("devices"));
    dl::ShmRead& block = client.block();
    ASSERT_EQ(block.DeviceCount(), int(chain.size()));
    for (int i = 0; i < block.DeviceCount(); ++i) {
        EXPECT_EQ(block.Record(i)->address, chain[std::size_t(i)]);
        std::memset(reinterpret_cast<unsigned char*>(block.Record(i)) + 156, 0x40 + i, 96);
    }
    EXPECT_STREQ(block.Record(2)->eeItems[12], "Barrier");
    const double before = block.ReadDevice(0).value0;
    ASSERT_EQ(sim.control("input 90 250").rfind("ok", 0), 0u);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(client.waitCycle());
    EXPECT_NE(block.ReadDevice(0).value0, before);
    for (int i = 0; i < block.DeviceCount(); ++i) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(block.Record(i));
        for (int b = 156; b < 252; ++b)
            ASSERT_EQ(bytes[b], 0x40 + i) << "record " << i << " byte " << b;
    }
    EXPECT_EQ(client.ask(dl::scQuery, 1), 1);
}

TEST_F(Hadrix, SetPointTheClientWritesDrivesTheRegulatedBarrier) {
    LinkClient client(1);
    ASSERT_EQ(client.connect(), 0);
    dl::DeviceRecord& barrier = *client.block().Record(2);
    barrier.upperLimit = 1.0;
    barrier.lowerLimit = 1.0;
    barrier.setPoint = 2e-3;
    ASSERT_EQ(client.installRegulator(0xA0, 0, 1.0, 1.0), 0);
    // 2 mm/s x 3.2e6 drive units per m/s
    EXPECT_TRUE(
        eventually([&] { return replyField(sim.control("state a0"), "drive") == "6400"; }, 5s));
    barrier.setPoint = -1e-3;
    EXPECT_TRUE(
        eventually([&] { return replyField(sim.control("state a0"), "drive") == "-3200"; }, 5s));
}

TEST_F(Hadrix, KillingTheOnlyClientStopsEveryDeviceOnceAndClosesThePort) {
    Beacon beacon;
    ForkedChild client([&] { return attachedClient(false, beacon); });
    ASSERT_EQ(beacon.receive(20s), 0);
    EXPECT_FALSE(qdx::transport::ComPortExists(1)); // the server holds the line
    ASSERT_TRUE(syncEventExists(false));
    client.kill();
    ASSERT_TRUE(eventually([] { return query(1) == 0; }));
    ASSERT_TRUE(eventually([] { return qdx::transport::ComPortExists(1); }));
    EXPECT_FALSE(syncEventExists(false)); // it goes with the client's slots
    const auto frames = loggedFrames(busLog());
    ASSERT_GE(frames.size(), 2u);
    int stops = 0;
    for (const auto& frame : frames)
        stops += stopsEveryDevice(frame) ? 1 : 0;
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(stopsEveryDevice(frames.back()));
    std::ifstream file(busLog());
    const std::string text((std::istreambuf_iterator<char>(file)), {});
    EXPECT_NE(text.find("QdxSys Terminated"), std::string::npos);
}

// A server killed or crashed during a move: its guard sends the stop frame the server would
// have sent at a clean close.
class HadrixDying : public Hadrix, public ::testing::WithParamInterface<int> {};

TEST_P(HadrixDying, TheBarrierItWasMovingIsStoppedWithinASecond) {
    LinkClient client(1);
    ASSERT_EQ(client.connect(), 0);
    const auto drive = [&] {
        return replyField(sim.control("state a0"), "drive");
    };
    ASSERT_EQ(client.command(qdx::test::intsCommand(0xA0, '5', 3000, 0)), 0);
    ASSERT_TRUE(eventually([&] { return drive() == "3000"; }));
    ASSERT_EQ(::kill(server->pid(), GetParam()), 0);
    ASSERT_TRUE(server->waitForExit(5000));
    EXPECT_TRUE(eventually([&] { return drive() == "0"; }, 1s));
    // The guard has ended: the line is free for the next server.
    EXPECT_TRUE(eventually([] { return qdx::transport::ComPortExists(1); }));
}

INSTANTIATE_TEST_SUITE_P(KilledOrCrashed, HadrixDying, ::testing::Values(SIGKILL, SIGSEGV),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGKILL ? "Killed" : "Crashed");
                         });

TEST_F(Hadrix, AServerThatClosesStandsItsGuardDownAndFreesTheLineAsItEnds) {
    LinkClient client(1);
    ASSERT_EQ(client.connect(), 0);
    ASSERT_TRUE(client.waitCycle());
    server->terminate();
    ASSERT_TRUE(server->waitForExit(10000));
    // No guard is left holding the line, and the server's own stop frame was its last.
    EXPECT_TRUE(qdx::transport::ComPortExists(1));
    const auto frames = loggedFrames(busLog());
    ASSERT_FALSE(frames.empty());
    EXPECT_TRUE(stopsEveryDevice(frames.back()));
}

TEST_F(Hadrix, KillingThePrimaryKeepsThePortForTheSecondary) {
    Beacon primaryBeacon;
    Beacon secondaryBeacon;
    ForkedChild primary([&] { return attachedClient(false, primaryBeacon); });
    ASSERT_EQ(primaryBeacon.receive(20s), 0);
    ForkedChild secondary([&] { return attachedClient(true, secondaryBeacon); });
    ASSERT_EQ(secondaryBeacon.receive(20s), 0);
    EXPECT_EQ(query(1), 0x400001);
    primary.kill();
    ASSERT_TRUE(eventually([] { return query(1) == 0x400000; }));
    EXPECT_FALSE(syncEventExists(false));
    EXPECT_TRUE(syncEventExists(true));
    LinkClient replacement(1);
    ASSERT_EQ(replacement.connect(), 0);
    EXPECT_TRUE(replacement.waitCycle());
    EXPECT_EQ(query(1), 0x400001);
    for (const auto& frame : loggedFrames(busLog()))
        EXPECT_FALSE(stopsEveryDevice(frame));
    EXPECT_FALSE(qdx::transport::ComPortExists(1));
}

// A request whose client was killed before its answer came: the answer is dropped, and a live
// client's query gets its own answer, not the dead one's.
TEST_F(Hadrix, AnAnswerMeantForAKilledClientIsNeverTakenByALiveClientsQuery) {
    dl::QdxSystem live(1, false);
    ASSERT_TRUE(live.HasDevices()) << live.LastError();
    // Nothing answers on COM2: a connect there takes the bus start's whole search.
    qdx::PtyMaster silent;
    ASSERT_TRUE(qdx::setSerialPortPath(2, QString::fromStdString(silent.slavePath())));
    Beacon asked;
    ForkedChild doomed([&] {
        const qdx::ipc::FileLock alive =
            qdx::ipc::FileLock::acquire(dl::livenessLockName(dl::clientChannel(2, false)));
        dl::MessageQueue channel("QdxSystem");
        const dl::SystemRequest connect{0, dl::scConnect, 2};
        asked.send(channel.SendToServer(&connect, sizeof connect, 5000));
        return qdx::test::awaitKill();
    });
    ASSERT_EQ(asked.receive(20s), 0);
    // The client dies while the server searches COM2 for it.
    char searched = 0;
    ASSERT_TRUE(eventually([&] { return silent.read(&searched, 1, 0) > 0; }));
    doomed.kill();
    doomed.wait();
    std::int32_t primary = -1;
    std::int32_t secondary = -1;
    ASSERT_EQ(live.QueryClients(primary, secondary), 0);
    EXPECT_EQ(primary, 1);
    EXPECT_EQ(secondary, 0);
}

// COM2 on the simulator's pump line, chosen in Setup.
class HadrixWithPump : public Hadrix {
protected:
    void beforeStart() override {
        ASSERT_TRUE(qdx::setSerialPortPath(2, QString::fromStdString(sim.pumpPath())));
        qdx::Registry(qdx::RegistryHive::CurrentUser)
            .writeDword(dl::kOrvelKey, "DispenserComPort", 2);
        std::ofstream(folder / "0ISMLOG$.TXT").flush();
    }

    std::vector<std::string> sentToPump() const {
        return qdx::test::pumpLogCommands(folder / "0ISMLOG$.TXT");
    }
};

// A client that sets the pump running and reads bus cycles until it is killed.
int pumpingClient(Beacon& beacon) {
    LinkClient client(1);
    std::int32_t result = client.connect();
    if (result == 0)
        result = client.block().Record(0)->address == 0xA3 ? 0 : -1;
    if (result == 0)
        result = client.command(qdx::test::intsCommand(0xA3, '5', 3000, 0));
    beacon.send(result);
    for (int i = 0; i < 600; ++i)
        client.waitCycle(100);
    return ForkedChild::kNeverKilled;
}

TEST_F(HadrixWithPump, KillingTheOnlyClientStopsThePumpBeforeItsLineCloses) {
    Beacon beacon;
    ForkedChild client([&] { return pumpingClient(beacon); });
    ASSERT_EQ(beacon.receive(20s), 0);
    ASSERT_TRUE(
        eventually([&] { return replyField(sim.control("state pump"), "speed") == "3000"; }));
    EXPECT_FALSE(qdx::transport::ComPortExists(2)); // the server holds the pump's line
    client.kill();
    ASSERT_TRUE(eventually([] { return qdx::transport::ComPortExists(2); }));
    EXPECT_EQ(replyField(sim.control("state pump"), "running"), "0");
    const std::vector<std::string> sent = sentToPump();
    const auto stop = std::find(sent.rbegin(), sent.rend(), "1S000000");
    ASSERT_NE(stop, sent.rend());
    ASSERT_NE(stop.base(), sent.end());
    EXPECT_EQ(*stop.base(), "1I");
}

TEST_F(HadrixWithPump, AServerKilledWhileThePumpRunsHasThePumpStoppedByItsGuard) {
    Beacon beacon;
    ForkedChild client([&] { return pumpingClient(beacon); });
    ASSERT_EQ(beacon.receive(20s), 0);
    ASSERT_TRUE(
        eventually([&] { return replyField(sim.control("state pump"), "speed") == "3000"; }));
    ASSERT_TRUE(server->kill());
    ASSERT_TRUE(server->waitForExit(5000));
    EXPECT_TRUE(
        eventually([&] { return replyField(sim.control("state pump"), "running") == "0"; }));
    EXPECT_TRUE(eventually([] { return qdx::transport::ComPortExists(2); }));
}

TEST_F(Hadrix, AClientThatDiesHoldingTheSystemReplyGuardNeitherStopsServingNorTheStopFrame) {
    LinkClient client(1);
    ASSERT_EQ(client.connect(), 0);
    ASSERT_TRUE(client.waitCycle());
    ForkedChild holder([] {
        // Kept mapped to its end, as in a process that dies holding it.
        auto* reply = new dl::SwMrGuard("QdxSystemO.SHM");
        return reply->WaitToWrite(5000) == 0 ? 0 : 1;
    });
    ASSERT_EQ(holder.wait(), 0);

    // The server finds the guard of its reply abandoned, and still answers.
    EXPECT_EQ(query(1), 1);
    EXPECT_EQ(client.ask(dl::scQuery, 1), 1);
    EXPECT_TRUE(client.waitCycle());

    // At its end the server still stops every device.
    server->terminate();
    ASSERT_TRUE(server->waitForExit(10000));
    const auto frames = loggedFrames(busLog());
    ASSERT_FALSE(frames.empty());
    EXPECT_TRUE(stopsEveryDevice(frames.back()));
}

} // namespace
