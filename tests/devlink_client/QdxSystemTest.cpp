/*
 * Tests QdxSystem, the client side of the device link, against FakeDeviceServer, which records
 * each request with its channel and bytes and answers by script. Attaching sends a query and a
 * connect on the system channel, then registers a sync event on the port's command channel.
 * Detaching unregisters the event and disconnects. The tests pin these bytes, the liveness file
 * locks, and the LastError value when a step fails. Devices are named from the shared data block
 * by type and address, send commands as 12-, 72- or 80-byte requests, and read the published
 * records. Later tests cover late replies, guards left by killed processes, and server death,
 * after which each listed operation throws TQdxError.
 */
#include "devlink/client/QdxSystem.h"
#include "devlink/LinkError.h"
#include "devlink/Messages.h"
#include "devlink/SwMrGuard.h"
#include "devlink/client/Device.h"
#include "platform/ipc/FileLock.h"
#include "platform/ipc/WinError.h"
#include "tests/support/FakeDeviceServer.h"
#include "tests/support/ForkedChild.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace qdx::devlink;
using qdx::test::Beacon;
using qdx::test::FakeDeviceServer;
using qdx::test::ForkedChild;
using qdx::test::ReceivedRequest;

namespace {
// The system channel, on which queries, connects and disconnects travel.
constexpr int kSystem = 0;

// Short bounds for the tests in which a reply never comes or comes late.
LinkTimeouts quick() {
    // Fields not set here keep the defaults that LinkTimeouts is built with.
    LinkTimeouts timeouts;
    timeouts.shortReply_ms = 200;
    timeouts.commandReply_ms = 200;
    // Three connect attempts 50 ms apart keep an unanswered attach short in these tests.
    timeouts.connectAttempts = 3;
    timeouts.connectPause_ms = 50;
    timeouts.abortSend_ms = 200;
    return timeouts;
}

std::vector<std::int32_t> words(const ReceivedRequest& request, int count) {
    std::vector<std::int32_t> result;
    for (int i = 0; i < count; ++i)
        result.push_back(request.word(4 * static_cast<std::size_t>(i)));
    return result;
}

// Like textAt in the writes tests, but with the field width given, so the 48-byte event-name field
// can be read in full.
std::string textAt(const ReceivedRequest& request, std::size_t offset, std::size_t field) {
    const char* text = reinterpret_cast<const char*>(request.bytes.data() + offset);
    return std::string(text, strnlen(text, field));
}

// The requests after the first `skip`, as {channel, first three words}.
std::vector<std::pair<int, std::vector<std::int32_t>>> heads(const FakeDeviceServer& server,
                                                             std::size_t skip = 0) {
    // Each entry pairs a request's channel with its first three words, which is enough to tell the
    // exchanges apart in order.
    std::vector<std::pair<int, std::vector<std::int32_t>>> result;
    const auto requests = server.requests();
    for (std::size_t i = skip; i < requests.size(); ++i)
        result.emplace_back(requests[i].channel, words(requests[i], 3));
    return result;
}

struct Attached {
    explicit Attached(std::vector<int> chain) : server(std::move(chain)) {
        if (server.isUp())
            server.start();
    }
    FakeDeviceServer server;
};
} // namespace

TEST(QdxSystemAttach, SendsQueryConnectAndEventRegistrationAndUndoesThemOnDetach) {
    Attached fake({0xA0, 0x90});
    ASSERT_TRUE(fake.server.isUp());
    {
        // The inner scope makes the destructor run at its brace, so the detach requests can be
        // checked after it.
        QdxSystem link(1, false);
        ASSERT_TRUE(link.HasDevices()) << std::hex << link.LastError();
        EXPECT_EQ(link.LastError(), 0);
        // A primary on port 1 holds the liveness lock clntlive1.mtx for as long as it is attached.
        EXPECT_TRUE(qdx::ipc::FileLock::isHeld("clntlive1.mtx"));

        const auto requests = fake.server.requests();
        // The three requests come in this order: the query {0,7,1}, the connect {0,1,1}, and the
        // event registration {1,11,1} on channel 1, with the event name at byte 24.
        ASSERT_EQ(requests.size(), 3u);
        EXPECT_EQ(requests[0].bytes.size(), 12u);
        EXPECT_EQ(words(requests[0], 3), (std::vector<std::int32_t>{0, 7, 1}));
        EXPECT_EQ(requests[1].bytes.size(), 12u);
        EXPECT_EQ(words(requests[1], 3), (std::vector<std::int32_t>{0, 1, 1}));
        EXPECT_EQ(requests[2].channel, 1);
        EXPECT_EQ(requests[2].bytes.size(), 72u);
        EXPECT_EQ(words(requests[2], 3), (std::vector<std::int32_t>{1, 11, 1}));
        EXPECT_EQ(textAt(requests[2], 24, 48), "QdxEvSyn.1");
    }
    const auto requests = fake.server.requests();
    // Detaching adds exactly two requests: the unregistration {1,12,1} of the same name, then
    // {0,2,1} on the system channel. The lock is released as well.
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[3].channel, 1);
    EXPECT_EQ(requests[3].bytes.size(), 72u);
    EXPECT_EQ(words(requests[3], 3), (std::vector<std::int32_t>{1, 12, 1}));
    EXPECT_EQ(textAt(requests[3], 24, 48), "QdxEvSyn.1");
    EXPECT_EQ(requests[4].channel, kSystem);
    EXPECT_EQ(words(requests[4], 3), (std::vector<std::int32_t>{0, 2, 1}));
    EXPECT_FALSE(qdx::ipc::FileLock::isHeld("clntlive1.mtx"));
}

TEST(QdxSystemAttach, TheSecondaryClientUsesPortPlusEightForItsOwnObjectsAndSharesTheData) {
    Attached fake({0x90, 0xA0});
    ASSERT_TRUE(fake.server.isUp());
    // A primary on port 3 is attached first, so the secondary below joins an attached port.
    QdxSystem primary(3, false);
    ASSERT_TRUE(primary.HasDevices());
    const std::size_t before = fake.server.requests().size();
    {
        // The secondary on port 3 uses 3 + 8 = 11 for its liveness lock, its event name and its
        // command channel.
        QdxSystem secondary(3, true);
        ASSERT_TRUE(secondary.HasDevices()) << std::hex << secondary.LastError();
        EXPECT_TRUE(qdx::ipc::FileLock::isHeld("clntlive11.mtx"));
        EXPECT_EQ(secondary.syncEventName(), "QdxEvSyn.11");
        ASSERT_NE(secondary.FindDevice("Barrier0"), nullptr);
        // Both map the one data block: what one writes into a record the other reads.
        primary.FindDevice("Barrier0")->Record()->setPoint = 7.25;
        EXPECT_EQ(double(secondary.FindDevice("Barrier0")->Record()->setPoint), 7.25);
        ASSERT_EQ(secondary.FindDevice("Barrier0")->Hold(), 0);
    }
    const auto requests = fake.server.requests();
    // The secondary sends six requests in all. It connects with {0,5,3} instead of a primary's
    // {0,1,3}, its Hold goes out as {0,3,0xA0} on channel 11, and it detaches with {0,6,3}.
    ASSERT_EQ(requests.size(), before + 6);
    EXPECT_EQ(heads(fake.server, before), (std::vector<std::pair<int, std::vector<std::int32_t>>>{
                                              {kSystem, {0, 7, 3}},
                                              {kSystem, {0, 5, 3}},
                                              {11, {1, 11, 1}},
                                              {11, {0, 3, 0xA0}},
                                              {11, {1, 12, 1}},
                                              {kSystem, {0, 6, 3}},
                                          }));
    EXPECT_EQ(textAt(requests[before + 2], 24, 48), "QdxEvSyn.11");
}

TEST(QdxSystemAttach, DevicesAreNamedByTypeAndAddressOrderWhateverTheirChainOrder) {
    Attached fake({0x91, 0xA1, 0x90, 0xA0, 0x94, 0xC8, 0xB4, 0x95});
    ASSERT_TRUE(fake.server.isUp());
    QdxSystem link(1, false);
    ASSERT_TRUE(link.HasDevices());
    EXPECT_EQ(link.deviceCount(), 8);
    // 0x90 is Balance0 even though 0x91 precedes it in the chain. 0x94 and 0x95 fall to the
    // Unknown names, and 0xC8 and 0xB4 take type names of their own.
    const std::pair<const char*, int> expected[] = {
        {"Balance0", 0x90}, {"Balance1", 0x91}, {"Barrier0", 0xA0},     {"Barrier1", 0xA1},
        {"Unknown0", 0x94}, {"Unknown1", 0x95}, {"Digital I/O0", 0xC8}, {"PWM Light0", 0xB4},
    };
    for (const auto& [name, address] : expected) {
        Device* device = link.FindDevice(name);
        ASSERT_NE(device, nullptr) << name;
        EXPECT_EQ(device->Address(), address) << name;
        EXPECT_EQ(device->Name(), name);
    }
    // recordIndex is the chain position: 0x90 is third in the chain, so its index is 2.
    EXPECT_EQ(link.FindDevice("Balance0")->recordIndex(), 2);
    // Lookup by name is case-sensitive, and a name beyond the count of its type gives null.
    EXPECT_EQ(link.FindDevice("balance0"), nullptr);
    EXPECT_EQ(link.FindDevice("Balance2"), nullptr);
}

TEST(QdxSystemAttach, TheExternalDispenserIsNamedAmongTheDispensersByItsAddress) {
    // A bus device has 0xFFFFFF in both MOVE bounds; the pump, first in the chain, has 0.
    Attached fake({0xA3, 0xA4, 0xA0, 0xA1});
    ASSERT_TRUE(fake.server.isUp());
    const std::uint8_t pumpBounds[] = {0, 0, 0, 0};
    // Writes four zero bytes at offsets 80 and 88 of record 0, the pump's two bounds named in the
    // comment above.
    for (std::size_t offset : {80u, 88u})
        fake.server.setRecordBytes(0, offset, pumpBounds);
    QdxSystem link(1, false);
    ASSERT_TRUE(link.HasDevices());
    // The pump at 0xA3 becomes Dispenser0 and 0xA4 becomes Dispenser1, while 0xA0 and 0xA1 stay
    // barriers at records 2 and 3.
    const std::pair<const char*, int> expected[] = {
        {"Dispenser0", 0}, {"Dispenser1", 1}, {"Barrier0", 2}, {"Barrier1", 3}};
    for (const auto& [name, record] : expected) {
        Device* device = link.FindDevice(name);
        ASSERT_NE(device, nullptr) << name;
        EXPECT_EQ(device->recordIndex(), record) << name;
    }
    EXPECT_EQ(link.FindDevice("Dispenser2"), nullptr);
}

TEST(QdxSystemAttach, ASecondPrimaryIsRefusedWithoutSendingAConnect) {
    Attached fake({0x90});
    ASSERT_TRUE(fake.server.isUp());
    QdxSystem first(1, false);
    ASSERT_TRUE(first.HasDevices());
    const std::size_t before = fake.server.requests().size();

    // The first client still holds clntlive1.mtx, so the second stops before it sends anything.
    QdxSystem second(1, false);
    EXPECT_FALSE(second.HasDevices());
    EXPECT_EQ(second.LastError(), leOtherClients);
    EXPECT_EQ(fake.server.requests().size(), before) << "its liveness lock is taken: nothing sent";
    EXPECT_TRUE(qdx::ipc::FileLock::isHeld("clntlive1.mtx"));
}

TEST(QdxSystemAttach, ARoleTheServerReportsTakenIsRefusedWithoutAConnect) {
    Attached fake({0x90});
    ASSERT_TRUE(fake.server.isUp());
    // The query answer for port 2 is scripted as 1 << 22, and the secondary treats that answer as
    // its role being taken.
    fake.server.setQueryAnswer(2, 1 << 22);
    QdxSystem secondary(2, true);
    EXPECT_EQ(secondary.LastError(), leOtherClients);
    // Only the query was sent, and no lock for port 2 + 8 = 10 is left held.
    EXPECT_EQ(heads(fake.server),
              (std::vector<std::pair<int, std::vector<std::int32_t>>>{{kSystem, {0, 7, 2}}}));
    EXPECT_FALSE(qdx::ipc::FileLock::isHeld("clntlive10.mtx"));
}

TEST(QdxSystemAttach, WithoutARunningServerTheMainChannelCannotBeOpened) {
    QdxSystem link(1, false);
    EXPECT_FALSE(link.HasDevices());
    // With no server, the error is leMainChannelOpen, and no devices are built, so FindDevice
    // gives null.
    EXPECT_EQ(link.LastError(), leMainChannelOpen);
    EXPECT_EQ(link.FindDevice("Balance0"), nullptr);
}

TEST(QdxSystemAttach, AQueryWithoutAnswerOrForABadPortGivesTheMainChannelError) {
    Attached fake({0x90});
    ASSERT_TRUE(fake.server.isUp());
    // Port 9 fails at the same step as a missing server.
    QdxSystem badPort(9, false);
    EXPECT_EQ(badPort.LastError(), leMainChannelOpen);
    // The query answer comes after 5000 ms, far past the 200 ms short-reply bound in quick(), so
    // the attach fails as if no server had answered.
    fake.server.setQueryAnswer(1, 0, 5000);
    QdxSystem unanswered(1, false, quick());
    EXPECT_EQ(unanswered.LastError(), leMainChannelOpen);
}

TEST(QdxSystemAttach, ARefusedConnectKeepsTheServersResultAndSendsNoDisconnect) {
    Attached fake({0x90});
    ASSERT_TRUE(fake.server.isUp());
    fake.server.setConnectResult(leNoPort);
    {
        QdxSystem link(1, false);
        EXPECT_FALSE(link.HasDevices());
        // The server's own refusal code is what LastError keeps.
        EXPECT_EQ(link.LastError(), leNoPort);
    }
    // After a refused connect, the destructor sends no disconnect and no event requests.
    EXPECT_EQ(heads(fake.server), (std::vector<std::pair<int, std::vector<std::int32_t>>>{
                                      {kSystem, {0, 7, 1}}, {kSystem, {0, 1, 1}}}));
    EXPECT_FALSE(qdx::ipc::FileLock::isHeld("clntlive1.mtx"));
}

TEST(QdxSystemAttach, AConnectThatIsNeverAnsweredFailsInsteadOfPassingWithTheQuerysResult) {
    Attached fake({0x90});
    ASSERT_TRUE(fake.server.isUp());
    fake.server.dropConnectReply();
    QdxSystem link(1, false, quick());
    EXPECT_FALSE(link.HasDevices());
    // A connect with no reply reports leMainChannelWrite, rather than passing on the query's
    // successful result.
    EXPECT_EQ(link.LastError(), leMainChannelWrite);
}

TEST(QdxSystemAttach, AnEmptyChainIsReportedAsNoDevicesFoundAndUndone) {
    Attached fake({});
    ASSERT_TRUE(fake.server.isUp());
    QdxSystem link(1, false);
    EXPECT_FALSE(link.HasDevices());
    EXPECT_EQ(link.LastError(), leNoDevicesFound);
    // ErrorText turns the code into the text a user sees.
    EXPECT_EQ(ErrorText(link.LastError()), "No devices found (No data received)");
    // An empty chain is found only after the event is registered, so the full undo follows:
    // unregister, then disconnect.
    EXPECT_EQ(heads(fake.server), (std::vector<std::pair<int, std::vector<std::int32_t>>>{
                                      {kSystem, {0, 7, 1}},
                                      {kSystem, {0, 1, 1}},
                                      {1, {1, 11, 1}},
                                      {1, {1, 12, 1}},
                                      {kSystem, {0, 2, 1}},
                                  }));
    EXPECT_FALSE(qdx::ipc::FileLock::isHeld("clntlive1.mtx"));
}

TEST(QdxSystemAttach, AMissingDataBlockGivesTheDataChannelErrorAndDisconnects) {
    Attached fake({0x90});
    ASSERT_TRUE(fake.server.isUp());
    fake.server.omitDataBlock();
    QdxSystem link(1, false);
    EXPECT_EQ(link.LastError(), leDataChannelOpen);
    // A missing data block stops the attach before the event registration, so only the disconnect
    // follows the connect.
    EXPECT_EQ(heads(fake.server), (std::vector<std::pair<int, std::vector<std::int32_t>>>{
                                      {kSystem, {0, 7, 1}},
                                      {kSystem, {0, 1, 1}},
                                      {kSystem, {0, 2, 1}},
                                  }));
}

TEST(QdxSystemAttach, AStaleSyncEventOfADeadClientDoesNotBlockTheNextAttach) {
    Attached fake({0x90});
    ASSERT_TRUE(fake.server.isUp());
    // What a client killed while attached leaves behind: its event's name.
    qdx::ipc::Event left = qdx::ipc::Event::create("QdxEvSyn.1");
    ASSERT_TRUE(left.isOpen());
    QdxSystem link(1, false);
    EXPECT_TRUE(link.HasDevices()) << std::hex << link.LastError();
}

TEST(DeviceCommands, CarryTheirExactBytes) {
    Attached fake({0xA0, 0x90, 0xE0});
    ASSERT_TRUE(fake.server.isUp());
    QdxSystem link(1, false);
    ASSERT_TRUE(link.HasDevices());
    Device& barrier = *link.FindDevice("Barrier0");
    Device& balance = *link.FindDevice("Balance0");
    Device& altern = *link.FindDevice("Altern0");
    const std::size_t before = fake.server.requests().size();

    // Hold and Resume are 12-byte requests of {0, code, address}, with codes 3 and 4.
    EXPECT_EQ(barrier.Hold(), 0);
    EXPECT_EQ(barrier.Resume(), 0);
    // Move sends a 72-byte request whose sixth word is 0x35, with the speed as a double at byte 24
    // and NaN at byte 32.
    EXPECT_EQ(barrier.Move(1.5), 0);
    // SimpleCommand puts its character code in the sixth word.
    EXPECT_EQ(balance.SimpleCommand('4'), 0);
    // SetMode goes out as code '6' with its two texts in the 24-byte fields at bytes 24 and 48.
    EXPECT_EQ(balance.SetMode("FL", "1.0"), 0);
    EXPECT_EQ(altern.MoveText("abcdefghijklmnopqrstuvwxyz0123", nullptr), 0);
    // Command puts its code in the sixth word and its two doubles at bytes 24 and 32.
    EXPECT_EQ(barrier.Command('8', 2.0, -3.0), 0);
    // InstallController sends an 80-byte request {2, 21, target, source} followed by the seven
    // doubles at bytes 16 to 64.
    EXPECT_EQ(
        link.InstallController(barrier, &balance, 1.25, 0.001, 1.667e-05, 1.0, -0.5, 0.2, 0.6), 0);

    const auto all = fake.server.requests();
    ASSERT_EQ(all.size(), before + 8);
    const ReceivedRequest* r = &all[before];
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(r[i].channel, 1);

    EXPECT_EQ(r[0].bytes.size(), 12u);
    EXPECT_EQ(words(r[0], 3), (std::vector<std::int32_t>{0, 3, 0xA0}));
    EXPECT_EQ(words(r[1], 3), (std::vector<std::int32_t>{0, 4, 0xA0}));

    EXPECT_EQ(r[2].bytes.size(), 72u);
    EXPECT_EQ(words(r[2], 6), (std::vector<std::int32_t>{1, 10, 1, 0xA0, 1, 0x35}));
    EXPECT_EQ(r[2].real(24), 1.5);
    // The unused second double is sent as NaN, not as zero.
    EXPECT_TRUE(std::isnan(r[2].real(32)));

    EXPECT_EQ(r[3].bytes.size(), 72u);
    EXPECT_EQ(words(r[3], 6), (std::vector<std::int32_t>{1, 10, 1, 0x90, 2, '4'}));

    EXPECT_EQ(words(r[4], 6), (std::vector<std::int32_t>{1, 10, 1, 0x90, 2, '6'}));
    EXPECT_EQ(textAt(r[4], 24, 24), "FL");
    EXPECT_EQ(textAt(r[4], 48, 24), "1.0");

    // A text longer than its 24-byte field is cut to 23 characters and keeps its NUL.
    EXPECT_EQ(words(r[5], 6), (std::vector<std::int32_t>{1, 10, 1, 0xE0, 2, '5'}));
    EXPECT_EQ(textAt(r[5], 24, 24), "abcdefghijklmnopqrstuvw");
    EXPECT_EQ(r[5].bytes[24 + 23], 0);
    // With a null second text, the second field is sent empty.
    EXPECT_EQ(textAt(r[5], 48, 24), "");

    EXPECT_EQ(words(r[6], 6), (std::vector<std::int32_t>{1, 10, 1, 0xA0, 1, '8'}));
    EXPECT_EQ(r[6].real(24), 2.0);
    EXPECT_EQ(r[6].real(32), -3.0);

    EXPECT_EQ(r[7].bytes.size(), 80u);
    EXPECT_EQ(words(r[7], 4), (std::vector<std::int32_t>{2, 21, 0xA0, 0x90}));
    const double doubles[] = {1.25, 0.001, 1.667e-05, 1.0, -0.5, 0.2, 0.6};
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_EQ(r[7].real(16 + 8 * i), doubles[i]) << "double at " << 16 + 8 * i;
}

TEST(DeviceCommands, ADisplayIsInstalledThenToldItsUnitAndABoxChannelIsLinked) {
    Attached fake({0x80, 0x90, 0xA0, 0xF0});
    ASSERT_TRUE(fake.server.isUp());
    // A secondary on port 1 sends its commands on channel 1 + 8 = 9.
    QdxSystem link(1, true);
    ASSERT_TRUE(link.HasDevices());
    Device& display = *link.FindDevice("Display0");
    Device& balance = *link.FindDevice("Balance0");
    Device& barrier = *link.FindDevice("Barrier0");
    Device& box = *link.FindDevice("Man0");
    const std::size_t before = fake.server.requests().size();

    // Each InstallDisplay sends two requests: an 80-byte install, then a 72-byte unit text.
    EXPECT_EQ(link.InstallDisplay(display, balance, 2, -25484.2, 0.0, false, 1), 0);
    EXPECT_EQ(link.InstallDisplay(display, barrier, 3, 1000.0, 0.5, true, -2), 0);
    EXPECT_EQ(link.LinkManualChannel(box, barrier, 6, 0.99, 0.25), 0);

    const auto all = fake.server.requests();
    ASSERT_EQ(all.size(), before + 5);
    const ReceivedRequest* r = &all[before];
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(r[i].channel, 9);

    EXPECT_EQ(r[0].bytes.size(), 80u);
    EXPECT_EQ(words(r[0], 4), (std::vector<std::int32_t>{2, 20, 0x80, 0x90}));
    EXPECT_EQ(r[0].real(16), -25484.2);
    for (std::size_t offset = 24; offset < 72; offset += 8)
        EXPECT_EQ(r[0].real(offset), 0.0) << offset;
    // The channel argument goes to the word at byte 72 and the flag to byte 76, where false gives
    // 0 and true gives 1 in the second install.
    EXPECT_EQ(r[0].word(72), 2);
    EXPECT_EQ(r[0].word(76), 0);

    EXPECT_EQ(r[1].bytes.size(), 72u);
    EXPECT_EQ(words(r[1], 6), (std::vector<std::int32_t>{1, 10, 1, 0x80, 2, 0x36}));
    // The unit text is 'U' followed by the last argument, so 1 gives "U1" and -2 gives "U-2".
    EXPECT_EQ(textAt(r[1], 24, 24), "U1");
    EXPECT_EQ(textAt(r[1], 48, 24), "");

    EXPECT_EQ(words(r[2], 4), (std::vector<std::int32_t>{2, 20, 0x80, 0xA0}));
    EXPECT_EQ(r[2].real(40), 0.5);
    EXPECT_EQ(r[2].word(72), 3);
    EXPECT_EQ(r[2].word(76), 1);
    EXPECT_EQ(textAt(r[3], 24, 24), "U-2");

    EXPECT_EQ(r[4].bytes.size(), 80u);
    // LinkManualChannel sends {2, 21, box, target}. The two factors go to bytes 40 and 48, the
    // channel to byte 72, and the other doubles are zero.
    EXPECT_EQ(words(r[4], 4), (std::vector<std::int32_t>{2, 21, 0xF0, 0xA0}));
    for (const std::size_t offset : {16, 24, 32, 56, 64})
        EXPECT_EQ(r[4].real(offset), 0.0) << offset;
    EXPECT_EQ(r[4].real(40), 0.99);
    EXPECT_EQ(r[4].real(48), 0.25);
    EXPECT_EQ(r[4].word(72), 6);
    EXPECT_EQ(r[4].word(76), 0);
}

TEST(DeviceCommands, ADisplayKeepsTheInstallationsResultAndABoxLinkIgnoresTheServers) {
    Attached fake({0x80, 0x90, 0xF0});
    ASSERT_TRUE(fake.server.isUp());
    // Attached with the usual bounds: only the command reply that never comes in time is short.
    LinkTimeouts timeouts;
    // Only the command reply bound is shortened, to 1000 ms, which the 3000 ms delay below
    // exceeds.
    timeouts.commandReply_ms = 1000;
    QdxSystem link(1, true, timeouts);
    ASSERT_TRUE(link.HasDevices()) << std::hex << link.LastError();
    Device& display = *link.FindDevice("Display0");
    Device& balance = *link.FindDevice("Balance0");
    Device& box = *link.FindDevice("Man0");

    // leNoDevice becomes the default result for each command without a queued result.
    fake.server.setCommandResult(leNoDevice);
    // The unit's own result is not the installation's.
    fake.server.queueCommandResults({leNoDevice, 0});
    std::size_t before = fake.server.requests().size();
    // The queued results give the install leNoDevice and the unit 0, and the call returns the
    // install's result.
    EXPECT_EQ(link.InstallDisplay(display, balance, 2, 1.0, 0.0, false, 2), leNoDevice);
    EXPECT_EQ(fake.server.requests().size(), before + 2); // the unit goes all the same
    // The queue is used up, so the server answers leNoDevice, yet LinkManualChannel returns 0.
    EXPECT_EQ(link.LinkManualChannel(box, balance, 7, 0.99, 0.25), 0);

    // No reply in time: nothing more is sent for the display.
    fake.server.setCommandResult(0, 3000);
    before = fake.server.requests().size();
    EXPECT_EQ(link.InstallDisplay(display, balance, 2, 1.0, 0.0, false, 2),
              std::int32_t(qdx::ipc::kWaitTimeout));
    // A request sent after the call is taken after everything the call sent.
    fake.server.setCommandResult(0);
    box.Hold();
    ASSERT_TRUE(fake.server.waitUntil([&] { return fake.server.requests().size() >= before + 2; }));
    // Only the install and the Hold arrived after the baseline, in that order.
    EXPECT_EQ(heads(fake.server, before), (std::vector<std::pair<int, std::vector<std::int32_t>>>{
                                              {9, {rkController, rcInstallDisplay, 0x80}},
                                              {9, {rkDevice, rcHold, 0xF0}},
                                          }));
}

TEST(DeviceReads, TheHeadOfARecordIsItsFirst156BytesAsLastPublished) {
    Attached fake({0xF0, 0xA0});
    ASSERT_TRUE(fake.server.isUp());
    DeviceRecord published{};
    published.address = 0xF0;
    published.version = 3.0;
    published.positiveDriveLimit = 1234;
    published.siToDrive1 = 0.5;
    fake.server.setRecord(0, published);
    QdxSystem link(1, true);
    Device& box = *link.FindDevice("Man0");
    // The client's own set point must not appear in what ReadHead copies.
    box.Record()->setPoint = 9.0;
    ASSERT_TRUE(fake.server.waitUntil([&] { return box.Record()->version == 3.0; }));

    DeviceRecord head{};
    // Filling the target with 0x7F shows which bytes ReadHead wrote and which it left.
    std::memset(&head, 0x7F, sizeof head);
    ASSERT_EQ(box.ReadHead(&head), 0);
    EXPECT_EQ(head.address, 0xF0);
    EXPECT_EQ(double(head.version), 3.0);
    EXPECT_EQ(head.positiveDriveLimit, 1234);
    EXPECT_EQ(double(head.siToDrive1), 0.5);
    // Past the head nothing is written: neither the client's bytes nor the items.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&head);
    // Bytes from kRecordHeadBytes to the end keep 0x7F, so only the head was copied.
    for (std::size_t b = kRecordHeadBytes; b < sizeof head; ++b)
        ASSERT_EQ(bytes[b], 0x7F) << b;

    // With two devices, indices 2 and -1 are refused with -1.
    EXPECT_EQ(link.dataBlock().ReadHead(&head, 2), -1);
    EXPECT_EQ(link.dataBlock().ReadHead(&head, -1), -1);
}

TEST(DeviceCommands, AControllerWithoutSourceNamesAddressZero) {
    Attached fake({0xA8});
    ASSERT_TRUE(fake.server.isUp());
    QdxSystem link(1, false);
    Device& dipper = *link.FindDevice("Dipper0");
    EXPECT_EQ(link.InstallController(dipper, nullptr, 2.0, 0.001, 1.667e-05, 0.6, -0.5, 0.2, 0.6),
              0);
    // A null source is sent as address 0 in the fourth word.
    EXPECT_EQ(words(fake.server.requests().back(), 4), (std::vector<std::int32_t>{2, 21, 0xA8, 0}));
}

TEST(DeviceCommands, TextsTooLongAndIllegalCodesAreRefusedBeforeAnythingIsSent) {
    Attached fake({0x90});
    ASSERT_TRUE(fake.server.isUp());
    QdxSystem link(1, false);
    Device& balance = *link.FindDevice("Balance0");
    // The limit lies between these lengths: 19 characters are accepted and 20 are refused.
    const std::string nineteen(19, 'n');
    const std::string twenty(20, 't');
    const std::size_t before = fake.server.requests().size();

    EXPECT_EQ(balance.SetMode(twenty.c_str(), "1"), leCommandTooLong);
    EXPECT_EQ(balance.SetMode("FL", twenty.c_str()), leCommandTooLong);
    // Only codes '1' to '4' are accepted, so '5' and '0' return leIllegalCommand without sending.
    EXPECT_EQ(balance.SimpleCommand('5'), leIllegalCommand);
    EXPECT_EQ(balance.SimpleCommand('0'), leIllegalCommand);
    EXPECT_EQ(fake.server.requests().size(), before);

    EXPECT_EQ(balance.SetMode(nineteen.c_str(), nineteen.c_str()), 0);
    for (const char code : {'1', '2', '3', '4'})
        EXPECT_EQ(balance.SimpleCommand(code), 0) << code;
    const auto requests = fake.server.requests();
    ASSERT_EQ(requests.size(), before + 5);
    EXPECT_EQ(textAt(requests[before], 24, 24), nineteen);
    EXPECT_EQ(textAt(requests[before], 48, 24), nineteen);
}

TEST(DeviceCommands, ReturnTheServersResultAlsoForAControllerItRefuses) {
    Attached fake({0xA0, 0x90});
    ASSERT_TRUE(fake.server.isUp());
    QdxSystem link(1, false);
    Device& barrier = *link.FindDevice("Barrier0");
    fake.server.setCommandResult(leNotReady);
    // The server's refusal code comes back unchanged as the call's result.
    EXPECT_EQ(link.InstallController(barrier, link.FindDevice("Balance0"), 1, 1, 1, 1, 1, 1, 1),
              leNotReady);
    fake.server.setCommandResult(leNoDevice);
    EXPECT_EQ(barrier.Hold(), leNoDevice);
    EXPECT_EQ(barrier.Move(0.0), leNoDevice);
}

TEST(DeviceReads, GiveStatusAndBothValuesOfTheLiveRecord) {
    Attached fake({0x90, 0xA0});
    ASSERT_TRUE(fake.server.isUp());
    // Scripts status 4 and both values for record 1, which is the barrier at 0xA0.
    fake.server.setReading(1, 4, 0.125, -0.0025);
    QdxSystem link(1, false);
    Device& barrier = *link.FindDevice("Barrier0");
    ASSERT_TRUE(fake.server.waitUntil([&] { return barrier.Status() == 4; }));
    const DeviceReading reading = barrier.Read();
    EXPECT_EQ(reading.status, 4);
    EXPECT_EQ(reading.value0, 0.125);
    EXPECT_EQ(reading.value1, -0.0025);
    EXPECT_EQ(barrier.Value(0), 0.125);
    EXPECT_EQ(barrier.Value(1), -0.0025);
    // Only indices 0 and 1 hold values, and index 2 reads as 0.0.
    EXPECT_EQ(barrier.Value(2), 0.0);
    // The record's position field is 1, matching the barrier's index in the chain.
    EXPECT_EQ(barrier.Record()->position, 1);
}

TEST(DeviceReads, TheClientsBytesOfARecordSurviveThePublishingOfBusCycles) {
    Attached fake({0xA0});
    ASSERT_TRUE(fake.server.isUp());
    QdxSystem link(1, false);
    Device& barrier = *link.FindDevice("Barrier0");
    barrier.Record()->setPoint = 12.5;
    barrier.Record()->upperLimit = 30.0;
    // The count is taken after the client's writes, so later cycles publish over the fields it
    // set.
    const int cycles = fake.server.cyclesPublished();
    // Hold is a round trip to the server before the wait begins.
    ASSERT_EQ(barrier.Hold(), 0);
    // A cycle counted after the bytes were written was published over them.
    ASSERT_TRUE(fake.server.waitUntil([&] { return fake.server.cyclesPublished() > cycles; }));
    EXPECT_EQ(double(barrier.Record()->setPoint), 12.5);
    EXPECT_EQ(double(barrier.Record()->upperLimit), 30.0);
}

TEST(DeviceReads, RecordsPublishedWholeOrInPartReachTheClientButNeverItsOwnBytes) {
    Attached fake({0x90, 0xA0});
    ASSERT_TRUE(fake.server.isUp());
    QdxSystem link(1, false);
    Device& balance = *link.FindDevice("Balance0");
    Device& barrier = *link.FindDevice("Barrier0");
    barrier.Record()->setPoint = 12.5;

    DeviceRecord whole{};
    whole.address = 0x90;
    whole.version = 2.5;
    // The server's copy carries -1 in setPoint, so finding 12.5 afterwards shows that field was
    // not taken from the publication.
    whole.setPoint = -1.0;
    std::strcpy(whole.eeItems[12], "Sartelo WB 220");
    fake.server.setRecord(0, whole);
    // Starts from the client's view of the record, including its 12.5, then sets setPoint to -1
    // and a new text.
    DeviceRecord published = *barrier.Record();
    published.setPoint = -1.0;
    std::strcpy(published.text0, "1F4");
    fake.server.setRecord(1, published);
    ASSERT_TRUE(fake.server.waitUntil([&] { return balance.Record()->version == 2.5; }));
    ASSERT_TRUE(
        fake.server.waitUntil([&] { return std::string(barrier.Record()->text0) == "1F4"; }));
    EXPECT_EQ(std::string(balance.Record()->eeItems[12]), "Sartelo WB 220");
    // Both whole records reached the client, but its own set point stayed 12.5.
    EXPECT_EQ(double(barrier.Record()->setPoint), 12.5);

    const std::uint8_t status[] = {0x42, 0, 0, 0};
    // Publishes only the four status bytes of record 1 at their offset in DeviceRecord.
    fake.server.setRecordBytes(1, offsetof(DeviceRecord, status), status);
    ASSERT_TRUE(fake.server.waitUntil([&] { return barrier.Status() == 0x42; }));
    // A partial publish leaves the rest of the record, including text0, as it was.
    EXPECT_EQ(std::string(barrier.Record()->text0), "1F4");
}

TEST(DeviceReads, EverySettingOfTheSyncEventIsStampedBeforeTheClientWakes) {
    Attached fake({0x90});
    ASSERT_TRUE(fake.server.isUp());
    QdxSystem link(1, false);
    // Stops the cycles, so only publishOnce sets the event.
    fake.server.setCycling(false);
    // A zero-timeout wait consumes any signal left pending before the baseline stamp.
    link.WaitForData(0);
    const qdx::test::SyncStamp before = fake.server.lastSync();

    fake.server.publishOnce();
    ASSERT_EQ(link.WaitForData(5000), 0u);
    const auto woke = std::chrono::steady_clock::now();
    const qdx::test::SyncStamp stamp = fake.server.lastSync();
    // One publish sets the event exactly once, and its stamp is no later than the moment the
    // client woke.
    EXPECT_EQ(stamp.sequence, before.sequence + 1);
    EXPECT_LE(stamp.setAt, woke);
    EXPECT_GE(stamp.setAt, before.setAt);
    // No second signal follows the one publish.
    EXPECT_EQ(link.WaitForData(50), qdx::ipc::kWaitTimeout);
}

TEST(DeviceReads, WaitForDataReturnsPerBusCycleAndTimesOutWhenTheCyclesStop) {
    Attached fake({0x90});
    ASSERT_TRUE(fake.server.isUp());
    QdxSystem link(1, false);
    EXPECT_EQ(link.WaitForData(5000), 0u);
    EXPECT_EQ(link.WaitForData(5000), 0u);

    // Cycles nobody waited for leave one signal, not a backlog of stale samples.
    const int cycles = fake.server.cyclesPublished();
    ASSERT_TRUE(
        fake.server.waitUntil([&] { return fake.server.cyclesPublished() >= cycles + 10; }));
    fake.server.setCycling(false);
    // Ten or more cycles before the wait leave a single pending signal, used up by this wait.
    EXPECT_EQ(link.WaitForData(0), 0u);
    EXPECT_EQ(link.WaitForData(50), qdx::ipc::kWaitTimeout);

    // wake sets the sync event from the client side, so the next wait returns without a cycle.
    link.wake();
    EXPECT_EQ(link.WaitForData(5000), 0u);
}

TEST(LinkReplies, ALateCommandReplyIsNeverTakenForTheNextRequest) {
    Attached fake({0xA0});
    ASSERT_TRUE(fake.server.isUp());
    QdxSystem link(1, false, quick());
    ASSERT_TRUE(link.HasDevices());
    Device& barrier = *link.FindDevice("Barrier0");
    const std::size_t before = fake.server.requests().size();
    // The reply comes 500 ms late, past quick()'s 200 ms command bound.
    fake.server.setCommandResult(leNoDevice, 500);
    // A timed-out command returns kWaitTimeout as its result.
    EXPECT_EQ(barrier.Hold(), static_cast<std::int32_t>(qdx::ipc::kWaitTimeout));
    // Every request gets one reply: the late one has gone out once all are answered.
    ASSERT_TRUE(fake.server.waitUntil([&] {
        const std::size_t requests = fake.server.requests().size();
        return requests > before && std::size_t(fake.server.repliesSent()) == requests;
    }));
    fake.server.setCommandResult(0);
    // The next Hold gets its own 0, not the late leNoDevice.
    EXPECT_EQ(barrier.Hold(), 0);
}

TEST(LinkReplies, ALateSystemReplyIsNeverTakenByTheNextClient) {
    Attached fake({0x90});
    ASSERT_TRUE(fake.server.isUp());
    // Port 1's query answers "a primary is attached", too late for its asker.
    fake.server.setQueryAnswer(1, 1, 500);
    QdxSystem late(1, false, quick());
    EXPECT_EQ(late.LastError(), leMainChannelOpen);
    // Waits until the late reply has actually gone out before the next client attaches.
    ASSERT_TRUE(fake.server.waitUntil([&] { return fake.server.repliesSent() == 1; }));

    // The late answer said a primary was attached, yet port 2 attaches, so that answer was not
    // taken for its query.
    QdxSystem next(2, false);
    EXPECT_TRUE(next.HasDevices()) << std::hex << next.LastError();
}

TEST(LinkReplies, TwoClientsAttachingAtOnceEachGetTheirOwnSystemReply) {
    Attached fake({0x90});
    ASSERT_TRUE(fake.server.isUp());
    fake.server.setQueryAnswer(1, 1, 300); // port 1 has a primary, port 2 none
    std::int32_t first = 0;
    // The first attach runs on its own thread, so two system exchanges overlap.
    std::thread asking([&] {
        QdxSystem link(1, false);
        first = link.LastError();
    });
    // The second client starts only after the first client's query has reached the server.
    ASSERT_TRUE(fake.server.waitUntil([&] { return !fake.server.requests().empty(); }));
    QdxSystem second(2, false);
    asking.join();
    // The 300 ms answer for port 1 reaches its own asker as leOtherClients, and port 2's query
    // gets the answer meant for it.
    EXPECT_EQ(first, leOtherClients);
    EXPECT_TRUE(second.HasDevices()) << std::hex << second.LastError();
}

namespace {
// A process that takes the guard of a channel's memory for writing and ends holding it. The
// guard stays mapped to the end, as it does in a process that dies: only then does the system
// find its holder gone. It is forked held, before the test's threads start, for a child forked
// beside them can wait for ever on a lock that one of them held at the fork.
ForkedChild guardAbandoner(const char* memory) {
    return ForkedChild(ForkedChild::held, [memory] {
        auto* guard = new SwMrGuard(memory);
        // The child exits 0 only if it took the write lock within 5000 ms.
        return guard->WaitToWrite(5000) == 0 ? 0 : 1;
    });
}

void abandon(ForkedChild& abandoner) {
    // release lets the held child run, and wait returns once it has exited still holding the
    // guard.
    abandoner.release();
    ASSERT_EQ(abandoner.wait(), 0);
}
} // namespace

TEST(AbandonedGuards, CostOneExchangeItsLinkErrorAndNeverRaise) {
    // Two children for each named memory, one used before attaching and one while attached, all
    // forked before the fake server's threads exist.
    ForkedChild beforeAttaching = guardAbandoner("QdxSystemI.SHM");
    ForkedChild whileAttached = guardAbandoner("QdxSystemI.SHM");
    ForkedChild beforeRegistering = guardAbandoner("QDXSCMQ1I.SHM");
    ForkedChild ofTheCommandChannel = guardAbandoner("QDXSCMQ1I.SHM");
    Attached fake({0xA0});
    ASSERT_TRUE(fake.server.isUp());

    abandon(beforeAttaching);
    std::unique_ptr<QdxSystem> failed;
    // The abandoned guard costs the attach its query, reported as leMainChannelOpen instead of an
    // exception.
    ASSERT_NO_THROW(failed = std::make_unique<QdxSystem>(1, false));
    EXPECT_FALSE(failed->HasDevices());
    EXPECT_EQ(failed->LastError(), leMainChannelOpen);
    failed.reset();
    // The registration of the sync event is the exchange lost.
    abandon(beforeRegistering);
    ASSERT_NO_THROW(failed = std::make_unique<QdxSystem>(1, false));
    EXPECT_FALSE(failed->HasDevices());
    EXPECT_EQ(failed->LastError(), leMainChannelWrite);
    failed.reset();

    QdxSystem link(1, false);
    ASSERT_TRUE(link.HasDevices()) << std::hex << link.LastError();
    std::int32_t primary = -1;
    std::int32_t secondary = -1;
    abandon(whileAttached);
    // The first query after the abandonment fails with leMainChannelWrite, and the next one
    // succeeds and reports the primary.
    EXPECT_EQ(link.QueryClients(primary, secondary), leMainChannelWrite);
    EXPECT_EQ(link.QueryClients(primary, secondary), 0);
    EXPECT_EQ(primary, 1);

    Device& barrier = *link.FindDevice("Barrier0");
    abandon(ofTheCommandChannel);
    // The command channel's abandoned guard costs one Hold leCommandChannelOpen, and the next Hold
    // gets 0.
    EXPECT_EQ(barrier.Hold(), leCommandChannelOpen);
    EXPECT_EQ(barrier.Hold(), 0);
}

TEST(ServerDeath, MakesEveryOperationRaiseFromEveryThreadForGood) {
    Beacon up;
    // The server runs in a forked child so the test can kill it while the link is attached.
    ForkedChild serverProcess([&] {
        FakeDeviceServer server({0xA0, 0x90});
        up.send(server.isUp() ? 1 : 0);
        server.run(std::chrono::minutes(1));
        return ForkedChild::kNeverKilled;
    });
    ASSERT_EQ(up.receive(), 1);
    auto link = std::make_unique<QdxSystem>(1, false);
    ASSERT_TRUE(link->HasDevices()) << std::hex << link->LastError();
    Device& barrier = *link->FindDevice("Barrier0");
    Device* balance = link->FindDevice("Balance0");
    ASSERT_EQ(barrier.Hold(), 0);

    serverProcess.kill();
    serverProcess.wait();

    // Each operation below must throw TQdxError with exactly this message once the server is gone.
    const std::string died = "Can't continue. Device server has died";
    // The list covers reads, commands, installs, waits, server checks, EEPROM writes, table
    // lookups and queries.
    const std::function<void()> operations[] = {
        [&] { barrier.Read(); },
        [&] { barrier.Value(0); },
        [&] { barrier.Value(2); },
        [&] { barrier.Status(); },
        [&] { barrier.Record(); },
        [&] { barrier.Hold(); },
        [&] { barrier.Resume(); },
        [&] { barrier.Move(1.0); },
        [&] { barrier.MoveText("1", nullptr); },
        [&] { barrier.SimpleCommand('4'); },
        [&] { barrier.SetMode("FL", "1"); },
        [&] { barrier.Command('5', 1.0, 2.0); },
        [&] { link->InstallController(barrier, balance, 1, 1, 1, 1, 1, 1, 1); },
        [&] { link->InstallDisplay(barrier, *balance, 2, 1, 0, false, 1); },
        [&] { link->LinkManualChannel(barrier, *balance, 1, 0.99, 0.25); },
        [&] {
            DeviceRecord head;
            barrier.ReadHead(&head);
        },
        [&] { link->WaitForData(3000); },
        [&] { link->CheckServer(); },
        [&] {
            DeviceRecord whole;
            barrier.ReadFullRecord(whole);
        },
        [&] {
            const std::int32_t value = 1;
            barrier.WriteEE(13, 'd', &value);
        },
        [&] { barrier.WriteId(0xA1); },
        [&] { barrier.MoveRaw(100); },
        [&] { barrier.Type(); },
        [&] { link->DeviceAt(dtBarrier, 0); },
        [&] {
            std::int32_t primary = 0;
            std::int32_t secondary = 0;
            link->QueryClients(primary, secondary);
        },
    };
    // An operation that returns normally is reported by its index in the list.
    for (std::size_t i = 0; i < std::size(operations); ++i) {
        try {
            operations[i]();
            ADD_FAILURE() << "operation " << i << " did not raise";
        } catch (const TQdxError& error) {
            EXPECT_EQ(error.what(), died);
        }
    }

    // A new server in its place, which clears what the killed one left, does not bring the old
    // connection back, in any thread; a new link reaches it.
    Attached newServer({0xA0, 0x90});
    ASSERT_TRUE(newServer.server.isUp());
    bool raised = false;
    // CheckServer on a fresh thread throws as well, so the dead state is not tied to the thread
    // that first saw it.
    std::thread([&] {
        try {
            link->CheckServer();
        } catch (const TQdxError&) {
            raised = true;
        }
    }).join();
    EXPECT_TRUE(raised);
    // Even with a new server up, the old link's Hold still throws.
    EXPECT_THROW(barrier.Hold(), TQdxError);

    // Destroying the dead link does not throw, and it releases its liveness lock.
    EXPECT_NO_THROW(link.reset());
    EXPECT_FALSE(qdx::ipc::FileLock::isHeld("clntlive1.mtx"));
    // A new link on the same port attaches to the new server.
    const QdxSystem next(1, false);
    EXPECT_TRUE(next.HasDevices()) << std::hex << next.LastError();
}
