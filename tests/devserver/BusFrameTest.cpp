/*
 * Checks that the bus encoder turns a pending command and a device record into the bytes of one
 * frame part. Each table row builds a record with device, then resolves and encodes the command
 * through encode, and compares the result with framePart. The rows cover the scale of each value,
 * truncation and int32 saturation, clamping to drive limits and bounds, text length, and the move
 * forms for particular models and addresses. Further tests check the search frame's size and ends,
 * the largest part against kMaxPartBytes, and truncateToInt32 itself.
 */
#include "devserver/bus/BusFrame.h"

#include "tests/devserver/FakeChain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using qdx::bus::PendingCommand;
using qdx::devlink::DeviceRecord;
using qdx::test::framePart;
namespace dl = qdx::devlink;

namespace {

// Stands for an absent value: a move whose second value is NaN is written without its Pos: field,
// and a NaN sent as a value becomes 0.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Default drive limit wide enough that no int32 value is clamped, so only the rows that pass their
// own limits exercise clamping.
constexpr std::int32_t kWide = std::numeric_limits<std::int32_t>::max();

// Gives both values one SI-to-drive scale. The negative limit is a magnitude: with limits 200 and
// 1000, a move of -5000 becomes -C8 (-200) and 5000 becomes 3E8 (1000).
DeviceRecord device(int address, double siToDrive = 1.0, std::int32_t negative = kWide,
                    std::int32_t positive = kWide, const char* model = "") {
    DeviceRecord r{};
    r.address = address;
    r.siToDrive0 = siToDrive;
    r.siToDrive1 = siToDrive;
    r.negativeDriveLimit = negative;
    r.positiveDriveLimit = positive;
    // With both bounds at 0xFFFFFF, a second move value of 0x7FFFFFFF is written as FFFFFF.
    r.negativeDriveBound = 0xFFFFFF;
    r.positiveDriveBound = 0xFFFFFF;
    // The record is zeroed: a model of up to 15 characters keeps its NUL.
    std::memcpy(r.eeItems[12], model, std::min(std::strlen(model), sizeof r.eeItems[12] - 1));
    return r;
}

// A device whose second value has a scale of its own.
DeviceRecord withSecondScale(DeviceRecord r, double siToDrive1) {
    r.siToDrive1 = siToDrive1;
    return r;
}

// Resolves the command against the record, then encodes it into a buffer of kMaxPartBytes.
// Building the string from the returned count keeps any NUL bytes, so a comparison covers every
// byte.
std::string encode(const PendingCommand& command, const DeviceRecord& record) {
    std::uint8_t out[qdx::bus::kMaxPartBytes];
    const std::size_t n = qdx::bus::encodePart(qdx::bus::resolvePart(command, record), out);
    return std::string(reinterpret_cast<const char*>(out), n);
}

struct FrameCase {
    const char* name;
    PendingCommand command;
    DeviceRecord record;
    std::string bytes;
};

// GoogleTest calls this to print a parameter, so a failing row is shown by its name and not as raw
// bytes.
void PrintTo(const FrameCase& c, std::ostream* os) {
    *os << c.name;
}

class BusFrameEncoding : public ::testing::TestWithParam<FrameCase> {};

TEST_P(BusFrameEncoding, WritesThePartsBytes) {
    const FrameCase& c = GetParam();
    EXPECT_EQ(encode(c.command, c.record), c.bytes) << c.name;
}

// Longer than the 19 characters a text keeps, so the mode row shows the cut.
const std::string kLongText(25, 'x');

// Field values are written in hex, and a negative one gets a leading minus (-10 gives -A). With
// scale 2.5, a move of 10 and 4 gives 25 = 19 and 10 = A. A second scale of 0.5 makes the 4 into
// 2. A limit with scale 10 gives 14 and 1E. Mode ignores the scale of 100 and truncates 3.9 and
// -2.7 to 3 and -2. Only the exact model text Multidispenser drops Pos:. Address 0xF0 ignores
// limits of 0, and 0x80 shows a dash for 0 or NaN.
INSTANTIATE_TEST_SUITE_P(
    Table, BusFrameEncoding,
    ::testing::Values(
        FrameCase{"where", PendingCommand::withInts(dl::bcWhere, 0, 0), device(0x90),
                  framePart(0x90, '7')},
        FrameCase{"move without second value", PendingCommand::withDoubles(dl::bcMove, 100, kNaN),
                  device(0xA0), framePart(0xA0, '5', "64,0,")},
        FrameCase{"move with second value", PendingCommand::withDoubles(dl::bcMove, 100, 200),
                  device(0xA0), framePart(0xA0, '5', "64,Pos:C8,")},
        FrameCase{"integer move always has a position", PendingCommand::withInts(dl::bcMove, 0, 0),
                  device(0xA0), framePart(0xA0, '5', "0,Pos:0,")},
        FrameCase{"multidispenser move has none", PendingCommand::withInts(dl::bcMove, 0, 0),
                  device(0xA4, 1.0, kWide, kWide, "Multidispenser"), framePart(0xA4, '5', "0,0,")},
        FrameCase{"another model keeps it", PendingCommand::withInts(dl::bcMove, 0, 0),
                  device(0xA4, 1.0, kWide, kWide, "Multidispenser2"),
                  framePart(0xA4, '5', "0,Pos:0,")},
        FrameCase{"negative value", PendingCommand::withInts(dl::bcMove, -10, 0), device(0xA0),
                  framePart(0xA0, '5', "-A,Pos:0,")},
        FrameCase{"eeprom read", PendingCommand::withTexts(dl::bcEer, "12", ""), device(0xA0),
                  framePart(0xA0, '=', "12,,")},
        FrameCase{"eeprom write", PendingCommand::withTexts(dl::bcEew, "13", "1"), device(0xA8),
                  framePart(0xA8, '<', "13,1,")},
        FrameCase{"commands without arguments", PendingCommand::withInts(dl::bcClear, 5, 6),
                  device(0x98), framePart(0x98, '2')},
        FrameCase{"SI values scale to drive units", PendingCommand::withDoubles(dl::bcMove, 10, 4),
                  device(0xA0, 2.5), framePart(0xA0, '5', "19,Pos:A,")},
        FrameCase{"the second value scales by its own factor",
                  PendingCommand::withDoubles(dl::bcMove, 10, 4),
                  withSecondScale(device(0xA0, 2.5), 0.5), framePart(0xA0, '5', "19,Pos:2,")},
        FrameCase{"a limit's second value scales by its own factor",
                  PendingCommand::withDoubles(dl::bcLimit, 2, 3),
                  withSecondScale(device(0xA0, 10.0), 2.0), framePart(0xA0, '8', "14,6,")},
        FrameCase{"scaled values truncate toward zero",
                  PendingCommand::withDoubles(dl::bcMove, -7.9, kNaN), device(0xA0),
                  framePart(0xA0, '5', "-7,0,")},
        FrameCase{"mode truncates without scaling",
                  PendingCommand::withDoubles(dl::bcMode, 3.9, -2.7), device(0xA0, 100.0),
                  framePart(0xA0, '6', "3,-2,")},
        FrameCase{"limit scales and has no position",
                  PendingCommand::withDoubles(dl::bcLimit, 2, 3), device(0xA0, 10.0),
                  framePart(0xA0, '8', "14,1E,")},
        FrameCase{"move stays within the positive drive limit",
                  PendingCommand::withInts(dl::bcMove, 5000, 0), device(0xA0, 1.0, 200, 1000),
                  framePart(0xA0, '5', "3E8,Pos:0,")},
        FrameCase{"move stays within the negative drive limit",
                  PendingCommand::withInts(dl::bcMove, -5000, 0), device(0xA0, 1.0, 200, 1000),
                  framePart(0xA0, '5', "-C8,Pos:0,")},
        FrameCase{"second move value stays within its bound",
                  PendingCommand::withInts(dl::bcMove, 0, 0x7FFFFFFF), device(0xA0),
                  framePart(0xA0, '5', "0,Pos:FFFFFF,")},
        FrameCase{"manual-control box is not limited",
                  PendingCommand::withInts(dl::bcMove, 5000, 1), device(0xF0, 1.0, 0, 0),
                  framePart(0xF0, '5', "1388,Pos:1,")},
        FrameCase{"display move of 0 shows a dash", PendingCommand::withInts(dl::bcMove, 0, 7),
                  device(0x80), framePart(0x80, '5', "-,,")},
        FrameCase{"display move of NaN shows a dash",
                  PendingCommand::withDoubles(dl::bcMove, kNaN, kNaN), device(0x80),
                  framePart(0x80, '5', "-,,")},
        FrameCase{"display text", PendingCommand::withTexts(dl::bcMove, "12.5", ""), device(0x80),
                  framePart(0x80, '5', "12.5,,")},
        FrameCase{"texts keep 19 characters",
                  PendingCommand::withTexts(dl::bcMode, kLongText, "FL"), device(0xA0),
                  framePart(0xA0, '6', std::string(19, 'x') + ",FL,")},
        FrameCase{"NaN is sent as 0", PendingCommand::withDoubles(dl::bcMove, kNaN, kNaN),
                  device(0xA0), framePart(0xA0, '5', "0,0,")},
        FrameCase{"large values saturate", PendingCommand::withDoubles(dl::bcMove, 1e12, kNaN),
                  device(0xA0), framePart(0xA0, '5', "7FFFFFFF,0,")},
        FrameCase{"large negative values saturate",
                  PendingCommand::withDoubles(dl::bcMode, -1e12, kNaN), device(0xA0),
                  framePart(0xA0, '6', "-80000000,0,")},
        FrameCase{"infinity saturates", PendingCommand::withDoubles(dl::bcMode, -INFINITY, 1),
                  device(0xA0), framePart(0xA0, '6', "-80000000,1,")}));

// 0x80 through 0xF3 is 116 addresses, and 348 = 116 × 3. The checks cover the first triple
// (address, '0', 0x18) and the address 0xF3 at 345, where the last triple starts.
TEST(BusFrame, SearchFrameAsksEveryAddressFor0x80To0xF3) {
    const std::vector<std::uint8_t> frame = qdx::bus::searchFrame();
    ASSERT_EQ(frame.size(), 348u);
    EXPECT_EQ(frame[0], 0x80);
    EXPECT_EQ(frame[1], '0');
    EXPECT_EQ(frame[2], 0x18);
    EXPECT_EQ(frame[345], 0xF3);
}

// Two 19-character texts make the largest part, which is expected to fill kMaxPartBytes exactly.
// Address 0xF0 is not limited, so int32 min and -0xFFFFFF reach the encoder unclamped and must
// still fit.
TEST(BusFrame, LongestPartFitsItsBound) {
    const std::string text(19, 'y');
    const std::string bytes =
        encode(PendingCommand::withTexts(dl::bcEew, text, text), device(0xA0));
    EXPECT_EQ(bytes.size(), qdx::bus::kMaxPartBytes);
    const std::string values = encode(
        PendingCommand::withInts(dl::bcMove, std::numeric_limits<std::int32_t>::min(), -0xFFFFFF),
        device(0xF0));
    EXPECT_LE(values.size(), qdx::bus::kMaxPartBytes);
}

// Converting a double outside the int32 range to an integer is undefined, so values are clamped
// first. 2147483647.9 and -2147483648.9 land on the two ends, -0.99 truncates to 0, and NaN gives
// 0.
TEST(BusFrame, TruncationSaturatesBeforeCasting) {
    EXPECT_EQ(qdx::bus::truncateToInt32(2147483647.9), 2147483647);
    EXPECT_EQ(qdx::bus::truncateToInt32(-2147483648.9), -2147483647 - 1);
    EXPECT_EQ(qdx::bus::truncateToInt32(-0.99), 0);
    EXPECT_EQ(qdx::bus::truncateToInt32(kNaN), 0);
}

} // namespace
