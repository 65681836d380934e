#include "tests/devserver/CoreFixture.h"
#include "tests/devserver/LinkClient.h"

#include "devlink/LinkError.h"

#include <gtest/gtest.h>

#include <cstring>

using qdx::test::ChainFault;
using qdx::test::CoreTest;
using qdx::test::FakeDevice;
using qdx::test::LinkClient;
using qdx::test::Part;
using qdx::test::Text;
namespace dl = qdx::devlink;

namespace {

const std::string kAllWhere = Part(0x90, '7') + Part(0xA0, '7') + Part(0xA4, '7');
const std::string kStopFrame =
    Part(0x90, '5', "0,Pos:0,") + Part(0xA0, '5', "0,Pos:0,") + Part(0xA4, '5', "0,Pos:0,");
const std::string kDied =
    "QDX SERVER MESSAGE: Abnormal termination of client program. Cleaning up garbage";

class PortWorker : public CoreTest {
protected:
    explicit PortWorker(std::vector<FakeDevice> devices = qdx::test::DefaultFakeChain())
        : CoreTest(std::move(devices)) {}

    void SetUp() override {
        CoreTest::SetUp();
        primary = std::make_unique<LinkClient>(1);
        ASSERT_EQ(primary->connect(), 0);
    }
    void TearDown() override {
        primary.reset();
        CoreTest::TearDown();
    }

    // The frame built right after the worker served the request, and the request's result.
    std::string FrameAfter(const void* request, std::size_t length, std::int32_t& result) {
        const std::size_t seen = chain.Hold(true);
        EXPECT_TRUE(chain.WaitForFrames(seen + 1)); // a cycle waits on the chain
        EXPECT_TRUE(primary->Post(request, length));
        chain.Step(); // the cycle ends; the worker serves the request and builds the next
        result = primary->TakeReply();
        EXPECT_TRUE(chain.WaitForFrames(seen + 2));
        const std::string frame = Text(chain.Frames()[seen + 1]);
        chain.Hold(false);
        return frame;
    }
    std::string FrameAfter(const std::vector<std::uint8_t>& request, std::int32_t& result) {
        return FrameAfter(request.data(), request.size(), result);
    }
    std::string FrameAfterCommand(const dl::DeviceCommand& command, std::int32_t& result) {
        const dl::SingleCommandRequest request{{dl::rkCommand, dl::rcCommands, 1}, command};
        return FrameAfter(&request, sizeof request, result);
    }
    // The frame of the next cycle.
    std::string NextFrame() {
        const std::size_t seen = chain.Frames().size();
        EXPECT_TRUE(chain.WaitForFrames(seen + 2));
        return Text(chain.Frames()[seen + 1]);
    }

    std::unique_ptr<LinkClient> primary;
};

std::vector<std::uint8_t> words(std::initializer_list<std::int32_t> values, std::size_t size = 0) {
    std::vector<std::uint8_t> bytes(std::max(size, values.size() * 4));
    std::size_t i = 0;
    for (const std::int32_t v : values) {
        std::memcpy(bytes.data() + i, &v, 4);
        i += 4;
    }
    return bytes;
}

std::vector<std::uint8_t> eventRequest(std::int32_t code, const std::string& name,
                                       std::size_t nameBytes) {
    std::vector<std::uint8_t> bytes = words({dl::rkCommand, code, 1}, 72);
    std::memcpy(bytes.data() + 24, name.data(), std::min(name.size(), nameBytes));
    return bytes;
}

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

struct RequestCase {
    const char* name;
    std::vector<std::uint8_t> request;
    std::int32_t kind;
    std::int32_t result;
};

TEST_F(PortWorker, AnswersEveryRequestAsTheTableSays) {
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
        std::int32_t kind = -99;
        EXPECT_EQ(primary->Request(c.request.data(), c.request.size(), &kind), c.result) << c.name;
        EXPECT_EQ(kind, c.kind) << c.name;
    }
}

TEST_F(PortWorker, BatchSendsOnlyTheLastCommandOfEachDevice) {
    std::vector<std::uint8_t> batch = words({dl::rkCommand, dl::rcCommands, 3}, 12 + 3 * 60);
    const dl::DeviceCommand commands[] = {qdx::test::IntsCommand(0xA0, '5', 1, 0),
                                          qdx::test::IntsCommand(0xA0, '5', 2, 0),
                                          qdx::test::TextsCommand(0x90, '6', "FL", "1.0")};
    std::memcpy(batch.data() + 12, commands, sizeof commands);
    std::int32_t result = -1;
    EXPECT_EQ(FrameAfter(batch, result),
              Part(0x90, '6', "FL,1.0,") + Part(0xA0, '5', "2,Pos:0,") + Part(0xA4, '7'));
    EXPECT_EQ(result, 0);
}

TEST_F(PortWorker, BatchStopsAtAnAddressWithoutDevice) {
    std::vector<std::uint8_t> batch = words({dl::rkCommand, dl::rcCommands, 3}, 12 + 3 * 60);
    const dl::DeviceCommand commands[] = {qdx::test::IntsCommand(0xA0, '5', 3, 0),
                                          qdx::test::IntsCommand(0xB0, '5', 1, 0),
                                          qdx::test::IntsCommand(0xA4, '5', 1, 0)};
    std::memcpy(batch.data() + 12, commands, sizeof commands);
    std::int32_t result = -1;
    EXPECT_EQ(FrameAfter(batch, result),
              Part(0x90, '7') + Part(0xA0, '5', "3,Pos:0,") + Part(0xA4, '7'));
    EXPECT_EQ(result, dl::leNoDevice);
}

TEST_F(PortWorker, BatchGoesOnPastAnUnknownForm) {
    std::vector<std::uint8_t> batch = words({dl::rkCommand, dl::rcCommands, 2}, 12 + 2 * 60);
    dl::DeviceCommand odd = qdx::test::IntsCommand(0x90, '5', 9, 9);
    odd.form = 7;
    const dl::DeviceCommand commands[] = {odd, qdx::test::IntsCommand(0xA4, '4', 0, 0)};
    std::memcpy(batch.data() + 12, commands, sizeof commands);
    std::int32_t result = -1;
    EXPECT_EQ(FrameAfter(batch, result), Part(0x90, '7') + Part(0xA0, '7') + Part(0xA4, '4'));
    EXPECT_EQ(result, dl::leUnknownCommand);
}

TEST_F(PortWorker, BatchThatDoesNotFitWhatArrivedSendsNothing) {
    std::vector<std::uint8_t> batch = words({dl::rkCommand, dl::rcCommands, 2}, 72);
    const dl::DeviceCommand command = qdx::test::IntsCommand(0xA0, '5', 3, 0);
    std::memcpy(batch.data() + 12, &command, sizeof command);
    std::int32_t result = -1;
    EXPECT_EQ(FrameAfter(batch, result), kAllWhere);
    EXPECT_EQ(result, dl::leUnknownCommand);
}

TEST_F(PortWorker, TextWithoutItsNulIsCutTo19Characters) {
    dl::DeviceCommand command = qdx::test::TextsCommand(0xA0, '6', "", "B");
    std::memset(command.args, 'x', 24);
    std::int32_t result = -1;
    EXPECT_EQ(FrameAfterCommand(command, result),
              Part(0x90, '7') + Part(0xA0, '6', std::string(19, 'x') + ",B,") + Part(0xA4, '7'));
    EXPECT_EQ(result, 0);
}

TEST_F(PortWorker, HoldStopsTheDeviceAndSuspendsItsRegulatorUntilResumed) {
    dl::DeviceRecord& shared = *primary->Block().Record(1);
    shared.setPoint = 2.0;
    shared.upperLimit = 1000.0;
    shared.lowerLimit = 1000.0;
    std::int32_t result = -1;
    const std::string regulated = Part(0x90, '7') + Part(0xA0, '5', "C8,0,") + Part(0xA4, '7');
    EXPECT_EQ(FrameAfter(qdx::test::RegulatorRequest(0xA0, 0, 1.0, 1.0), result), regulated);
    EXPECT_EQ(result, 0);
    const std::vector<std::uint8_t> hold = words({dl::rkDevice, dl::rcHold, 0xA0});
    EXPECT_EQ(FrameAfter(hold, result),
              Part(0x90, '7') + Part(0xA0, '5', "0,Pos:0,") + Part(0xA4, '7'));
    EXPECT_EQ(NextFrame(), kAllWhere);
    const std::vector<std::uint8_t> resume = words({dl::rkDevice, dl::rcResume, 0xA0});
    EXPECT_EQ(FrameAfter(resume, result), regulated);
}

TEST_F(PortWorker, PublishingKeepsTheBytesTheClientsOwn) {
    dl::ShmRead& block = primary->Block();
    ASSERT_EQ(block.DeviceCount(), 3);
    for (int i = 0; i < 3; ++i)
        std::memset(reinterpret_cast<unsigned char*>(block.Record(i)) + 156, 0x5A + i, 96);
    chain.SetWhere(0, "2A,3");
    // One set may be left from before, one cycle may have begun before: the third is new.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(primary->WaitCycle());
    EXPECT_EQ(block.ReadDevice(0).value0, 42 * 0.01);
    for (int i = 0; i < 3; ++i) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(block.Record(i));
        for (int b = 156; b < 252; ++b)
            ASSERT_EQ(bytes[b], 0x5A + i) << "record " << i << " byte " << b;
        EXPECT_EQ(block.Record(i)->position, i);
    }
}

TEST_F(PortWorker, OneSyncEventPerGoodCycleAndNoneForAFailedOne) {
    const std::size_t seen = chain.Hold(true);
    ASSERT_TRUE(chain.WaitForFrames(seen + 1));
    while (primary->WaitCycle(0)) {
    }
    chain.Step();
    EXPECT_TRUE(primary->WaitCycle(2000));
    EXPECT_FALSE(primary->WaitCycle(200));
    chain.SetFault(ChainFault::Silence);
    chain.Step();
    EXPECT_FALSE(primary->WaitCycle(300));
    chain.SetFault(ChainFault::None);
    chain.Hold(false);
    EXPECT_TRUE(primary->WaitCycle());
}

TEST_F(PortWorker, SilenceCountsFailuresAndMarksTheChainsEndAfterEveryThird) {
    const std::size_t seen = chain.Hold(true);
    ASSERT_TRUE(chain.WaitForFrames(seen + 1));
    chain.SetFault(ChainFault::Silence);
    chain.Step(8);
    ASSERT_TRUE(chain.WaitForFrames(seen + 9));
    EXPECT_EQ(core->portEntry(1).failureCount.load(), 8);
    const auto frames = chain.Frames();
    const std::string markEnd = Part(0x90, '7') + Part(0xA0, '7') + Part(0xA4, '1');
    for (std::size_t i = 1; i <= 8; ++i)
        EXPECT_EQ(Text(frames[seen + i]), i % 3 == 0 ? markEnd : kAllWhere) << "frame " << i;
    chain.SetFault(ChainFault::None);
    chain.Hold(false);
    EXPECT_TRUE(primary->WaitCycle());
    EXPECT_EQ(Ask(dl::scQuery, 1), 1);
}

TEST_F(PortWorker, DeathOfTheOnlyClientStopsEveryDeviceOnceAndEndsThePort) {
    ASSERT_TRUE(primary->WaitCycle());
    std::string lastFrameWhenShown;
    ui.onPost = [this, &lastFrameWhenShown](const std::string&) {
        lastFrameWhenShown = Text(chain.Frames().back());
    };
    primary->Die();
    ASSERT_TRUE(ui.WaitForMessages(1));
    EXPECT_EQ(ui.Shown()[0], kDied);
    EXPECT_EQ(lastFrameWhenShown, kStopFrame); // the devices stop before anybody is told
    EXPECT_FALSE(core->hasActivePorts());
    const auto frames = chain.Frames();
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(Text(frames.back()), kStopFrame);
    EXPECT_EQ(Text(frames[frames.size() - 2]), kAllWhere);
    EXPECT_EQ(Ask(dl::scQuery, 1), 0);
    EXPECT_FALSE(dl::ShmRead(1).IsOk());
}

TEST_F(PortWorker, DeathOfThePrimaryKeepsThePortForTheSecondary) {
    LinkClient secondary(1, true);
    ASSERT_EQ(secondary.connect(), 0);
    EXPECT_EQ(Ask(dl::scQuery, 1), 0x400001);
    primary->Die();
    ASSERT_TRUE(ui.WaitForMessages(1));
    EXPECT_EQ(ui.Shown()[0], kDied);
    EXPECT_TRUE(secondary.WaitCycle());
    EXPECT_TRUE(secondary.WaitCycle());
    EXPECT_EQ(Ask(dl::scQuery, 1), 0x400000);
    for (const auto& frame : chain.Frames())
        EXPECT_NE(Text(frame), kStopFrame);
    primary.reset();
    LinkClient replacement(1);
    EXPECT_EQ(replacement.connect(), 0);
    EXPECT_EQ(Ask(dl::scQuery, 1), 0x400001);
}

TEST_F(PortWorker, LastClientLeavingStopsEveryDeviceOnce) {
    ASSERT_EQ(primary->Disconnect(), 0);
    EXPECT_FALSE(core->hasActivePorts());
    EXPECT_EQ(Text(chain.Frames().back()), kStopFrame);
    EXPECT_TRUE(ui.Shown().empty());
}

FakeDevice display() {
    FakeDevice d;
    d.address = 0x80;
    return d;
}

class DisplayPort : public PortWorker {
protected:
    DisplayPort() : PortWorker({display(), qdx::test::DefaultFakeChain()[0]}) {}
};

TEST_F(DisplayPort, ShowsTheSetPointItsClientWritesOrItsSource) {
    primary->Block().Record(0)->setPoint = 12.5;
    std::int32_t result = -1;
    EXPECT_EQ(FrameAfter(qdx::test::DisplayRequest(0x80, 0, 0, 2), result),
              Part(0x80, '5', "12.50,,") + Part(0x90, '7'));
    EXPECT_EQ(result, 0);
    primary->Block().Record(0)->setPoint = 1234567.0;
    EXPECT_EQ(NextFrame(), Part(0x80, '5', "------,,") + Part(0x90, '7'));
    EXPECT_EQ(FrameAfter(qdx::test::DisplayRequest(0x80, 0x90, 0, 1), result),
              Part(0x80, '5', "5.0,,") + Part(0x90, '7'));
}

} // namespace
