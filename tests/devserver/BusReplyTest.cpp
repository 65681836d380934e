/*
 * Checks how a reply from the bus is split into the part for one address and applied to that
 * device's record according to the command sent. take runs splitReplyPart and then applyReply, and
 * returns the bytes the part used. Cases cover hex fields times per-value scales, where a part
 * ends, a status that carries no fields, the %x and %f forms of a scale reply, parseHex
 * saturation, locale-independent version parsing, EEPROM items by index, text and item-count caps,
 * and the error for a missing or foreign part.
 */
#include "devserver/bus/BusReply.h"

#include "tests/devserver/FakeChain.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <limits>

using qdx::bus::PendingCommand;
using qdx::bus::ReplyPart;
using qdx::devlink::DeviceRecord;
using qdx::test::bytes;
using qdx::test::replyPart;
namespace dl = qdx::devlink;

namespace {

// What splitReplyPart returns when the wire does not start with a whole part for the expected
// address, as the last test checks.
constexpr int kResponseErrors = 0x20000012;

// Splits the part at the start of reply and applies it as the answer to sent.
std::size_t take(DeviceRecord& record, const PendingCommand& sent, const std::string& reply) {
    const std::vector<std::uint8_t> wire = bytes(reply);
    ReplyPart part;
    // EXPECT_EQ records a failed split without leaving the helper, so applyReply still runs.
    EXPECT_EQ(qdx::bus::splitReplyPart(wire, std::uint8_t(record.address), part), 0);
    qdx::bus::applyReply(record, sent, part);
    return part.used;
}

// Both data-to-SI scales are 1, so each value equals its raw field unless a test sets a scale.
DeviceRecord device(int address) {
    DeviceRecord r{};
    r.address = address;
    r.dataToSi0 = 1.0;
    r.dataToSi1 = 1.0;
    return r;
}

const PendingCommand kWhere = PendingCommand::withInts(dl::bcWhere, 0, 0);
const PendingCommand kScale = PendingCommand::withInts(dl::bcScale, 0, 0);

// 0x1F4 = 500 times 0.5 gives 250, and -A = -10 times 2 gives -20. Nine bytes are used: address,
// status and the seven characters.
TEST(BusReply, WhereFieldsAreSignedHexTimesTheirScales) {
    DeviceRecord r = device(0x90);
    r.dataToSi0 = 0.5;
    r.dataToSi1 = 2.0;
    EXPECT_EQ(take(r, kWhere, replyPart(0x90, 0x01, "1F4,-A@")), 9u);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.raw0, 500);
    EXPECT_EQ(r.raw1, -10);
    EXPECT_DOUBLE_EQ(r.value0, 250.0);
    EXPECT_DOUBLE_EQ(r.value1, -20.0);
    EXPECT_STREQ(r.text0, "1F4");
    EXPECT_STREQ(r.text1, "-A");
}

// +10 and 20 are hex, giving 16 and 32, and the third field is ignored. The 13 bytes used stop
// just before the 0xA0 that begins the next part.
TEST(BusReply, PartEndsAtTheNextAddressByte) {
    DeviceRecord r = device(0x90);
    EXPECT_EQ(take(r, kWhere, replyPart(0x90, 0x00, "+10,20,junk") + replyPart(0xA0, 0x00, "5,6@")),
              13u);
    EXPECT_EQ(r.raw0, 16);
    EXPECT_EQ(r.raw1, 32);
}

// With status 0x47 the fields are not applied, so raw0 and text0 keep their old values. Four bytes
// are used: address, status and "12".
TEST(BusReply, StatusWithNoFieldsBitLeavesTheValues) {
    DeviceRecord r = device(0x90);
    r.raw0 = 7;
    std::strcpy(r.text0, "old");
    EXPECT_EQ(take(r, kWhere, replyPart(0x90, 0x47, "12") + "\xA0"), 4u);
    EXPECT_EQ(r.status, 0x47);
    EXPECT_EQ(r.raw0, 7);
    EXPECT_STREQ(r.text0, "old");
}

struct ScaleCase {
    const char* text;
    std::int32_t raw0;
    double value0;
};

class BusReplyScale : public ::testing::TestWithParam<ScaleCase> {};

// raw1 and value1 are preset to nonzero values, so the next test can show that a reply without a
// percent form zeroes them.
TEST_P(BusReplyScale, ReadsOneScaleItem) {
    DeviceRecord r = device(0xA0);
    r.raw0 = 3;
    r.raw1 = 4;
    r.value0 = 5.0;
    r.value1 = 6.0;
    take(r, kScale, replyPart(0xA0, 0x00) + GetParam().text + "@");
    EXPECT_EQ(r.raw0, GetParam().raw0) << GetParam().text;
    EXPECT_DOUBLE_EQ(r.value0, GetParam().value0) << GetParam().text;
}

// %x or %X reads hex (1F4 = 500). %f or %F reads a decimal whose raw value is its truncation:
// -12.75 gives -12, and 1e12 saturates at 2147483647. Text without a percent form, or a form with
// no digits, gives 0.
INSTANTIATE_TEST_SUITE_P(
    Table, BusReplyScale,
    ::testing::Values(ScaleCase{"%x1F4", 500, 500.0}, ScaleCase{"%X-20", -32, -32.0},
                      ScaleCase{"%f0.25", 0, 0.25}, ScaleCase{"%F-12.75", -12, -12.75},
                      ScaleCase{"%f1e12", 2147483647, 1e12}, ScaleCase{"%f+2.5", 2, 2.5},
                      ScaleCase{"12", 0, 0.0}, ScaleCase{"%x", 0, 0.0}, ScaleCase{"%f", 0, 0.0}));

TEST(BusReply, ScaleTextWithoutPercentZeroesBothRawValuesAndBothValues) {
    DeviceRecord r = device(0xA0);
    r.raw1 = 4;
    r.value1 = 6.0;
    take(r, kScale, replyPart(0xA0, 0x00, "1F4,9@"));
    EXPECT_EQ(r.raw1, 0);
    EXPECT_DOUBLE_EQ(r.value1, 0.0);
}

TEST(BusReply, HexDigitsOfEitherCaseCountTheirOwnValue) {
    EXPECT_EQ(qdx::bus::parseHex("1f4"), 500);
    EXPECT_EQ(qdx::bus::parseHex("-abcdef"), -0xABCDEF);
    EXPECT_EQ(qdx::bus::parseHex("ABCDEF"), 0xABCDEF);
    EXPECT_EQ(qdx::bus::parseHex("+9"), 9);
}

// -80000000 is exactly int32 min. Empty text gives 0, and so does text that does not begin with a
// hex digit, such as Pos:1.
TEST(BusReply, HexSaturatesAtInt32) {
    EXPECT_EQ(qdx::bus::parseHex("FFFFFFFFFF"), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(qdx::bus::parseHex("-FFFFFFFFFF"), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(qdx::bus::parseHex("-80000000"), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(qdx::bus::parseHex("7fffffff"), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(qdx::bus::parseHex(""), 0);
    EXPECT_EQ(qdx::bus::parseHex("Pos:1"), 0);
}

// The de_DE locale writes a comma as the decimal separator, yet "2.15" must still read as 2.15. If
// that locale is not installed, setlocale fails and the step runs in the previous locale.
TEST(BusReply, VersionIsReadWithAPointWhateverTheLocale) {
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    DeviceRecord r = device(0x90);
    take(r, PendingCommand::withInts(dl::bcVers, 0, 0), replyPart(0x90, 0x00, "2.15@"));
    // Restored before the check, so a failing expectation does not leave other tests running under
    // the German locale.
    std::setlocale(LC_NUMERIC, previous.c_str());
    EXPECT_DOUBLE_EQ(r.version, 2.15);
}

// The item index " 12" is read despite its leading space.
TEST(BusReply, EepromItemGoesToTheItemAskedFor) {
    DeviceRecord r = device(0xA4);
    take(r, PendingCommand::withTexts(dl::bcEer, " 12", ""),
         replyPart(0xA4, 0x00, "Multidispenser@"));
    EXPECT_STREQ(r.eeItems[12], "Multidispenser");
}

// Index 40 and the non-numeric index x both leave every item as it was.
TEST(BusReply, EepromItemsAbove31AreNotStored) {
    DeviceRecord r = device(0xA4);
    const DeviceRecord before = r;
    take(r, PendingCommand::withTexts(dl::bcEer, "40", ""), replyPart(0xA4, 0x00, "text@"));
    take(r, PendingCommand::withTexts(dl::bcEer, "x", ""), replyPart(0xA4, 0x00, "text@"));
    EXPECT_EQ(std::memcmp(r.eeItems, before.eeItems, sizeof r.eeItems), 0);
}

// Items keep 15 characters and text0 and text1 keep 23 each. The second reply shows that each new
// text replaces the old one whole.
TEST(BusReply, TextsAreCutToTheirFields) {
    DeviceRecord r = device(0xA4);
    const std::string longText(40, 'z');
    take(r, PendingCommand::withTexts(dl::bcEer, "13", ""),
         replyPart(0xA4, 0x00) + longText + "," + longText);
    EXPECT_EQ(std::string(r.eeItems[13]), std::string(15, 'z'));
    EXPECT_EQ(std::string(r.text0), std::string(23, 'z'));
    EXPECT_EQ(std::string(r.text1), std::string(23, 'z'));
    // A shorter text after them keeps nothing of the longer ones.
    take(r, PendingCommand::withTexts(dl::bcEer, "13", ""), replyPart(0xA4, 0x00) + "ab,c");
    EXPECT_EQ(std::string(r.eeItems[13]), "ab");
    EXPECT_EQ(std::string(r.text0), "ab");
    EXPECT_EQ(std::string(r.text1), "c");
}

// C gives 12, any count above 32 is capped at 32, and a negative count becomes 0.
TEST(BusReply, ItemCountIsCappedAtTheItemsARecordHolds) {
    DeviceRecord r = device(0xA0);
    take(r, PendingCommand::withInts(dl::bcDevcap, 0, 0), replyPart(0xA0, 0x00, "C@"));
    EXPECT_EQ(r.eeItemCount, 12);
    take(r, PendingCommand::withInts(dl::bcDevcap, 0, 0), replyPart(0xA0, 0x00, "7FFFFFFF@"));
    EXPECT_EQ(r.eeItemCount, 32);
    take(r, PendingCommand::withInts(dl::bcDevcap, 0, 0), replyPart(0xA0, 0x00, "-3@"));
    EXPECT_EQ(r.eeItemCount, 0);
}

// A part for 0x91 when 0x90 is expected, an address byte with nothing after it, and empty input
// all give the same error value.
TEST(BusReply, PartOfAnotherAddressIsAResponseError) {
    ReplyPart part;
    EXPECT_EQ(qdx::bus::splitReplyPart(bytes(replyPart(0x91, 0x00, "1,2@")), 0x90, part),
              kResponseErrors);
    EXPECT_EQ(qdx::bus::splitReplyPart(bytes(std::string(1, char(0x90))), 0x90, part),
              kResponseErrors);
    EXPECT_EQ(qdx::bus::splitReplyPart({}, 0x90, part), kResponseErrors);
}

} // namespace
