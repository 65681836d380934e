/*
 * Tests the server core's port worker against a fake device chain, with link clients that post
 * requests and read the shared record block. The fixture's frameAfter holds the chain so that one
 * cycle stalls, posts the request while it is stalled, then steps the chain and returns the next
 * frame as text together with the request's result. The tests compare those frames with parts
 * built by framePart. Further fixtures cover failed cycles, every way a port ends over chains of
 * different lengths, forked secondaries that die holding their reply guard or register events, and
 * a display device.
 */
#include "tests/devserver/CoreFixture.h"
#include "tests/devserver/LinkClient.h"

#include "devlink/ChannelNames.h"
#include "devlink/LinkError.h"
#include "devlink/SwMrGuard.h"
#include "devserver/core/PortWorker.h"
#include "platform/ipc/Event.h"
#include "platform/ipc/WinError.h"
#include "tests/support/ForkedChild.h"

#include <gtest/gtest.h>

#include <cstring>

using qdx::test::asText;
using qdx::test::Beacon;
using qdx::test::ChainFault;
using qdx::test::FakeDevice;
using qdx::test::ForkedChild;
using qdx::test::framePart;
using qdx::test::kClientDiedBox;
using qdx::test::kDefaultStopFrame;
using qdx::test::LinkClient;
namespace dl = qdx::devlink;

namespace {

// The frame of a cycle that carries no command: part code '7' for each of the three default-chain
// addresses, in that order. Tests expect it wherever no command got through.
const std::string kAllWhere = framePart(0x90, '7') + framePart(0xA0, '7') + framePart(0xA4, '7');

// The fixture has the same name as the server's class, so the event bound further down names
// qdx::server::PortWorker in full. Derived fixtures pass their own device list; the default is the
// default fake chain.
class PortWorker : public qdx::test::AttachedCoreTest {
protected:
    explicit PortWorker(std::vector<FakeDevice> devices = qdx::test::defaultFakeChain())
        : AttachedCoreTest(std::move(devices)) {}

    // The frame built right after the worker served the request, and the request's result.
    std::string frameAfter(const void* request, std::size_t length, std::int32_t& result) {
        // Holding makes every cycle wait for a step. seen is the frame count at this point, so
        // frame seen+1 belongs to the stalled cycle and index seen+1 (the second new frame) is the
        // one built after the request was served.
        const std::size_t seen = chain.hold(true);
        EXPECT_TRUE(chain.waitForFrames(seen + 1)); // a cycle waits on the chain
        // The request is posted while the cycle waits, so it is already queued when the step lets
        // that cycle end.
        EXPECT_TRUE(primary->post(request, length));
        chain.step(); // the cycle ends; the worker serves the request and builds the next
        result = primary->takeReply();
        EXPECT_TRUE(chain.waitForFrames(seen + 2));
        const std::string frame = asText(chain.frames()[seen + 1]);
        // Released so that the cycles after this call run on their own.
        chain.hold(false);
        return frame;
    }
    std::string frameAfter(const std::vector<std::uint8_t>& request, std::int32_t& result) {
        return frameAfter(request.data(), request.size(), result);
    }
    std::string frameAfterCommand(const dl::DeviceCommand& command, std::int32_t& result) {
        // A batch of exactly one command: the header words kind, code and count 1, followed by the
        // command's raw bytes.
        const dl::SingleCommandRequest request{{dl::rkCommand, dl::rcCommands, 1}, command};
        return frameAfter(&request, sizeof request, result);
    }
    // The frame of the next cycle.
    std::string nextFrame() {
        // A frame may already be in progress when this is called, so the first new frame is
        // skipped and the second is returned. That second frame comes from a cycle that began
        // after the call.
        const std::size_t seen = chain.frames().size();
        EXPECT_TRUE(chain.waitForFrames(seen + 2));
        return asText(chain.frames()[seen + 1]);
    }
};

// Copies each value's four bytes in host order into a zero-filled buffer of max(size, 4 * count)
// bytes. For example, words({a, b, c}, 72) gives 72 bytes: 12 hold the values and 60 are zeros.
// Three values with the default size give 12 bytes.
std::vector<std::uint8_t> words(std::initializer_list<std::int32_t> values, std::size_t size = 0) {
    std::vector<std::uint8_t> bytes(std::max(size, values.size() * 4));
    std::size_t i = 0;
    for (const std::int32_t v : values) {
        std::memcpy(bytes.data() + i, &v, 4);
        i += 4;
    }
    return bytes;
}

// Builds a 72-byte command request and copies at most nameBytes of the name to offset 24. Because
// the buffer starts zeroed, a shorter name is followed by a NUL. With nameBytes 48 the name runs
// to byte 72, the end of the buffer, and has no NUL.
std::vector<std::uint8_t> eventRequest(std::int32_t code, const std::string& name,
                                       std::size_t nameBytes) {
    std::vector<std::uint8_t> bytes = words({dl::rkCommand, code, 1}, 72);
    std::memcpy(bytes.data() + 24, name.data(), std::min(name.size(), nameBytes));
    return bytes;
}

// Copies a filled ControllerRequest with gain 1.0 into bytes and then resizes the bytes to size. A
// smaller size cuts off the end of the struct, which is how the table builds a 72-byte controller
// request.
std::vector<std::uint8_t> controller(std::int32_t code, int target, int source, int index,
                                     std::size_t size = sizeof(dl::ControllerRequest)) {
    dl::ControllerRequest c{};
    c.kind = dl::rkController;
    c.code = code;
    c.target = target;
    c.source = source;
    c.gain = 1.0;
    c.sourceIndex = index;
    std::vector<std::uint8_t> bytes(sizeof c);
    std::memcpy(bytes.data(), &c, sizeof c);
    bytes.resize(size);
    return bytes;
}

// kind is the value transact reports as the reply's kind, and result is the value it returns.
struct RequestCase {
    const char* name;
    std::vector<std::uint8_t> request;
    std::int32_t kind;
    std::int32_t result;
};

TEST_F(PortWorker, AnswersEveryRequestAsTheTableSays) {
    // The kind column reads 0 for device requests, 1 for command requests and 2 for controller
    // requests. An unknown kind 7 is echoed back as 7, with result -1.
    const RequestCase cases[] = {
        {"hold", words({dl::rkDevice, dl::rcHold, 0xA0}), 0, 0},
        {"resume", words({dl::rkDevice, dl::rcResume, 0xA0}), 0, 0},
        {"hold without device", words({dl::rkDevice, dl::rcHold, 0xB0}), 0, dl::leNoDevice},
        {"resume without device", words({dl::rkDevice, dl::rcResume, 0xB0}), 0, dl::leNoDevice},
        {"other device code", words({dl::rkDevice, 5, 0xA0}), 0, dl::leUnknownCommand},
        {"other kind", words({7, 0, 0}), 7, -1},
        {"other command code", words({dl::rkCommand, 13, 0}), 1, dl::leUnknownCommand},
        {"shorter than 12 bytes", words({dl::rkCommand, dl::rcCommands}), 1, dl::leUnknownCommand},
        {"batch longer than received", words({dl::rkCommand, dl::rcCommands, 2}, 72), 1,
         dl::leUnknownCommand},
        {"negative batch", words({dl::rkCommand, dl::rcCommands, -1}, 72), 1, dl::leUnknownCommand},
        {"empty batch", words({dl::rkCommand, dl::rcCommands, 0}), 1, 0},
        {"event name with a slash", eventRequest(dl::rcRegisterEvent, "Qdx/Ev", 48), 1,
         dl::leUnknownCommand},
        {"empty event name", eventRequest(dl::rcRegisterEvent, "", 48), 1, dl::leUnknownCommand},
        {"event name filling its field",
         eventRequest(dl::rcRegisterEvent, std::string(48, 'a'), 48), 1, dl::leUnknownCommand},
        {"event nobody created", eventRequest(dl::rcRegisterEvent, "QdxEvSyn.absent", 48), 1, 2},
        {"unregister an unknown event", eventRequest(dl::rcUnregisterEvent, "QdxEvSyn.x", 48), 1,
         -1},
        {"controller request under 80 bytes", controller(dl::rcInstallRegulator, 0xA0, 0, 0, 72), 2,
         dl::leUnknownCommand},
        {"other controller code", controller(25, 0xA0, 0, 0), 2, dl::leUnknownCommand},
        {"display source index 2", controller(dl::rcInstallDisplay, 0xA0, 0x90, 2), 2,
         dl::leBadSourceIndex},
        {"controller without target", controller(dl::rcInstallRegulator, 0xB0, 0, 0), 2,
         dl::leNoDevice},
        {"controller source without device", controller(dl::rcInstallRegulator, 0xA0, 0x98, 0), 2,
         dl::leNoDevice},
        {"regulator", controller(dl::rcInstallRegulator, 0xA0, 0x90, 0), 2, 0},
    };
    for (const RequestCase& c : cases) {
        // Starts at -99, a value no case expects, so a reply that never sets the kind fails the
        // check.
        std::int32_t kind = -99;
        EXPECT_EQ(primary->transact(c.request.data(), c.request.size(), &kind), c.result) << c.name;
        EXPECT_EQ(kind, c.kind) << c.name;
    }
}

// Two commands go to 0xA0 and only the second one's value 2 reaches the frame. The parts appear in
// chain order 0x90, 0xA0, 0xA4 even though 0x90's command came last in the batch. 0xA4 got no
// command and keeps '7'.
TEST_F(PortWorker, BatchSendsOnlyTheLastCommandOfEachDevice) {
    // The size is 12 header bytes plus 60 per command; the commands are copied in right after the
    // header.
    std::vector<std::uint8_t> batch = words({dl::rkCommand, dl::rcCommands, 3}, 12 + 3 * 60);
    const dl::DeviceCommand commands[] = {qdx::test::intsCommand(0xA0, '5', 1, 0),
                                          qdx::test::intsCommand(0xA0, '5', 2, 0),
                                          qdx::test::textsCommand(0x90, '6', "FL", "1.0")};
    std::memcpy(batch.data() + 12, commands, sizeof commands);
    std::int32_t result = -1;
    EXPECT_EQ(frameAfter(batch, result), framePart(0x90, '6', "FL,1.0,") +
                                             framePart(0xA0, '5', "2,Pos:0,") +
                                             framePart(0xA4, '7'));
    EXPECT_EQ(result, 0);
}

// Each argument form, ints, doubles and texts, must carry its first and its second value into the
// frame. The ints appear as given; the doubles appear in the form the worker converts them to.
TEST_F(PortWorker, EveryArgumentFormCarriesBothItsValues) {
    std::vector<std::uint8_t> batch = words({dl::rkCommand, dl::rcCommands, 3}, 12 + 3 * 60);
    const dl::DeviceCommand commands[] = {qdx::test::intsCommand(0x90, '8', 5, 6),
                                          qdx::test::doublesCommand(0xA0, '8', 2.0, 3.0),
                                          qdx::test::textsCommand(0xA4, '6', "FL", "1.0")};
    std::memcpy(batch.data() + 12, commands, sizeof commands);
    std::int32_t result = -1;
    EXPECT_EQ(frameAfter(batch, result), framePart(0x90, '8', "5,6,") +
                                             framePart(0xA0, '8', "C8,12C,") +
                                             framePart(0xA4, '6', "FL,1.0,"));
    EXPECT_EQ(result, 0);
}

// The first command is applied. The second names 0xB0, which has no device, and the batch stops
// there, so 0xA4 stays at '7' and the result is leNoDevice.
TEST_F(PortWorker, BatchStopsAtAnAddressWithoutDevice) {
    std::vector<std::uint8_t> batch = words({dl::rkCommand, dl::rcCommands, 3}, 12 + 3 * 60);
    const dl::DeviceCommand commands[] = {qdx::test::intsCommand(0xA0, '5', 3, 0),
                                          qdx::test::intsCommand(0xB0, '5', 1, 0),
                                          qdx::test::intsCommand(0xA4, '5', 1, 0)};
    std::memcpy(batch.data() + 12, commands, sizeof commands);
    std::int32_t result = -1;
    EXPECT_EQ(frameAfter(batch, result),
              framePart(0x90, '7') + framePart(0xA0, '5', "3,Pos:0,") + framePart(0xA4, '7'));
    EXPECT_EQ(result, dl::leNoDevice);
}

// Form 7 is not a known argument form. The worker skips that command, applies the next one to 0xA4
// and reports leUnknownCommand.
TEST_F(PortWorker, BatchGoesOnPastAnUnknownForm) {
    std::vector<std::uint8_t> batch = words({dl::rkCommand, dl::rcCommands, 2}, 12 + 2 * 60);
    dl::DeviceCommand odd = qdx::test::intsCommand(0x90, '5', 9, 9);
    odd.form = 7;
    const dl::DeviceCommand commands[] = {odd, qdx::test::intsCommand(0xA4, '4', 0, 0)};
    std::memcpy(batch.data() + 12, commands, sizeof commands);
    std::int32_t result = -1;
    EXPECT_EQ(frameAfter(batch, result),
              framePart(0x90, '7') + framePart(0xA0, '7') + framePart(0xA4, '4'));
    EXPECT_EQ(result, dl::leUnknownCommand);
}

// The header announces 2 commands, but the 72 bytes hold only one after the 12-byte header. The
// whole batch is refused, the frame is kAllWhere and no part is sent.
TEST_F(PortWorker, BatchThatDoesNotFitWhatArrivedSendsNothing) {
    std::vector<std::uint8_t> batch = words({dl::rkCommand, dl::rcCommands, 2}, 72);
    const dl::DeviceCommand command = qdx::test::intsCommand(0xA0, '5', 3, 0);
    std::memcpy(batch.data() + 12, &command, sizeof command);
    std::int32_t result = -1;
    EXPECT_EQ(frameAfter(batch, result), kAllWhere);
    EXPECT_EQ(result, dl::leUnknownCommand);
}

// The first 24 argument bytes become 'x', so the first text has no NUL inside them. The frame
// shows exactly 19 of the x's, followed by the second text.
TEST_F(PortWorker, TextWithoutItsNulIsCutTo19Characters) {
    dl::DeviceCommand command = qdx::test::textsCommand(0xA0, '6', "", "B");
    std::memset(command.args, 'x', 24);
    std::int32_t result = -1;
    EXPECT_EQ(frameAfterCommand(command, result),
              framePart(0x90, '7') + framePart(0xA0, '6', std::string(19, 'x') + ",B,") +
                  framePart(0xA4, '7'));
    EXPECT_EQ(result, 0);
}

TEST_F(PortWorker, HoldStopsTheDeviceAndSuspendsItsRegulatorUntilResumed) {
    dl::DeviceRecord& shared = *primary->block().Record(1);
    // The set point and limits are written straight into the shared record before the regulator is
    // installed; the regulated frame depends on them.
    shared.setPoint = 2.0;
    shared.upperLimit = 1000.0;
    shared.lowerLimit = 1000.0;
    std::int32_t result = -1;
    const std::string regulated =
        framePart(0x90, '7') + framePart(0xA0, '5', "C8,0,") + framePart(0xA4, '7');
    EXPECT_EQ(frameAfter(qdx::test::regulatorRequest(0xA0, 0, 1.0, 1.0), result), regulated);
    EXPECT_EQ(result, 0);
    const std::vector<std::uint8_t> hold = words({dl::rkDevice, dl::rcHold, 0xA0});
    EXPECT_EQ(frameAfter(hold, result),
              framePart(0x90, '7') + framePart(0xA0, '5', "0,Pos:0,") + framePart(0xA4, '7'));
    // The cycle after the hold's stop frame sends no command to 0xA0, which shows the regulator is
    // suspended rather than removed. The resume below brings back the same regulated frame.
    EXPECT_EQ(nextFrame(), kAllWhere);
    const std::vector<std::uint8_t> resume = words({dl::rkDevice, dl::rcResume, 0xA0});
    EXPECT_EQ(frameAfter(resume, result), regulated);
}

// Bytes 156 to 251 of each record are filled with a pattern that differs per record. The test then
// makes the chain reply and waits for a fresh publish, and checks that the worker wrote value0 and
// position and left the pattern in place.
TEST_F(PortWorker, PublishingKeepsTheBytesTheClientsOwn) {
    dl::ShmRead& block = primary->block();
    ASSERT_EQ(block.DeviceCount(), 3);
    for (int i = 0; i < 3; ++i)
        std::memset(reinterpret_cast<unsigned char*>(block.Record(i)) + 156, 0x5A + i, 96);
    chain.setWhere(0, "2A,3");
    // One set may be left from before, one cycle may have begun before: the third is new.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(primary->waitCycle());
    // The first field of the chain's reply, 2A, is published as 42 * 0.01.
    EXPECT_EQ(block.ReadDevice(0).value0, 42 * 0.01);
    for (int i = 0; i < 3; ++i) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(block.Record(i));
        for (int b = 156; b < 252; ++b)
            ASSERT_EQ(bytes[b], 0x5A + i) << "record " << i << " byte " << b;
        // position holds the record's own index: 0, 1 and 2.
        EXPECT_EQ(block.Record(i)->position, i);
    }
}

TEST_F(PortWorker, OneSyncEventPerGoodCycleAndNoneForAFailedOne) {
    const std::size_t seen = chain.hold(true);
    ASSERT_TRUE(chain.waitForFrames(seen + 1));
    // Drains sync signals left over from cycles before the hold, so the counting below starts from
    // nothing.
    while (primary->waitCycle(0)) {
    }
    chain.step();
    EXPECT_TRUE(primary->waitCycle(2000));
    // One step is one good cycle, so there is exactly one signal and no second one within 200 ms.
    EXPECT_FALSE(primary->waitCycle(200));
    chain.setFault(ChainFault::Silence);
    chain.step();
    // The failed cycle has ended once the frame after it waits on the chain.
    ASSERT_TRUE(chain.waitForFrames(seen + 3));
    EXPECT_FALSE(primary->waitCycle(300));
    chain.setFault(ChainFault::None);
    chain.hold(false);
    EXPECT_TRUE(primary->waitCycle());
}

// Noise that overruns the reply buffer is a failed cycle like silence: the port goes on.
TEST_F(PortWorker, FailedCyclesAreCountedAndEveryThirdMarksTheChainsEndForSilenceAndNoiseAlike) {
    // The frame of every third failed cycle: '7' for the first two devices and code '1' for the
    // last device of the chain.
    const std::string markEnd = framePart(0x90, '7') + framePart(0xA0, '7') + framePart(0xA4, '1');
    for (const ChainFault fault : {ChainFault::Silence, ChainFault::Flood}) {
        SCOPED_TRACE(fault == ChainFault::Silence ? "silence" : "noise");
        // The failure count keeps growing across both faults, so which cycles count as a third
        // comes from before + i, not from i alone. If silence leaves the count at 8, noise's first
        // frame is a third, because 8 + 1 = 9.
        const std::int32_t before = core->portEntry(1).failureCount.load();
        const std::size_t seen = chain.hold(true);
        ASSERT_TRUE(chain.waitForFrames(seen + 1));
        chain.setFault(fault);
        // Eight steps give eight failed cycles. frames[seen + i] is the frame built after the i-th
        // of them, when the count is before + i.
        chain.step(8);
        ASSERT_TRUE(chain.waitForFrames(seen + 9));
        EXPECT_EQ(core->portEntry(1).failureCount.load() - before, 8);
        const auto frames = chain.frames();
        for (std::size_t i = 1; i <= 8; ++i) {
            const bool third = (before + std::int32_t(i)) % 3 == 0;
            EXPECT_EQ(asText(frames[seen + i]), third ? markEnd : kAllWhere) << "frame " << i;
        }
        chain.setFault(ChainFault::None);
        chain.hold(false);
        EXPECT_TRUE(primary->waitCycle());
        // The query still gives 1, not the 0 of an ended port, so the port carried on through the
        // faults.
        EXPECT_EQ(ask(dl::scQuery, 1), 1);
    }
    // Sixteen failed cycles put up no message.
    EXPECT_TRUE(ui.shown().empty());
}

// A named device list for PortEnd; PrintTo makes gtest print the name instead of the raw bytes.
struct Chain {
    const char* name;
    std::vector<FakeDevice> devices;
};

void PrintTo(const Chain& chain, std::ostream* out) {
    *out << chain.name;
}

// Every way a port ends stops its chain, whatever its length: the default chain and a barrier
// alone.
class PortEnd : public PortWorker, public ::testing::WithParamInterface<Chain> {
protected:
    // The chain is taken from the test parameter, so each instantiation runs with its own device
    // list.
    PortEnd() : PortWorker(GetParam().devices) {}

    // The frame that gives every device of the chain the command.
    static std::string everyDevice(char code, const std::string& args = {}) {
        // Parts in the order of the parameter's device list.
        std::string frame;
        for (const FakeDevice& device : GetParam().devices)
            frame += framePart(device.address, code, args);
        return frame;
    }
    // The frame that stops the chain: '5' with "0,Pos:0," for each device.
    static std::string stopFrame() { return everyDevice('5', "0,Pos:0,"); }
};

TEST_P(PortEnd, DeathOfTheOnlyClientStopsEveryDeviceOnceAndEndsThePort) {
    ASSERT_TRUE(primary->waitCycle());
    std::string lastFrameWhenShown;
    // Runs when the message is posted and records the chain's last frame at that moment. The check
    // below can then show that the stop frame went out before the client-died box.
    ui.onPost = [this, &lastFrameWhenShown](const std::string&) {
        lastFrameWhenShown = asText(chain.frames().back());
    };
    primary->die();
    ASSERT_TRUE(ui.waitForMessages(1));
    EXPECT_EQ(ui.shown()[0], kClientDiedBox);
    EXPECT_EQ(lastFrameWhenShown, stopFrame()); // the devices stop before anybody is told
    EXPECT_FALSE(core->hasActivePorts());
    const auto frames = chain.frames();
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(asText(frames.back()), stopFrame());
    // The frame before the stop is an ordinary cycle's frame, so the stop frame was sent once, at
    // the end.
    EXPECT_EQ(asText(frames[frames.size() - 2]), everyDevice('7'));
    EXPECT_EQ(ask(dl::scQuery, 1), 0);
    // The port's shared block can no longer be opened once the port has ended.
    EXPECT_FALSE(dl::ShmRead(1).IsOk());
}

TEST_F(PortWorker, DeathOfThePrimaryKeepsThePortForTheSecondary) {
    LinkClient secondary(1, true);
    ASSERT_EQ(secondary.connect(), 0);
    // The query gives 0x400001 with both clients attached and 0x400000 after the primary's death.
    // A new primary brings back 0x400001.
    EXPECT_EQ(ask(dl::scQuery, 1), 0x400001);
    primary->die();
    ASSERT_TRUE(ui.waitForMessages(1));
    EXPECT_EQ(ui.shown()[0], kClientDiedBox);
    EXPECT_TRUE(secondary.waitCycle());
    EXPECT_TRUE(secondary.waitCycle());
    EXPECT_EQ(ask(dl::scQuery, 1), 0x400000);
    // No frame in the whole run is the default stop frame: the secondary keeps the chain running.
    for (const auto& frame : chain.frames())
        EXPECT_NE(asText(frame), kDefaultStopFrame);
    primary.reset();
    LinkClient replacement(1);
    EXPECT_EQ(replacement.connect(), 0);
    EXPECT_EQ(ask(dl::scQuery, 1), 0x400001);
}

TEST_P(PortEnd, LastClientLeavingStopsEveryDeviceOnce) {
    // A clean disconnect ends the port and stops the chain, but puts up no message.
    ASSERT_EQ(primary->disconnect(), 0);
    EXPECT_FALSE(core->hasActivePorts());
    EXPECT_EQ(asText(chain.frames().back()), stopFrame());
    EXPECT_TRUE(ui.shown().empty());
}

TEST_P(PortEnd, ALineThatFailsWhileRunningGetsTheStopFrameBeforeThePortEnds) {
    ASSERT_TRUE(primary->waitCycle());
    // A write failure while the port runs is shown as "ERROR: USB Write". The stop frame is still
    // the last frame the chain got.
    chain.setFault(ChainFault::WriteFails);
    ASSERT_TRUE(ui.waitForMessages(1));
    EXPECT_EQ(ui.shown()[0], "ERROR: USB Write");
    EXPECT_FALSE(core->hasActivePorts());
    EXPECT_EQ(asText(chain.frames().back()), stopFrame());
    EXPECT_EQ(ask(dl::scQuery, 1), 0);
}

// Two chains: the default one, and its second device alone.
INSTANTIATE_TEST_SUITE_P(Chains, PortEnd,
                         ::testing::Values(Chain{"ThreeDevices", qdx::test::defaultFakeChain()},
                                           Chain{"OneDevice", {qdx::test::defaultFakeChain()[1]}}),
                         [](const ::testing::TestParamInfo<Chain>& info) {
                             return std::string(info.param.name);
                         });

// A secondary that attaches and ends holding its reply's guard, with a request that waits for
// that reply.
int secondaryDyingInItsReplyGuard() {
    LinkClient client(1, true);
    // Each step that fails exits with its own code, so a nonzero result from wait() in the test
    // tells which step failed.
    if (client.connect() != 0)
        return 1;
    // Kept mapped to its end, as in a process that dies holding it.
    auto* reply = new dl::SwMrGuard("QDXSCMQ9O.SHM");
    if (reply->WaitToWrite(5000) != 0)
        return 2;
    const dl::CommandRequest hold{dl::rkDevice, dl::rcHold, 0xA4};
    // The hold is posted without waiting for its reply, so the child ends while that reply's guard
    // is still held.
    return client.post(&hold, sizeof hold) ? 0 : 3;
}

// The secondary is a process of its own, forked before the server's threads start: a child
// forked beside them can wait for ever on a lock that one of them held at the fork. It does its
// part when the test releases it.
class PortWorkerWithADyingSecondary : public PortWorker {
protected:
    ForkedChild secondary{ForkedChild::held, secondaryDyingInItsReplyGuard};
};

TEST_F(PortWorkerWithADyingSecondary,
       ASecondaryThatDiesHoldingItsReplyGuardLeavesThePortToThePrimary) {
    secondary.release();
    ASSERT_EQ(secondary.wait(), 0);
    ASSERT_TRUE(ui.waitForMessages(1));
    EXPECT_TRUE(primary->waitCycle());
    EXPECT_TRUE(primary->waitCycle());
    // The primary's own request is answered, so the dead secondary's guard does not block the
    // reply path.
    EXPECT_EQ(primary->hold(0xA0), 0);
    EXPECT_EQ(ask(dl::scQuery, 1), 1);
    EXPECT_TRUE(core->hasActivePorts());
    // Exactly one message, the client-died box, is shown.
    EXPECT_EQ(ui.shown(), std::vector<std::string>{kClientDiedBox});
    for (const auto& frame : chain.frames())
        EXPECT_NE(asText(frame), kDefaultStopFrame);
    // A new secondary is served on the same channel.
    LinkClient replacement(1, true);
    ASSERT_EQ(replacement.connect(), 0);
    EXPECT_EQ(replacement.hold(0xA4), 0);
}

// A secondary that attaches, registers an event of its own and ends.
int secondaryRegisteringAnEvent() {
    LinkClient client(1, true);
    if (client.connect() != 0)
        return 1;
    // The event must exist before it is registered: the table shows that a name nobody created
    // gets 2. It stays alive until the request has been answered.
    const qdx::ipc::Event extra = qdx::ipc::Event::create("QdxEvSyn.extra");
    const std::vector<std::uint8_t> request =
        eventRequest(dl::rcRegisterEvent, "QdxEvSyn.extra", 14);
    return client.transact(request.data(), request.size()) == 0 ? 0 : 2;
}

class PortWorkerWithARegisteringSecondary : public PortWorker {
protected:
    ForkedChild secondary{ForkedChild::held, secondaryRegisteringAnEvent};
};

TEST_F(PortWorkerWithARegisteringSecondary,
       EventRegistrationsAreReplacedByNameDroppedWithTheirClientAndBounded) {
    // Copies exactly the name's characters, relying on the zeroed remainder of the request for the
    // terminating NUL.
    const auto registration = [&](std::int32_t code, const std::string& name) {
        const std::vector<std::uint8_t> request = eventRequest(code, name, name.size());
        return primary->transact(request.data(), request.size());
    };
    const std::string own = primary->eventName();
    // Registering one name three times leaves a single entry: one unregister succeeds, and the
    // second gets -1.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(registration(dl::rcRegisterEvent, own), 0);
    EXPECT_EQ(registration(dl::rcUnregisterEvent, own), 0);
    EXPECT_EQ(registration(dl::rcUnregisterEvent, own), -1);
    ASSERT_EQ(registration(dl::rcRegisterEvent, own), 0);

    // A secondary that dies takes its registrations with it.
    secondary.release();
    ASSERT_EQ(secondary.wait(), 0);
    ASSERT_TRUE(ui.waitForMessages(1));
    // The secondary's registration disappeared when it died, so unregistering it gets -1.
    EXPECT_EQ(registration(dl::rcUnregisterEvent, "QdxEvSyn.extra"), -1);

    // One registration is the primary's own; beyond the bound a new name is refused.
    std::vector<qdx::ipc::Event> events;
    // The primary's own name already fills one slot, so names 1 to most - 1 are accepted and name
    // number most is refused with leMainChannelOpen. Re-registering the primary's own name
    // afterwards still succeeds, because a replacement needs no new slot.
    const std::size_t most = qdx::server::PortWorker::kMostEvents;
    for (std::size_t i = 1; i <= most; ++i) {
        const std::string name = "QdxEvSyn.many" + std::to_string(i);
        events.push_back(qdx::ipc::Event::create(name));
        EXPECT_EQ(registration(dl::rcRegisterEvent, name), i < most ? 0 : dl::leMainChannelOpen)
            << i;
    }
    EXPECT_EQ(registration(dl::rcRegisterEvent, own), 0);
    EXPECT_TRUE(primary->waitCycle());
}

// A device at 0x80 with every other field left at its default.
FakeDevice display() {
    FakeDevice d;
    d.address = 0x80;
    return d;
}

class DisplayPort : public PortWorker {
protected:
    // The display comes first, followed by the default chain's first device at 0x90.
    DisplayPort() : PortWorker({display(), qdx::test::defaultFakeChain()[0]}) {}
};

TEST_F(DisplayPort, ShowsTheSetPointItsClientWritesOrItsSource) {
    // With no source, the display shows the set point its client writes into the record, to two
    // decimals.
    primary->block().Record(0)->setPoint = 12.5;
    std::int32_t result = -1;
    EXPECT_EQ(frameAfter(qdx::test::displayRequest(0x80, 0, 0, 2), result),
              framePart(0x80, '5', "12.50,,") + framePart(0x90, '7'));
    EXPECT_EQ(result, 0);
    primary->block().Record(0)->setPoint = 1234567.0;
    // A new set point shows up in the next cycle without a new request. 1234567 is shown as
    // dashes.
    EXPECT_EQ(nextFrame(), framePart(0x80, '5', "------,,") + framePart(0x90, '7'));
    // With 0x90 as its source, the display shows that device's value instead of the set point.
    EXPECT_EQ(frameAfter(qdx::test::displayRequest(0x80, 0x90, 0, 1), result),
              framePart(0x80, '5', "5.0,,") + framePart(0x90, '7'));
}

} // namespace
