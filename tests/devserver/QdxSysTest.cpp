/*
 * Runs QdxSys through its bus start and poll cycle against a FakeChain of simulated devices or
 * against small hand-written ComIo lines. The BusStart fixture builds the chain, hands its
 * transport to a new QdxSys and runs InitChain, keeping the returned device count. Tests then
 * inspect the recorded frames, the device records and the frames that BuildFrame produces. A
 * normal cycle is BuildFrame, then Transact with its length, then ParseReply, and a pending
 * command or installed controller changes that device's part in the next built frame. Failed
 * starts are judged by the count, lastError, lastMessage and isOpen, while the dispenser tests add
 * a probed pump that stays outside the wired frame.
 */
#include "devserver/bus/QdxSys.h"

#include "devlink/LinkError.h"
#include "devlink/RegistryValues.h"
#include "devserver/bus/BusFrame.h"
#include "platform/registry/Registry.h"
#include "tests/devserver/FakeChain.h"

#include <gtest/gtest.h>

#include <limits>
#include <tuple>
#include <vector>

using qdx::bus::ControllerRecord;
using qdx::bus::QdxSys;
using qdx::test::ChainFault;
using qdx::test::FakeChain;
using qdx::test::FakeDevice;
using qdx::test::framePart;
namespace dl = qdx::devlink;

namespace {

// Turns frame bytes into a string so they compare directly with framePart text.
std::string text(std::span<const std::uint8_t> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// A device with no item count; its where reply 1F4,-3C reads back in the poll test as raw 500 and
// -60.
FakeDevice balance() {
    FakeDevice d;
    d.address = 0x90;
    d.version = "2.5";
    d.scaleItems = {"%f0.5", "%f0.01", "%x0", "%x0", "%x0", "%x0"};
    d.whereText = "1F4,-3C";
    return d;
}

FakeDevice barrier() {
    FakeDevice d;
    d.address = 0xA0;
    d.version = "3.25";
    d.scaleItems = {"%f100", "%f0.02", "%x1000", "%x800", "%x7F", "%x-7F"};
    // The item count is hex, so D is 13, the eeItemCount expected after start.
    d.itemCount = "D";
    d.items = {{12, "Barrier L"}, {13, "1"}};
    return d;
}

FakeDevice multidispenser() {
    FakeDevice d;
    d.address = 0xA4;
    d.version = "4.75";
    d.scaleItems = {"%f2", "%f0.5", "%x10", "%x10", "%x0", "%x0"};
    d.itemCount = "C";
    d.items = {{12, "Multidispenser"}};
    return d;
}

// A zero search settle lets InitChain run without waiting.
qdx::bus::BusContext quick() {
    qdx::bus::BusContext context;
    context.timings.searchSettle = std::chrono::milliseconds(0);
    return context;
}

class BusStart : public ::testing::Test {
protected:
    explicit BusStart(std::vector<FakeDevice> devices = {balance(), barrier(), multidispenser()})
        : chain(std::move(devices)) {}

    // Each call builds a new bus on a fresh transport from the same chain and stores InitChain's
    // result in count, which stays -1 until a start.
    std::unique_ptr<QdxSys> start(qdx::bus::BusContext context = quick()) {
        auto bus = std::make_unique<QdxSys>(chain.makeTransport(), "COM1", std::move(context));
        count = bus->InitChain();
        return bus;
    }

    FakeChain chain;
    int count = -1;
};

TEST_F(BusStart, ReadsTheWholeChain) {
    auto bus = start();
    ASSERT_EQ(count, 3) << bus->lastMessage();
    EXPECT_TRUE(bus->isOpen());
    EXPECT_EQ(bus->lastError(), 0);
    EXPECT_EQ(bus->DeviceAtPosition(0)->address(), 0x90);
    EXPECT_EQ(bus->LastDevice()->address(), 0xA4);

    // Each device's address, chain position and version, in chain order.
    std::vector<std::tuple<int, int, double>> devices;
    for (int i = 0; i < count; ++i) {
        const dl::DeviceRecord& r = bus->DeviceAtPosition(i)->record();
        devices.emplace_back(r.address, r.position, double(r.version));
    }
    EXPECT_EQ(devices, (std::vector<std::tuple<int, int, double>>{
                           {0x90, 0, 2.5}, {0xA0, 1, 3.25}, {0xA4, 2, 4.75}}));

    const dl::DeviceRecord& b = bus->DeviceAtAddress(0xA0)->record();
    // The expected values follow the scale items: 100 and 0.02 come straight from %f100 and
    // %f0.02, while dataToSi1 is 1/100 and siToDrive1 is 1/0.02.
    EXPECT_DOUBLE_EQ(b.siToDrive0, 100.0);
    EXPECT_DOUBLE_EQ(b.dataToSi1, 0.01);
    EXPECT_DOUBLE_EQ(b.dataToSi0, 0.02);
    EXPECT_DOUBLE_EQ(b.siToDrive1, 50.0);
    EXPECT_EQ(b.positiveDriveLimit, 0x1000);
    EXPECT_EQ(b.negativeDriveLimit, 0x800);
    EXPECT_EQ(b.positiveOutputLimit, 0x7F);
    EXPECT_EQ(b.negativeOutputLimit, -0x7F);
    // Bounds and pairs are not set by any scale item, and 0xFFFFFF is expected for each.
    EXPECT_EQ(b.positiveDriveBound, 0xFFFFFF);
    EXPECT_EQ(b.negativeDriveBound, 0xFFFFFF);
    EXPECT_EQ(b.positiveOutputPair, 0xFFFFFF);
    EXPECT_EQ(b.negativeOutputPair, 0xFFFFFF);
    EXPECT_EQ(b.eeItemCount, 13);
    EXPECT_STREQ(b.eeItems[12], "Barrier L");
    EXPECT_STREQ(b.eeItems[13], "1");

    // A multidispenser's second scale covers one of its four channels.
    EXPECT_DOUBLE_EQ(bus->DeviceAtAddress(0xA4)->record().dataToSi1, 2.0);
}

TEST_F(BusStart, AsksEveryDeviceWithItemsForItemsUpToTheLargestCount) {
    auto bus = start();
    ASSERT_EQ(count, 3);
    const auto frames = chain.frames();
    // search, last, version, six scale items, capabilities, items 0 to 13
    ASSERT_EQ(frames.size(), 1u + 1 + 1 + 6 + 1 + 14);
    // Frame 10 is the first item round, after search, last, version, six scale items and
    // capabilities. The balance has no items and gets a plain 0 part, while both item devices are
    // asked for item 0.
    EXPECT_EQ(text(frames[10]),
              framePart(0x90, '0') + framePart(0xA0, '=', "0,,") + framePart(0xA4, '=', "0,,"));
    // The last round also asks the multidispenser for item 13, although its own count is C, so
    // rounds run up to the largest count across devices.
    EXPECT_EQ(text(frames.back()),
              framePart(0x90, '0') + framePart(0xA0, '=', "13,,") + framePart(0xA4, '=', "13,,"));
}

TEST_F(BusStart, CyclePollsEveryDeviceWithWhere) {
    auto bus = start();
    ASSERT_EQ(count, 3);
    // With no command pending, every device gets a 7 part, the where poll.
    const std::size_t length = bus->BuildFrame();
    EXPECT_EQ(text(bus->frame(length)),
              framePart(0x90, '7') + framePart(0xA0, '7') + framePart(0xA4, '7'));
    ASSERT_EQ(bus->Transact(length), 0);
    ASSERT_EQ(bus->ParseReply(), 0);
    const dl::DeviceRecord& r = bus->DeviceAtAddress(0x90)->record();
    // 1F4 is 500 and -3C is -60. value0 is 500 x 0.01, and value1 is -60 x 2, where 2 is 1 / 0.5
    // from the balance's first scale item.
    EXPECT_EQ(r.raw0, 500);
    EXPECT_EQ(r.raw1, -60);
    EXPECT_DOUBLE_EQ(r.value0, 5.0);
    EXPECT_DOUBLE_EQ(r.value1, -120.0);
    EXPECT_STREQ(r.text0, "1F4");
    EXPECT_STREQ(r.text1, "-3C");
}

TEST_F(BusStart, CommandIsSentInExactlyOneFrame) {
    auto bus = start();
    ASSERT_EQ(count, 3);
    // Move arguments 2.0 and 1.0 become 200 (C8) through siToDrive0 of 100 and 50 (32) through
    // siToDrive1 of 50.
    bus->DeviceAtAddress(0xA0)->SetCommand(
        qdx::bus::PendingCommand::withDoubles(dl::bcMove, 2.0, 1.0));
    EXPECT_EQ(text(bus->frame(bus->BuildFrame())),
              framePart(0x90, '7') + framePart(0xA0, '5', "C8,Pos:32,") + framePart(0xA4, '7'));
    // The next frame is back to where polls, so a command is consumed by the one frame that
    // carries it.
    EXPECT_EQ(text(bus->frame(bus->BuildFrame())),
              framePart(0x90, '7') + framePart(0xA0, '7') + framePart(0xA4, '7'));
}

// What the port's guard sends when the server dies: MOVE 0 to every device, first to last.
TEST_F(BusStart, TheGuardsStopFrameStopsEveryDevice) {
    auto bus = start();
    ASSERT_EQ(count, 3);
    // Unlike the other two, the multidispenser's stop part has no Pos: prefix.
    EXPECT_EQ(text(bus->stopFrame()), framePart(0x90, '5', "0,Pos:0,") +
                                          framePart(0xA0, '5', "0,Pos:0,") +
                                          framePart(0xA4, '5', "0,0,"));
}

TEST(BusFrameBuffer, HoldsTheLongestPartOfEveryDevice) {
    // Forty devices: their frame of texts is five times the search frame; their replies still
    // fit the reply buffer.
    std::vector<FakeDevice> devices;
    for (int address = 0x80; address < 0x80 + 40; ++address) {
        FakeDevice d;
        d.address = std::uint8_t(address);
        devices.push_back(d);
    }
    FakeChain chain(devices);
    QdxSys bus(chain.makeTransport(), "COM1", quick());
    ASSERT_EQ(bus.InitChain(), 40);
    // Forty equal parts add up to 40 x kMaxPartBytes, so each two-text part of 19 characters per
    // text fills the part maximum exactly.
    const std::string text(19, 'T');
    for (int i = 0; i < 40; ++i)
        bus.DeviceAtPosition(i)->SetCommand(
            qdx::bus::PendingCommand::withTexts(dl::bcEew, text, text));
    EXPECT_EQ(bus.BuildFrame(), 40 * qdx::bus::kMaxPartBytes);
}

TEST_F(BusStart, ReplyOfAnotherAddressFailsTheCycle) {
    auto bus = start();
    ASSERT_EQ(count, 3);
    // The fake answers with another address. The transfer itself reports success, and only
    // ParseReply rejects the reply.
    chain.setFault(ChainFault::WrongAddress);
    ASSERT_EQ(bus->Transact(bus->BuildFrame()), 0);
    EXPECT_EQ(bus->ParseReply(), dl::leResponseErrors);
}

TEST_F(BusStart, PhaseThreeReplyOfTheWrongLengthFailsWithAResponseError) {
    // The fault is set before start so that the phase 3 reply, to the set-last-device request,
    // comes back short.
    chain.setFault(ChainFault::ShortPhase3);
    auto bus = start();
    // A failed start returns zero devices, leaves the port closed and registers no device.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(bus->lastError(), dl::leResponseErrors);
    EXPECT_EQ(bus->lastMessage(), "Init: Phase 3 (Set last device): No response or bad response");
    EXPECT_FALSE(bus->isOpen());
    EXPECT_EQ(bus->DeviceAtAddress(0x90), nullptr);
}

TEST_F(BusStart, InstalledRegulatorDrivesItsDeviceFromTheSetPoint) {
    auto bus = start();
    ASSERT_EQ(count, 3);
    ASSERT_EQ(bus->ParseReply(), 0);
    bus->Transact(bus->BuildFrame());
    ASSERT_EQ(bus->ParseReply(), 0); // balance value 0 is now 5
    dl::WireDouble setPoint = 12.0;
    // setPoint is held by pointer, so changing it later alters the next built frame without
    // reinstalling the controller.
    ControllerRecord regulator;
    regulator.setPoint = &setPoint;
    regulator.b[0] = 1.0;
    // Target 0xA0 is driven from source 0x90 at value index 0, the balance's value0 of 5.
    ASSERT_EQ(bus->InstallController(0xA0, 0x90, regulator, 0), 0);
    // (12 - 5) x 100 drive units per SI unit
    EXPECT_EQ(text(bus->frame(bus->BuildFrame())),
              framePart(0x90, '7') + framePart(0xA0, '5', "2BC,0,") + framePart(0xA4, '7'));
    // (6 - 5) x 100 is 100, which is 64 in hex.
    setPoint = 6.0;
    EXPECT_EQ(text(bus->frame(bus->BuildFrame())),
              framePart(0x90, '7') + framePart(0xA0, '5', "64,0,") + framePart(0xA4, '7'));
}

TEST_F(BusStart, ControllerInstallChecksItsDevices) {
    ControllerRecord record;
    QdxSys closed(chain.makeTransport(), "COM1", quick());
    // A bus on which InitChain never ran rejects installation as not ready.
    EXPECT_EQ(closed.InstallController(0xA0, record), dl::leNotReady);
    auto bus = start();
    ASSERT_EQ(count, 3);
    // 0xA8 is not on the chain. Source index 2 is rejected while 1 is accepted, and 0x98 is an
    // unknown source.
    EXPECT_EQ(bus->InstallController(0xA8, record), dl::leBadId);
    EXPECT_EQ(bus->InstallController(0xA0, 0x90, record, 2), dl::leBadSourceIndex);
    EXPECT_EQ(bus->InstallController(0xA0, 0x98, record, 0), dl::leBadId);
    EXPECT_EQ(bus->InstallController(0xA0, 0x90, record, 1), 0);
    EXPECT_EQ(bus->DeviceAtAddress(0xA0)->controllerState(), ControllerRecord::csRunning);
}

class OneBalance : public BusStart {
protected:
    OneBalance() : BusStart({balance()}) {}
};

TEST_F(OneBalance, ItIsMadeLastWithAThreeByteReply) {
    auto bus = start();
    ASSERT_EQ(count, 1) << bus->lastMessage() << " " << bus->lastError();
    const auto frames = chain.frames();
    ASSERT_GE(frames.size(), 2u);
    // The first frame is the bare search frame, and the second makes the only device last with a 1
    // part.
    EXPECT_EQ(frames[0], qdx::bus::searchFrame());
    EXPECT_EQ(text(frames[1]), framePart(0x90, '1'));
}

class NoChain : public BusStart {
protected:
    NoChain() : BusStart({}) {}
};

TEST_F(NoChain, SilentSearchFindsNoDevices) {
    auto bus = start();
    EXPECT_EQ(count, 0);
    EXPECT_EQ(bus->lastError(), dl::leNoDevicesFound);
    EXPECT_EQ(bus->lastMessage(), "Init: Phase 1 (Intial search): No devices found");
}

class ItemHeavy : public BusStart {
protected:
    static FakeDevice boastful() {
        FakeDevice d = barrier();
        // The hex count 7FFFFFFF is far beyond the item rounds that are read.
        d.itemCount = "7FFFFFFF";
        return d;
    }
    ItemHeavy() : BusStart({boastful()}) {}
};

TEST_F(ItemHeavy, EepromRoundsStopAtItem31) {
    auto bus = start();
    ASSERT_EQ(count, 1);
    // Rounds stop at item 31, and the count is recorded as 32 rather than the reported value.
    EXPECT_EQ(text(chain.frames().back()), framePart(0xA0, '=', "31,,"));
    EXPECT_EQ(bus->DeviceAtAddress(0xA0)->record().eeItemCount, 32);
}

// A line that answers the search with the given bytes, or is not open.
class ScriptedSearch : public qdx::transport::ComIo {
public:
    // Passing open as false makes IsOpen report a closed line.
    explicit ScriptedSearch(std::vector<std::uint8_t> answer, bool open = true)
        : answer_(std::move(answer)), open_(open) {}
    bool IsOpen() const override { return open_; }
    int Transact(std::span<const std::uint8_t>, std::span<std::uint8_t> reply,
                 int& length) override {
        // The whole answer is copied into reply, so reply must be at least as long as the answer.
        std::copy(answer_.begin(), answer_.end(), reply.begin());
        length = int(answer_.size());
        // Every transfer reports a serial timeout while still handing back the bytes and their
        // length.
        return dl::leSerialTimeout;
    }
    int Error() const override { return 0; }
    int Configure() override { return 0; }

private:
    std::vector<std::uint8_t> answer_;
    bool open_;
};

TEST(GarbledSearch, AnAnswerThatIsNotAddressStatusPairsFailsWithABadIdAtInit) {
    // Each of the three answers fails the same way, with the same phase 2 message.
    const std::vector<std::uint8_t> answers[] = {
        {0x90, 0x00, 0x91, 0x05}, // a status that is not 0
        {0x90, 0x00, 0x11, 0x00}, // an address without its high bit
        {0x90, 0x00, 0x91},       // a pair cut short
    };
    for (const std::vector<std::uint8_t>& answer : answers) {
        QdxSys bus(std::make_unique<ScriptedSearch>(answer), "COM1", quick());
        EXPECT_EQ(bus.InitChain(), 0) << answer.size();
        EXPECT_EQ(bus.lastError(), dl::leBadIdAtInit) << answer.size();
        EXPECT_EQ(bus.lastMessage(), "Init: Phase 2 (Intial search): Errors in response");
        // No device is registered from a garbled answer.
        EXPECT_EQ(bus.DeviceAtAddress(0x91), nullptr);
    }
}

TEST(GarbledSearch, ALineThatIsNotOpenStartsNothing) {
    QdxSys bus(std::make_unique<ScriptedSearch>(std::vector<std::uint8_t>{0x90, 0x00}, false),
               "COM1", quick());
    // An unopened line yields no devices, lePortNotOpen and a bus that stays closed.
    EXPECT_EQ(bus.InitChain(), 0);
    EXPECT_EQ(bus.lastError(), dl::lePortNotOpen);
    EXPECT_FALSE(bus.isOpen());
    EXPECT_EQ(bus.DeviceAtAddress(0x90), nullptr);
}

TEST(BusTransport, ReadBufferOverrunLeavesTheBusStartAsAnException) {
    class Flood : public qdx::transport::ComIo {
    public:
        bool IsOpen() const override { return true; }
        int Transact(std::span<const std::uint8_t>, std::span<std::uint8_t>, int&) override {
            // The overflow escapes InitChain as a TransportError instead of becoming an error
            // code.
            throw qdx::transport::TransportError::replyOverflow();
        }
        int Error() const override { return 0; }
        int Configure() override { return 0; }
    };
    QdxSys bus(std::make_unique<Flood>(), "COM1", quick());
    EXPECT_THROW(bus.InitChain(), qdx::transport::TransportError);
}

// The external dispenser's place in the bus start.
class FakeDispenser : public qdx::bus::QdxDevExt {
public:
    explicit FakeDispenser(int answeringPort) : answeringPort_(answeringPort) {}
    // Records the ports it was offered and reports that the probe ran; ProbeResult then names the
    // answering port, and 0 is used where no pump answers.
    bool Probe(const std::vector<int>& ports) override {
        probed = ports;
        return true;
    }
    int ProbeResult() override { return answeringPort_; }
    // Counters let tests check how many cycles and replies the bus passed to the pump.
    void externalCycle() override { ++cycles; }
    void externalReply() override { ++replies; }

    std::vector<int> probed;
    int cycles = 0;
    int replies = 0;

private:
    int answeringPort_;
};

class RecordingUi : public qdx::bus::ServerUi {
public:
    // Caption and text are joined as "caption: text" so each shown message compares as one string.
    void postMessage(Icon, const std::string& caption, const std::string& text) override {
        shown.push_back(caption + ": " + text);
    }
    // Returning -1 declines every USB choice.
    int chooseUsbDevice(const std::vector<qdx::bus::UsbDeviceRow>&) override { return -1; }
    std::vector<std::string> shown;
};

class ExternalDispenser : public BusStart {
protected:
    qdx::bus::BusContext context(int answeringPort) {
        // Marks the settings read, then, under the setup lock, sets the dispenser entry to ports 3
        // and 4 with its flag true.
        setup.markSettingsRead();
        {
            std::lock_guard guard(setup.lock());
            setup.dispenser() = {{3, 4}, true};
        }
        qdx::bus::BusContext c = quick();
        c.setup = &setup;
        c.ui = &ui;
        // The factory keeps a raw pointer in made so tests can compare it with the bus's devices,
        // while the returned unique_ptr hands ownership to the caller.
        c.createDispenser = [this, answeringPort] {
            auto d = std::make_unique<FakeDispenser>(answeringPort);
            made = d.get();
            return d;
        };
        return c;
    }

    qdx::bus::ServerSetup setup;
    RecordingUi ui;
    FakeDispenser* made = nullptr;
};

TEST_F(ExternalDispenser, AnsweringPumpIsFirstInTheChainAndOutsideTheFrame) {
    auto bus = start(context(3));
    // Four devices: the pump answering on port 3 comes first at address 0xA3, and the three wired
    // devices follow at positions 1 to 3.
    ASSERT_EQ(count, 4);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->probed, (std::vector<int>{3, 4}));
    EXPECT_EQ(bus->DeviceAtPosition(0), made);
    EXPECT_EQ(bus->DeviceAtAddress(0xA3), made);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(bus->DeviceAtPosition(i)->record().position, i);
    // The answering port is written to the current user's registry, so this test changes real
    // machine state.
    const qdx::Registry registry(qdx::RegistryHive::CurrentUser);
    EXPECT_EQ(registry.readDword(qdx::devlink::kOrvelKey, "DispenserComPort"), 3u);

    const std::size_t length = bus->BuildFrame();
    // The frame still holds only the three wired devices, while the pump is served by
    // externalCycle and externalReply, each called once in this cycle.
    EXPECT_EQ(text(bus->frame(length)),
              framePart(0x90, '7') + framePart(0xA0, '7') + framePart(0xA4, '7'));
    ASSERT_EQ(bus->Transact(length), 0);
    EXPECT_EQ(bus->ParseReply(), 0);
    EXPECT_EQ(made->cycles, 1);
    EXPECT_EQ(made->replies, 1);
    EXPECT_TRUE(ui.shown.empty());
    // The pump has a line of its own, stopped apart.
    EXPECT_EQ(text(bus->stopFrame()), framePart(0x90, '5', "0,Pos:0,") +
                                          framePart(0xA0, '5', "0,Pos:0,") +
                                          framePart(0xA4, '5', "0,0,"));
}

TEST_F(ExternalDispenser, SilentPumpIsLeftOut) {
    // Deleting the value first lets the final check prove that a silent probe writes nothing.
    qdx::Registry(qdx::RegistryHive::CurrentUser)
        .deleteValue(qdx::devlink::kOrvelKey, "DispenserComPort");
    auto bus = start(context(0));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(bus->DeviceAtAddress(0xA3), nullptr);
    const qdx::Registry registry(qdx::RegistryHive::CurrentUser);
    EXPECT_FALSE(registry.valueExists(qdx::devlink::kOrvelKey, "DispenserComPort"));
}

TEST_F(ExternalDispenser, BusStartBeforeTheSettingsWereReadWarns) {
    qdx::bus::BusContext c = context(0);
    // A setup that was never marked read replaces the prepared one.
    qdx::bus::ServerSetup unread;
    c.setup = &unread;
    start(std::move(c));
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0], "ERROR: Initialization of external dispenser interface has not been "
                           "performed in time.");
    // The warning is shown once, and the dispenser factory is never called.
    EXPECT_EQ(made, nullptr);
}

} // namespace
