/*
 * Drives a running server core through its system channel and checks the answers. The checks cover
 * the request table, short or unknown requests, replies that no client takes, clients that die
 * partway through an exchange or while holding slots or guards, and the order in which the server
 * stops. The CoreTest fixtures supply the core, a played device chain, fake ports and a recording
 * UI. Their ask sends a request and returns the result its reply carries. Faulty clients are
 * ForkedChild processes, created held and run only when a test releases them, so each test picks
 * the moment its fault happens.
 */
#include "tests/devserver/CoreFixture.h"
#include "tests/devserver/LinkClient.h"

#include "devlink/ChannelNames.h"
#include "devlink/LinkError.h"
#include "devlink/ShmRead.h"
#include "devlink/SwMrGuard.h"
#include "devserver/bus/BusFrame.h"
#include "devserver/core/PortWorker.h"
#include "devserver/core/ServerInstance.h"
#include "devserver/transport/UsbChoice.h"
#include "platform/ipc/Event.h"
#include "platform/ipc/WinError.h"
#include "tests/support/ForkedChild.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <utility>

using qdx::test::asText;
using qdx::test::Beacon;
using qdx::test::ChainFault;
using qdx::test::CoreTest;
using qdx::test::ForkedChild;
using qdx::test::framePart;
using qdx::test::kClientDiedBox;
using qdx::test::kDefaultStopFrame;
using qdx::test::LinkClient;
namespace dl = qdx::devlink;

namespace {

// kNoPort answers a connect that finds no port to start or a role already taken, and
// kUnknownCommand answers a malformed or unknown request, as the table below expects.
constexpr int kNoPort = 0x20000017;
constexpr int kUnknownCommand = 0x2000001D;
constexpr int kFileNotFound = 2;

// One row of the request table: a label for failure messages, the three request words as sent
// (first word, command, port) and the result the reply must carry.
struct Step {
    const char* what;
    std::int32_t zero, command, port;
    std::int32_t result;
};

using SystemChannel = CoreTest;

TEST_F(SystemChannel, AnswersEveryRequestAsTheTableSays) {
    // Liveness locks for both roles of port 1 are held through every row, so its connects get past
    // the liveness check; port 2 has none, which is why its connect row expects kFileNotFound.
    const auto secondaryAlive = livenessLock(1, true);
    const auto primaryAlive = livenessLock(1);
    // Rows share state in order: a query of port 1 reads 0 when free, 1 with the primary alone,
    // 0x400000 with the secondary alone and 0x400001 with both; ports 0 and 9 answer -1 to a
    // query, kNoPort to a connect and 0 to a disconnect.
    const Step steps[] = {
        {"no operation", 0, dl::scNone, 0, 0},
        {"query port 0", 0, dl::scQuery, 0, -1},
        {"query port 9", 0, dl::scQuery, 9, -1},
        {"query a free port", 0, dl::scQuery, 1, 0},
        {"bad first word", 1, dl::scQuery, 1, kUnknownCommand},
        {"unknown command", 0, 3, 1, kUnknownCommand},
        {"stop from a client", 0, dl::scStop, 0, kUnknownCommand},
        {"connect port 0", 0, dl::scConnect, 0, kNoPort},
        {"connect port 9", 0, dl::scConnect, 9, kNoPort},
        {"connect a port that does not open", 0, dl::scConnect, 3, kNoPort},
        {"connect without a liveness lock", 0, dl::scConnect, 2, kFileNotFound},
        {"secondary alone", 0, dl::scConnectSecondary, 1, 0},
        {"query secondary alone", 0, dl::scQuery, 1, 0x400000},
        {"primary joins", 0, dl::scConnect, 1, 0},
        {"query both", 0, dl::scQuery, 1, 0x400001},
        {"query ignores the port flag", 0, dl::scQuery, 0x101, 0x400001},
        {"second primary", 0, dl::scConnect, 1, kNoPort},
        {"second secondary", 0, dl::scConnectSecondary, 1, kNoPort},
        {"secondary leaves", 0, dl::scDisconnectSecondary, 0x101, 0},
        {"query primary alone", 0, dl::scQuery, 1, 1},
        {"primary leaves", 0, dl::scDisconnect, 1, 0},
        {"query after both left", 0, dl::scQuery, 1, 0},
        {"disconnect a free port", 0, dl::scDisconnect, 1, 0},
        {"disconnect port 9", 0, dl::scDisconnect, 9, 0},
    };
    // ask takes the first word last so a row can set it; every row but "bad first word" sends zero
    // there.
    for (const Step& s : steps)
        EXPECT_EQ(ask(s.command, s.port, s.zero), s.result) << s.what;
    // None of the refused requests, the client's stop among them, ends serving.
    EXPECT_TRUE(core->serving());
}

TEST_F(SystemChannel, RequestShorterThanTwelveBytesIsAnUnknownCommand) {
    const std::int32_t words[2] = {0, dl::scQuery};
    // Only eight bytes go out, the port word missing; the query after it shows the channel still
    // answers.
    EXPECT_EQ(askRaw(words, sizeof words), kUnknownCommand);
    EXPECT_EQ(ask(dl::scQuery, 9), -1);
}

// Another client, forked before the server's threads start: once released it sends two requests
// and ends. The server takes its second only when it is done with the request before its first.
int twoRequestsOfAnotherClient() {
    // The child opens its own handle on the channel after its release.
    dl::MessageQueue channel(dl::kSystemChannel);
    const dl::SystemRequest query{0, dl::scQuery, 1};
    for (int i = 0; i < 2; ++i) {
        // Either send failing within its 5000 ms wait makes the child end with 1, so the parent
        // can tell a blocked channel from success.
        if (channel.SendToServer(&query, sizeof query, 5000) != 0)
            return 1;
    }
    return 0;
}

class SystemChannelBesideAnotherClient : public CoreTest {
protected:
    // Created held, so the child sends nothing until the test calls release.
    ForkedChild other{ForkedChild::held, twoRequestsOfAnotherClient};
};

TEST_F(SystemChannelBesideAnotherClient, ReplyNobodyTakesIsDroppedAndServingGoesOn) {
    const dl::SystemRequest query{0, dl::scQuery, 9};
    // Both queries go in before any reply is read, so the server meets the second while the first
    // reply still fills the slot.
    ASSERT_EQ(client->SendToServer(&query, sizeof query, 1000), 0);
    ASSERT_EQ(client->SendToServer(&query, sizeof query, 1000), 0);
    // The first reply waits in the slot; the second is dropped after the reply wait, before the
    // server goes on to the other client's requests (whose replies are never this client's).
    other.release();
    // The other client ends only once its second send is taken, which happens after the server is
    // done with every request before it, both of this client's among them.
    const std::optional<int> otherEnded = other.wait();
    dl::SystemReply reply{};
    std::int32_t length = 0;
    // The one reply waiting is the first: a query of port 9 answers -1, as in the table.
    ASSERT_EQ(client->ReceiveFromServer(&reply, sizeof reply, length, 1000), 0);
    EXPECT_EQ(reply.result, -1);
    // A fresh exchange gets its own reply, 0 for the free port 1, and not a stale -1.
    EXPECT_EQ(ask(dl::scQuery, 1), 0);
    // 0 means both of the other client's sends were taken within their waits.
    EXPECT_EQ(otherEnded, 0);
}

TEST_F(SystemChannel, ServerStopsItsWorkersBeforeTheChannelGoes) {
    const auto alive = livenessLock(1);
    // Connecting starts the port's worker; two more frames show it cycling before the stop.
    ASSERT_EQ(ask(dl::scConnect, 1), 0);
    ASSERT_TRUE(chain.waitForFrames(chain.frames().size() + 2));
    // The client is let go before the stop, so it holds no handle on the system channel when the
    // last check opens it.
    client.reset();
    core->stop();
    EXPECT_FALSE(core->serving());
    EXPECT_FALSE(core->hasActivePorts());
    // The last frame the chain saw is the stop frame for its three devices at 0x90, 0xA0 and 0xA4,
    // so the worker had stopped the devices.
    EXPECT_EQ(asText(chain.frames().back()), framePart(0x90, '5', "0,Pos:0,") +
                                                 framePart(0xA0, '5', "0,Pos:0,") +
                                                 framePart(0xA4, '5', "0,Pos:0,"));
    // The channel no longer opens after the stop.
    EXPECT_FALSE(dl::MessageQueue(dl::kSystemChannel).IsOpen());
}

// A system channel that a well-behaved client of port 1 uses through every fault.
class SystemChannelFaults : public qdx::test::AttachedCoreTest {
protected:
    // The port's bus cycles go on and the system channel answers.
    void expectServed() {
        // Two waits so that at least one whole cycle runs after the fault.
        EXPECT_TRUE(primary->waitCycle());
        EXPECT_TRUE(primary->waitCycle());
        // The fixture's channel and the attached primary's own client must both see port 1 as
        // primary only, 1.
        EXPECT_EQ(ask(dl::scQuery, 1), 1);
        EXPECT_EQ(primary->ask(dl::scQuery, 1), 1);
        EXPECT_TRUE(core->serving());
    }
};

// The faulty clients below are processes of their own, forked before the server's threads start:
// a child forked beside them can wait for ever on a lock that one of them held at the fork. Each
// does its part when its test releases it.

int clientDyingInTheReplyGuard() {
    // Kept mapped to its end, as in a process that dies holding it.
    auto* reply = new dl::SwMrGuard("QdxSystemO.SHM");
    // Ends with 0 only if it took the write side of the reply guard; the process then exits
    // without giving it back.
    return reply->WaitToWrite(5000) == 0 ? 0 : 1;
}

class SystemChannelFaultsWithADyingClient : public SystemChannelFaults {
protected:
    ForkedChild holder{ForkedChild::held, clientDyingInTheReplyGuard};
};

TEST_F(SystemChannelFaultsWithADyingClient, AClientThatDiesHoldingTheReplyGuardCostsNoReply) {
    // The child takes the reply guard and exits holding it; replies to the fixture and to port 1's
    // client must still go through.
    holder.release();
    ASSERT_EQ(holder.wait(), 0);
    expectServed();
    // The server's own stop still stops every device.
    primary.reset();
    client.reset();
    core->stop();
    EXPECT_EQ(asText(chain.frames().back()), kDefaultStopFrame);
}

// A global so the hook's lambda needs no capture to compare against the chosen point.
dl::MessageQueue::TransferPoint deathPoint;

// A client of port 2 that queries port 1 and dies at that point of the exchange.
std::function<int()> clientDyingAt(dl::MessageQueue::TransferPoint point) {
    // Runs in the forked child: it installs a hook that ends the process with code 9 at the chosen
    // point, then queries port 1 as a client of port 2.
    return [point] {
        deathPoint = point;
        dl::MessageQueue::setTestHook([](dl::MessageQueue::TransferPoint reached) {
            if (reached == deathPoint)
                _exit(9);
        });
        LinkClient(2).ask(dl::scQuery, 1);
        // Reached only if the hook never fired.
        return 0;
    };
}

class SystemChannelFaultsWithDoomedClients : public SystemChannelFaults {
protected:
    ForkedChild requestWritten{ForkedChild::held,
                               clientDyingAt(dl::MessageQueue::TransferPoint::messageWritten)};
    ForkedChild replyRead{ForkedChild::held,
                          clientDyingAt(dl::MessageQueue::TransferPoint::messageRead)};
};

TEST_F(SystemChannelFaultsWithDoomedClients,
       AClientKilledInTheMiddleOfAnExchangeTakesNoSlotWithIt) {
    // Each case pairs a label for the trace with the child that dies at that point.
    const struct {
        const char* what;
        ForkedChild& doomed;
    } cases[] = {
        {"its request written, not yet announced", requestWritten},
        {"its reply read, its slot not yet freed", replyRead},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each child must end with 9, the hook's exit code, showing it died at its point; serving
        // is checked before the next one is released.
        c.doomed.release();
        ASSERT_EQ(c.doomed.wait(), 9);
        expectServed();
    }
    // A new client still attaches, to a port of its own.
    LinkClient second(2);
    // Port 2 is the one the doomed children opened as; a succeeding connect shows none of its
    // slots or its role stayed taken.
    EXPECT_EQ(second.connect(), 0);
}

// The seven reader slots: the fixture's channel, the client's, and five openers that die without
// giving theirs back.
int openersDyingWithTheirSlots() {
    // Each channel is leaked with new, so its reader slot stays held until the process ends.
    for (int i = 0; i < 5; ++i)
        if (!(new dl::MessageQueue(dl::kSystemChannel))->IsOpen())
            return 1;
    // With all seven slots taken, an eighth open must fail with leTooManyReaders; any other
    // outcome ends the child with 2.
    return dl::MessageQueue(dl::kSystemChannel).error() == dl::leTooManyReaders ? 0 : 2;
}

class SystemChannelFaultsWithDyingOpeners : public SystemChannelFaults {
protected:
    ForkedChild openers{ForkedChild::held, openersDyingWithTheirSlots};
};

TEST_F(SystemChannelFaultsWithDyingOpeners, OpenersThatDiedLeaveNoClientLockedOut) {
    openers.release();
    // After the openers die, a new client must open and connect, so their five slots came back.
    ASSERT_EQ(openers.wait(), 0);
    LinkClient second(2);
    ASSERT_TRUE(second.open());
    EXPECT_EQ(second.connect(), 0);
    expectServed();
}

class SystemChannelFaultsWithASecondary : public SystemChannelFaults {
protected:
    // A secondary of port 1 that attaches, says how that went and waits to be killed.
    int attachUntilKilled() {
        // The secondary of port 1; the fixture's attached primary holds the other role.
        LinkClient client(1, true);
        // The connect result is sent before waiting, so the test kills only a secondary that has
        // attached.
        attached.send(client.connect());
        return qdx::test::awaitKill();
    }

    Beacon attached;
    ForkedChild secondary{ForkedChild::held, [this] {
                              return attachUntilKilled();
                          }};
};

TEST_F(SystemChannelFaultsWithASecondary, ADeadAttachedClientsReaderSlotsComeBackOnce) {
    secondary.release();
    ASSERT_EQ(attached.receive(), 0);
    // Killed rather than released, so it ends without detaching.
    secondary.kill();
    secondary.wait();
    // The server sees the dead client and shows one message box, the fixture's kClientDiedBox.
    ASSERT_TRUE(ui.waitForMessages(1));
    EXPECT_EQ(ui.shown()[0], kClientDiedBox);
    expectServed();
    // Five slots are free again: the fixture's channel and the client hold the other two.
    std::vector<std::unique_ptr<dl::MessageQueue>> openers;
    // Five opens succeed and a sixth fails, so the dead secondary's slots came back once and not
    // twice.
    for (int i = 0; i < 5; ++i) {
        openers.push_back(std::make_unique<dl::MessageQueue>(dl::kSystemChannel));
        EXPECT_TRUE(openers.back()->IsOpen()) << i;
    }
    EXPECT_EQ(dl::MessageQueue(dl::kSystemChannel).error(), dl::leTooManyReaders);
}

TEST_F(SystemChannelFaults, ARequestThatFailsIsAnsweredAndServingGoesOn) {
    qdx::transport::UsbChoice::clear();
    // Two accepted adapters bring up the chooser, which the UI fails; the connect answers the
    // general failure code and the error is shown.
    ports.usb = {{"QDX Chain", "Q7", 0}, {"Serial", "Q8", 0x0403EF91}};
    ui.chooserFailure = "USB chooser failed";
    const auto alive = livenessLock(6);
    EXPECT_EQ(ask(dl::scConnect, 6), qdx::ipc::kErrorGenFailure);
    ASSERT_TRUE(ui.waitForMessages(1));
    EXPECT_EQ(ui.shown()[0], "ERROR: USB chooser failed");
    expectServed();
    // UsbChoice is class-wide state, so it is cleared after the test as well as before.
    qdx::transport::UsbChoice::clear();
}

using PortTable = CoreTest;

TEST_F(PortTable, StartedPortPublishesTheChainAndOpensBothCommandChannels) {
    const auto alive = livenessLock(1);
    ASSERT_EQ(ask(dl::scConnect, 1), 0);
    // Port 1 opens COM1; the played chain has three devices, so the shared block for port 1 lists
    // three records in bus order.
    EXPECT_EQ(ports.opened, (std::vector<QString>{"COM1"}));
    EXPECT_EQ(core->portEntry(1).deviceCount.load(), 3);
    dl::ShmRead block(1);
    ASSERT_TRUE(block.IsOk());
    ASSERT_EQ(block.DeviceCount(), 3);
    EXPECT_EQ(block.Record(1)->address, 0xA0);
    EXPECT_EQ(block.Record(2)->position, 2);
    EXPECT_TRUE(dl::CmdQueue(1).IsOpen());
    EXPECT_TRUE(dl::CmdQueue(9).IsOpen());
}

TEST_F(PortTable, PrimaryConnectWithoutLivenessLockLeavesTheRoleFree) {
    // Only the secondary's lock is held, so the primary connect stops at the liveness check and
    // the query still shows the secondary alone.
    const auto secondary = livenessLock(1, true);
    ASSERT_EQ(ask(dl::scConnectSecondary, 1), 0);
    EXPECT_EQ(ask(dl::scConnect, 1), kFileNotFound);
    EXPECT_EQ(ask(dl::scQuery, 1), 0x400000);
}

TEST_F(PortTable, ChainWithoutDevicesFailsTheConnect) {
    // Silence makes the chain answer nothing, so the attach finds no devices.
    chain.setFault(ChainFault::Silence);
    const auto alive = livenessLock(1);
    // The sync event a client of the role left when it died unseen goes with the failed attach.
    const qdx::ipc::Event left = qdx::ipc::Event::create(dl::syncEventName(1));
    ASSERT_TRUE(left.isOpen());
    EXPECT_EQ(ask(dl::scConnect, 1), dl::leNoDevicesFound);
    EXPECT_FALSE(qdx::ipc::Event::open(dl::syncEventName(1)).isOpen());
    // The failed attach leaves the port free, with no worker and no shared block.
    EXPECT_EQ(ask(dl::scQuery, 1), 0);
    EXPECT_FALSE(core->hasActivePorts());
    EXPECT_FALSE(dl::ShmRead(1).IsOk());
    // With the fault cleared the same port connects, so the failed attach left nothing in its way.
    chain.setFault(ChainFault::None);
    EXPECT_EQ(ask(dl::scConnect, 1), 0);
}

TEST_F(PortTable, TransportThatDoesNotOpenGivesItsError) {
    // The port's open fails with the transport's own code, 5, and that code is the reply.
    ports.openError = 5;
    const auto alive = livenessLock(2);
    EXPECT_EQ(ask(dl::scConnect, 2), 5);
    EXPECT_EQ(ask(dl::scQuery, 2), 0);
}

TEST_F(PortTable, FailingLineFailsTheStartNotTheServer) {
    const struct {
        ChainFault fault;
        std::int32_t result;
        const char* shown;
    } cases[] = {{ChainFault::Flood, dl::leReceiverOverflow, "ERROR: Read buffer exceeded."},
                 {ChainFault::WriteFails, 29, "ERROR: USB Write"}};
    // One lock serves both cases, since neither connect keeps the port.
    const auto alive = livenessLock(1);
    for (const auto& c : cases) {
        chain.setFault(c.fault);
        EXPECT_EQ(ask(dl::scConnect, 1), c.result) << c.shown;
        ASSERT_TRUE(ui.waitForMessages(1));
        EXPECT_EQ(ui.shown().back(), c.shown);
        EXPECT_TRUE(core->serving());
        // Each failed start leaves the port free while the server goes on.
        EXPECT_EQ(ask(dl::scQuery, 1), 0);
    }
    chain.setFault(ChainFault::None);
    EXPECT_EQ(ask(dl::scConnect, 1), 0);
}

TEST_F(PortTable, AWriteFailureWhileRunningEndsThatPortOnly) {
    const auto alive = livenessLock(1);
    ASSERT_EQ(ask(dl::scConnect, 1), 0);
    chain.setFault(ChainFault::WriteFails);
    ASSERT_TRUE(ui.waitForMessages(1));
    EXPECT_EQ(ui.shown()[0], "ERROR: USB Write");
    // The failed port reads as free, and a disconnect of it still answers 0.
    EXPECT_EQ(ask(dl::scQuery, 1), 0);
    EXPECT_EQ(ask(dl::scDisconnect, 1), 0);
    chain.setFault(ChainFault::None);
    EXPECT_EQ(ask(dl::scConnect, 1), 0);
}

TEST_F(PortTable, ConnectWhileThePortStopsGetsAFreshWorker) {
    auto primary = livenessLock(1);
    ASSERT_EQ(ask(dl::scConnect, 1), 0);
    // hold(true) stops the chain taking frames; the count it returns is the base index for the
    // frames checked below.
    const std::size_t before = chain.hold(true);
    ASSERT_TRUE(chain.waitForFrames(before + 1)); // a cycle waits on the chain
    primary = qdx::ipc::FileLock();               // the client dies meanwhile
    chain.step();
    ASSERT_TRUE(chain.waitForFrames(before + 2)); // the stop frame waits on the chain
    // The new primary's lock is taken while the old worker's stop frame is still held.
    const auto replacement = livenessLock(1);
    auto connected = std::async(std::launch::async, [this] { return ask(dl::scConnect, 1); });
    // The connect must not finish while the stop frame is held; 200 ms is the window given to see
    // that.
    EXPECT_EQ(connected.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    chain.hold(false);
    EXPECT_EQ(connected.get(), 0);
    const auto frames = chain.frames();
    // frames[before + 1] is the old worker's stop frame and frames[before + 2] the new worker's
    // search frame, so the new worker began only after the old one ended.
    EXPECT_EQ(asText(frames[before + 1]), framePart(0x90, '5', "0,Pos:0,") +
                                              framePart(0xA0, '5', "0,Pos:0,") +
                                              framePart(0xA4, '5', "0,Pos:0,"));
    EXPECT_EQ(frames[before + 2], qdx::bus::searchFrame());
    EXPECT_EQ(ask(dl::scQuery, 1), 1);
}

TEST_F(PortTable, OnlyAcceptedUsbAdapterIsChosenWithoutAsking) {
    qdx::transport::UsbChoice::clear();
    // Only one entry, the one with serial Q7, is accepted, so it is chosen without the chooser and
    // opened as USB1.
    ports.usb = {{"Some Serial Cable", "A1", 0x04036001}, {"QDX Chain", "Q7", 0}};
    const auto alive = livenessLock(5);
    ASSERT_EQ(ask(dl::scConnect, 5), 0);
    EXPECT_EQ(ui.usbChooserShown, 0);
    ASSERT_TRUE(qdx::transport::UsbChoice::chosen());
    EXPECT_EQ(qdx::transport::UsbChoice::chosen()->serialNumber, "Q7");
    EXPECT_EQ(ports.opened, (std::vector<QString>{"USB1"}));
    qdx::transport::UsbChoice::clear();
}

TEST_F(PortTable, CancelledUsbChoiceFailsTheConnect) {
    qdx::transport::UsbChoice::clear();
    ports.usb = {{"QDX Chain", "Q7", 0}, {"Serial", "Q8", 0x0403EF91}};
    const auto alive = livenessLock(6);
    // With no row set in ui.usbChoice the chooser ends without a choice and the connect fails with
    // kNoPort.
    EXPECT_EQ(ask(dl::scConnect, 6), kNoPort);
    EXPECT_EQ(ui.usbChooserShown, 1);
    EXPECT_FALSE(qdx::transport::UsbChoice::chosen());
    // The operator's row, the first as well as another.
    const std::pair<int, const char*> choices[] = {{1, "Q8"}, {0, "Q7"}};
    for (const auto& [row, serialNumber] : choices) {
        qdx::transport::UsbChoice::clear();
        // Each row is tried on a cleared choice so the chooser shows again; the port is
        // disconnected so the next connect starts it anew.
        ui.usbChoice = row;
        EXPECT_EQ(ask(dl::scConnect, 6), 0) << row;
        ASSERT_TRUE(qdx::transport::UsbChoice::chosen()) << row;
        EXPECT_EQ(qdx::transport::UsbChoice::chosen()->serialNumber, serialNumber);
        EXPECT_EQ(ask(dl::scDisconnect, 6), 0) << row;
    }
    qdx::transport::UsbChoice::clear();
}

TEST(ServerInstance, SecondServerIsRefusedUntilTheFirstIsGone) {
    auto first = std::make_unique<qdx::server::ServerInstance>();
    ASSERT_EQ(first->acquire(), 0);
    qdx::server::ServerInstance second;
    // The second acquire fails with 183 while the first instance lives and succeeds once it is
    // destroyed.
    EXPECT_EQ(second.acquire(), 183);
    first.reset();
    EXPECT_EQ(second.acquire(), 0);
}

TEST(ServerInstance, ObjectsLeftByAKilledServerAreRemoved) {
    // A server that ends without its destructors leaves its names behind.
    const int commandChannels[] = {dl::clientChannel(3, false), dl::clientChannel(3, true)};
    // The child creates the system channel, port 3's shared block and both command channels with
    // new and exits without destroying them.
    qdx::test::ForkedChild killed([&commandChannels] {
        new dl::MessageQueue(dl::kSystemChannel, 4096, 1, 8);
        new dl::ShmRead(3, 1536);
        for (const int channel : commandChannels)
            new dl::CmdQueue(channel, 4096);
        return 0;
    });
    ASSERT_EQ(killed.wait(), 0);
    // These opens fail after the child's exit, while the same opens succeed once a new server has
    // acquired.
    EXPECT_FALSE(dl::MessageQueue(dl::kSystemChannel, 4096, 1, 8).IsOpen());
    for (const int channel : commandChannels)
        EXPECT_FALSE(dl::CmdQueue(channel, 4096).IsOpen()) << channel;
    qdx::server::ServerInstance instance;
    ASSERT_EQ(instance.acquire(), 0);
    EXPECT_TRUE(dl::MessageQueue(dl::kSystemChannel, 4096, 1, 8).IsOpen());
    EXPECT_TRUE(dl::ShmRead(3, 1536).IsOk());
    for (const int channel : commandChannels)
        EXPECT_TRUE(dl::CmdQueue(channel, 4096).IsOpen()) << channel;
}

} // namespace
