/*
 * Checks the manual box device in isolation, with no bus or server involved. Each test builds a
 * QdxDevMan at 0xF0 and installs controller records that tie box channels to driven devices. It
 * writes key bits straight into the box record's raw0, then runs LinkHook or ControllerStep. It
 * compares the encoded bus parts the box or its linked device would send. Other cases cover the
 * key-bit layout per channel, the elevator masks, reply parsing into the key bytes, and refused
 * channels.
 */
#include "devserver/bus/QdxDevices.h"

#include "devserver/bus/BusFrame.h"
#include "devserver/bus/ManualBox.h"
#include "tests/devserver/FakeChain.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using qdx::bus::ControllerRecord;
using qdx::bus::QdxDev;
using qdx::bus::QdxDevMan;
using qdx::test::bytes;
using qdx::test::framePart;
using qdx::test::replyPart;

namespace {

// This is what InstallController returns for a channel outside the box, as
// ChannelOutsideTheBoxIsRefused checks for -1 and 7.
constexpr int kIllegalCommand = 0x20000024;

// Drive limits are 1000 negative and 2000 positive, with both bounds 0xFFFFFF. The "device outside
// the driven range" case shows that address 0x90 gets a '7' part instead of a '5' drive part.
std::unique_ptr<QdxDev> driven(std::uint8_t address) {
    auto device = qdx::bus::makeDevice(address, 1);
    qdx::devlink::DeviceRecord& r = device->record();
    r.negativeDriveLimit = 1000;
    r.positiveDriveLimit = 2000;
    r.negativeDriveBound = 0xFFFFFF;
    r.positiveDriveBound = 0xFFFFFF;
    return device;
}

// Encode fills a buffer of the maximum part size and returns the byte count, which sizes the
// string.
std::string encoded(QdxDev& device) {
    std::uint8_t out[qdx::bus::kMaxPartBytes];
    return std::string(reinterpret_cast<const char*>(out), device.Encode(out));
}

// A running controller record: the box channel goes in parameter and the linked device in
// sourceDevice, with coefficients 0.9 and 0.2.
ControllerRecord link(int channel, QdxDev* device) {
    ControllerRecord c;
    c.state = ControllerRecord::csRunning;
    c.parameter = channel;
    c.sourceDevice = device;
    c.b[0] = 0.9;
    c.b[1] = 0.2;
    return c;
}

struct KeyCase {
    const char* name;
    std::uint8_t address; // of the device linked to the channel
    int channel;
    std::uint32_t keys; // K0 in the high byte
    std::string part;   // what the device then sends
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class ManualBoxKeys : public ::testing::TestWithParam<KeyCase> {};

// The keys go into raw0 as a device reply would leave them. LinkHook then sets the linked device's
// next part.
TEST_P(ManualBoxKeys, MoveTheLinkedDevice) {
    const KeyCase& c = GetParam();
    QdxDevMan box(0xF0, 0);
    auto device = driven(c.address);
    ASSERT_EQ(box.InstallController(link(c.channel, device.get())), 0);
    box.record().raw0 = std::int32_t(c.keys);
    box.LinkHook(*device);
    EXPECT_EQ(encoded(*device), c.part);
}

// The key values follow the table in EachChannelHasItsOwnKeysAndElevatorMasks. For example, 0x600
// is K2.1 plus K2.2, channel 0's negative and fast keys, while 0x100 is K2.0, which no channel
// uses. For the elevator on channel 2, 0x02040000 holds K1.2 (negative) and K0.1 (fast), and
// Pos:C0 is channel 2's negative mask. For channel 3, 0x04000000 is K0.2 (positive), and Pos:20 is
// its positive mask.
INSTANTIATE_TEST_SUITE_P(
    Table, ManualBoxKeys,
    ::testing::Values(
        KeyCase{"negative fast", 0xA0, 0, 0x00000600, framePart(0xA0, '5', "-384,Pos:0,")},
        KeyCase{"positive slow", 0xA0, 0, 0x00000002, framePart(0xA0, '5', "190,Pos:0,")},
        KeyCase{"released", 0xA0, 0, 0x00000000, framePart(0xA0, '5', "0,Pos:0,")},
        KeyCase{"stop key", 0xA0, 0, 0x00000100, framePart(0xA0, '5', "0,Pos:0,")},
        KeyCase{"channel 1 negative fast", 0xA8, 1, 0x00030000,
                framePart(0xA8, '5', "-384,Pos:0,")},
        KeyCase{"channel 6 positive fast", 0xA4, 6, 0x00020004, framePart(0xA4, '5', "708,Pos:0,")},
        KeyCase{"channel 5 negative slow", 0xAC, 5, 0x01000000, framePart(0xAC, '5', "-C8,Pos:0,")},
        KeyCase{"elevator motor down fast", 0xB0, 2, 0x02040000, framePart(0xB0, '5', "8,Pos:C0,")},
        KeyCase{"elevator motor up slow", 0xB0, 3, 0x04000000, framePart(0xB0, '5', "3,Pos:20,")},
        KeyCase{"elevator on a drive channel", 0xB0, 0, 0x00000600,
                framePart(0xB0, '5', "0,Pos:0,")},
        KeyCase{"device outside the driven range", 0x90, 0, 0x00000600, framePart(0x90, '7')}));

// The key of a channel as "K<byte>.<bit>": the one bit of the four key bytes that holds it,
// "none" or "several".
template <typename Held> std::string keyOf(Held held) {
    // Bit positions count down from the high byte, so K0.1 is 1<<25 and K3.1 is 1<<1.
    std::string found = "none";
    int count = 0;
    for (int byte = 0; byte < 4; ++byte)
        for (int bit = 0; bit < 8; ++bit)
            if (held(qdx::bus::ManKeys(std::int32_t(1u << (8 * (3 - byte) + bit))))) {
                found = "K" + std::to_string(byte) + "." + std::to_string(bit);
                ++count;
            }
    return count > 1 ? "several" : found;
}

TEST(ManualBox, EachChannelHasItsOwnKeysAndElevatorMasks) {
    using Keys = std::array<std::string, 3>; // negative, positive, fast
    std::vector<Keys> keys;
    std::vector<std::pair<std::int32_t, std::int32_t>> masks; // negative, positive
    // The rows run from one channel below the box to one past its last. Both out-of-range rows
    // must hold no keys and zero masks.
    for (int i = -1; i <= qdx::bus::kManChannels; ++i) {
        keys.push_back({keyOf([i](const qdx::bus::ManKeys& k) { return k.negative(i); }),
                        keyOf([i](const qdx::bus::ManKeys& k) { return k.positive(i); }),
                        keyOf([i](const qdx::bus::ManKeys& k) { return k.fast(i); })});
        masks.emplace_back(qdx::bus::elevatorMask(i, false), qdx::bus::elevatorMask(i, true));
    }
    EXPECT_EQ(keys, (std::vector<Keys>{
                        {"none", "none", "none"}, // channel -1
                        {"K2.1", "K3.1", "K2.2"},
                        {"K1.0", "K2.3", "K1.1"},
                        {"K1.2", "K3.0", "K0.1"},
                        {"K1.3", "K0.2", "K0.1"},
                        {"K1.4", "K0.3", "K0.1"},
                        {"K0.0", "K0.4", "K0.1"},
                        {"K3.4", "K3.2", "K1.1"},
                        {"none", "none", "none"}, // channel 7
                    }));
    EXPECT_EQ(masks, (std::vector<std::pair<std::int32_t, std::int32_t>>{
                         {0, 0},
                         {0, 0},
                         {0, 0},
                         {0xC0, 0x80},
                         {0x30, 0x20},
                         {0x0C, 0x08},
                         {0x03, 0x02},
                         {0x80, 0x00},
                         {0, 0},
                     }));
}

// Even with no linked device, the box's LinkHook writes a zero drive to the device it is handed.
TEST(ManualBox, StopsEveryDrivenDeviceWithoutALink) {
    QdxDevMan box(0xF0, 0);
    auto barrier = driven(0xA0);
    ASSERT_EQ(box.InstallController(link(3, nullptr)), 0);
    box.LinkHook(*barrier);
    EXPECT_EQ(encoded(*barrier), framePart(0xA0, '5', "0,Pos:0,"));
}

// A suspended box leaves the device's part untouched, so it encodes the '7' part, not a '5' drive
// part.
TEST(ManualBox, SuspendedBoxMovesNothing) {
    QdxDevMan box(0xF0, 0);
    auto barrier = driven(0xA0);
    ASSERT_EQ(box.InstallController(link(0, barrier.get())), 0);
    box.setControllerState(ControllerRecord::csSuspended);
    box.record().raw0 = 0x00000600;
    box.LinkHook(*barrier);
    EXPECT_EQ(encoded(*barrier), framePart(0xA0, '7'));
}

TEST(ManualBox, LampsShowALinkedDeviceAtTheEndItIsDrivenTo) {
    QdxDevMan box(0xF0, 0);
    auto first = driven(0xA0);
    auto second = driven(0xA8);
    auto third = driven(0xA4);
    ASSERT_EQ(box.InstallController(link(0, first.get())), 0);
    ASSERT_EQ(box.InstallController(link(6, second.get())), 0);
    ASSERT_EQ(box.InstallController(link(1, third.get())), 0);
    first->record().status = 0x04;  // at its negative end
    second->record().status = 0x02; // at its positive end
    third->record().status = 0x02;
    const std::pair<std::uint32_t, std::string> cases[] = {
        {0x00000200, "0,Pos:1,"}, // negative key of channel 0
        {0x00000004, "0,Pos:2,"}, // positive key of channel 6
        {0x00000800, "1,Pos:0,"}, // positive key of channel 1
        {0x00000A04, "1,Pos:3,"}, // all three
        {0x00000002, "0,Pos:0,"}, // channel 0 toward the end it is not at
        {0x00000010, "0,Pos:0,"}, // channel 6 likewise
        {0x00000000, "0,Pos:0,"},
    };
    // ControllerStep derives the lamps from raw0 alone. The box's own encoded part then carries
    // them, so one box is reused across all the cases.
    for (const auto& [keys, lamps] : cases) {
        box.record().raw0 = std::int32_t(keys);
        box.ControllerStep();
        EXPECT_EQ(encoded(box), framePart(0xF0, '5', lamps)) << std::hex << keys;
    }
}

// The box is encoded once so the pending command goes out before its reply is parsed. "12AB" packs
// its characters into raw0 and is read as hex into raw1.
TEST(ManualBox, ReplyTextBecomesTheKeyBytes) {
    QdxDevMan box(0xF0, 0);
    box.SetCommand(qdx::bus::PendingCommand::withInts(qdx::devlink::bcWhere, 0, 0));
    encoded(box);
    EXPECT_EQ(box.Parse(bytes(replyPart(0xF0, 0x00, "12AB,5@"))), 9u);
    EXPECT_EQ(box.record().raw0, 0x31324142);
    EXPECT_EQ(box.record().raw1, 0x12AB);
}

TEST(ManualBox, KeyBytesAfterTheTextsEndAreNone) {
    // What follows the text's NUL in its field is no key.
    const char text[] = {'A', 'B', '\0', 'x', 'y'};
    // Characters pack big-endian into the four key bytes. A byte after the NUL counts as zero, and
    // characters beyond the fourth are ignored.
    EXPECT_EQ(qdx::bus::packKeys(text), 0x41420000);
    EXPECT_EQ(qdx::bus::packKeys(""), 0);
    EXPECT_EQ(qdx::bus::packKeys("ABCDE"), 0x41424344);
}

// Unlike the text reply, this reply's value lands unchanged in both raw0 and raw1.
TEST(ManualBox, ScaleReplyKeepsItsRawValue) {
    QdxDevMan box(0xF0, 0);
    box.SetCommand(qdx::bus::PendingCommand::withInts(qdx::devlink::bcScale, 0, 0));
    encoded(box);
    box.Parse(bytes(replyPart(0xF0, 0x00, "%x20@")));
    EXPECT_EQ(box.record().raw0, 0x20);
    EXPECT_EQ(box.record().raw1, 0x20);
}

TEST(ManualBox, ChannelOutsideTheBoxIsRefused) {
    QdxDevMan box(0xF0, 0);
    EXPECT_EQ(box.InstallController(link(7, nullptr)), kIllegalCommand);
    EXPECT_EQ(box.InstallController(link(-1, nullptr)), kIllegalCommand);
    // A refused install leaves the box with no controller state at all.
    EXPECT_EQ(box.controllerState(), ControllerRecord::csNone);
}

} // namespace
