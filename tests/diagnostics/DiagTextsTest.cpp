// The texts of the diagnostics window and the strings it sends into devices: pure, and the
// same under a decimal-comma locale.

#include "diagnostics/core/DiagTexts.h"
#include "devlink/DeviceRecord.h"
#include "diagnostics/core/CalibrationStrings.h"
#include "diagnostics/core/NumberText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using namespace qdx::diag;
using qdx::devlink::DeviceRecord;

namespace {
// Fills all 32 item texts with "t0" to "t31" but sets eeItemCount separately, so the tests can
// give a count below, equal to or above the number of filled items.
DeviceRecord recordWithItems(int count) {
    DeviceRecord record{};
    record.address = 0xA0;
    record.eeItemCount = count;
    for (int i = 0; i < 32; ++i)
        std::snprintf(record.eeItems[i], sizeof record.eeItems[i], "t%d", i);
    return record;
}

// Runs the body under a decimal-comma locale when the machine has one.
class CommaLocale {
public:
    // The current locale name is copied into a std::string because setlocale returns static
    // storage that the next setlocale call may overwrite. If none of the candidates is installed,
    // the locale stays as it was, and the comma test checks decimal_point and skips.
    CommaLocale() : saved_(std::setlocale(LC_ALL, nullptr)) {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
            if (std::setlocale(LC_ALL, name))
                return;
    }
    // Restores the saved locale so later tests in the same process do not run with a decimal
    // comma.
    ~CommaLocale() { std::setlocale(LC_ALL, saved_.c_str()); }

private:
    std::string saved_;
};
} // namespace

// Only the low byte is shown: 0x1A5 gives 0xA5, which is 165. Zero is padded to three decimal and
// two hexadecimal places, which gives "  0 ( 0H)".
TEST(GridTexts, ShowTheLowByteInDecimalAndHexadecimalAndTheFactorsWithG) {
    EXPECT_EQ(gridNumber(0x90), "144 (90H)");
    EXPECT_EQ(gridNumber(0), "  0 ( 0H)");
    EXPECT_EQ(gridNumber(0x1A5), "165 (A5H)");

    DeviceRecord head{};
    head.address = 0x90;
    head.status = 0x41;
    head.version = 2.0;
    head.dataToSi0 = 9.81e-8;
    head.siToDrive0 = 2560000.0;
    // Row columns: name, address, status, version, dataToSi0, siToDrive0. Status 0x41 shows as "
    // 65 (41H)". Version 2.0 shows as "2", and the factors use exponent form, so 2560000 becomes
    // "2.56e+06".
    const GridRow row = gridRow("Balance0", head);
    EXPECT_EQ(row, (GridRow{"Balance0", "144 (90H)", " 65 (41H)", "2", "9.81e-08", "2.56e+06"}));
}

TEST(ItemNames, NameItemsZeroToElevenAndEveryOtherNumberOpt) {
    const char* names[] = {"EE_SI_MOVE", "EE_POS_SI",   "EE_PDLIMIT", "EE_NDLIMIT",
                           "EE_POLIMIT", "EE_NOLIMIT",  "EE_ID",      "EE_CPU",
                           "EE_VERS",    "EE_VERS_EXT", "EE_MINID",   "EE_MAXID"};
    for (int item = 0; item < 12; ++item)
        EXPECT_EQ(eeItemName(item), names[item]);
    // The cases check that 12, 13, 31, 32 and -1 all fall outside the named range 0 to 11.
    for (int item : {12, 13, 31, 32, -1})
        EXPECT_EQ(eeItemName(item), "OPT") << item;
}

TEST(ItemTexts, StopAtTheirNulOrAfterSixteenBytes) {
    DeviceRecord record{};
    // Exactly 16 bytes are copied with no NUL, so the read must stop at 16 bytes by itself; the
    // "xx" never reaches the item.
    std::memcpy(record.eeItems[12], "0123456789ABCDEFxx", 16);
    std::strcpy(record.eeItems[13], "1");
    EXPECT_EQ(eeItemText(record, 12), "0123456789ABCDEF");
    EXPECT_EQ(eeItemText(record, 13), "1");
    EXPECT_EQ(eeItemText(record, 32), "");
}

// The prefix is '0' plus the length of the whole string, the prefix included. "4%f1" has 4
// characters. ";%f9.81e-07" has 11, and '0' + 11 is ';'. Numbers keep five significant digits, so
// 8389120 becomes 8.3891e+06.
TEST(LengthPrefixedValue, StartsWithTheCharacterOfItsLength) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {1.0, "4%f1"},
        {-0.5, "7%f-0.5"},
        {9.81e-7, ";%f9.81e-07"},
        {8389120, "=%f8.3891e+06"},
        {0.001, "8%f0.001"},
        {-123.45, ":%f-123.45"}, // 10 characters: ':'
    };
    for (const auto& c : cases)
        EXPECT_EQ(lengthPrefixed(c.value), c.text) << c.value;
}

// Parameter names are in hexadecimal: 50 gives "32" and -10 gives "-A". INT32_MIN checks that the
// magnitude 0x80000000 is printed. A zero parameter value gives an empty string. pgiValue prints
// three bytes: 50, 200 and 100 give "32", "C8" and "64". The limit 5000 is 0x1388.
TEST(CalibrationPgStrings, NameFlagsParametersAndIntegers) {
    EXPECT_EQ(pgName(true), "PG2");
    EXPECT_EQ(pgName(false), "PG1");
    EXPECT_EQ(parameterName(0), "0");
    EXPECT_EQ(parameterName(50), "32");
    EXPECT_EQ(parameterName(-10), "-A");
    EXPECT_EQ(parameterName(std::numeric_limits<std::int32_t>::min()), "-80000000");
    EXPECT_EQ(parameterValue(0.0), "");
    EXPECT_EQ(parameterValue(0.01), "7%f0.01");
    EXPECT_EQ(pgiValue(50 * 65536 + 200 * 256 + 100), "32C864");
    EXPECT_EQ(factorItem(2560000.0), "%f2.56e+06");
    EXPECT_EQ(limitItem(5000), "%X1388");
}

// Integers still get one decimal. For 1/3 the count stops at 12.
TEST(InFlash, TheVersionIsShownWithTheDecimalsItNeeds) {
    EXPECT_EQ(flashPrecision(2.5), 1);
    EXPECT_EQ(flashPrecision(2.25), 2);
    EXPECT_EQ(flashPrecision(2.0), 1);
    EXPECT_EQ(flashPrecision(1.0 / 3.0), 12);
    // 20.00005 lies 0.00005 off an integer: not close enough for one decimal.
    EXPECT_EQ(flashPrecision(2.000005), 6);

    // The suffix appears only when the item text starts with a number that differs from the
    // version. Text that is not a number, an empty text, or a NaN version gives no suffix.
    EXPECT_EQ(inFlashSuffix(2.5, "2.4"), " [In flash: 2.5]");
    EXPECT_EQ(inFlashSuffix(2.25, "2"), " [In flash: 2.25]");
    EXPECT_EQ(inFlashSuffix(2.000005, "2"), " [In flash: 2.000005]");
    // "%lf" reads one number and leaves the rest.
    EXPECT_EQ(inFlashSuffix(2.5, " 2.4 beta"), " [In flash: 2.5]");
    EXPECT_EQ(inFlashSuffix(2.5, "2.5"), "");
    EXPECT_EQ(inFlashSuffix(2.5, "beta"), "");
    EXPECT_EQ(inFlashSuffix(2.5, ""), "");
    EXPECT_EQ(inFlashSuffix(std::nan(""), "2.4"), "");
}

// With a count of 2, items 0, 1 and 2 are listed. The identifier 0xA0 appears as "160 (dec) a0
// (hex)", with the hexadecimal part in lower case.
TEST(AdditionalInfo, ListsIdentityLimitsFactorsAndTheItemsUpToTheCount) {
    DeviceRecord record = recordWithItems(2);
    record.position = 3;
    record.negativeDriveLimit = 4000;
    record.positiveDriveLimit = 5000;
    record.negativeOutputLimit = 6;
    record.positiveOutputLimit = 7;
    record.dataToSi0 = 2.5e-6;
    record.dataToSi1 = 0.5;
    record.siToDrive0 = 2560000.0;
    record.siToDrive1 = 0.125;
    const std::vector<std::string> expected = {
        "Id: 160 (dec) a0 (hex)",
        "Position in chain: 3",
        "Negative Drive limit: 4000",
        "Positive Drive limit: 5000",
        "Negative output limit: 6",
        "Positive output limit: 7",
        "Data to SI conversion  0: 2.5e-06",
        "Data to SI conversion  1: 0.5",
        "SI to drive conversion  0: 2.56e+06",
        "SI to drive conversion  1: 0.125",
        "EEPROM supports 2 items",
        "EEPROM Contents:",
        "EE_SI_MOVE t0",
        "EE_POS_SI t1",
        "EE_PDLIMIT t2",
    };
    EXPECT_EQ(infoLines(record), expected);
}

// A count of 0 gives the 10 identity, limit and factor lines plus the count line, with no "EEPROM
// Contents:" header. A count of 40 gives 12 lines plus items 0 to 31 only.
TEST(AdditionalInfo, EndsWithTheCountWithoutItemsAndNeverListsPastItem31) {
    const std::vector<std::string> none = infoLines(recordWithItems(0));
    ASSERT_EQ(none.size(), 11u);
    EXPECT_EQ(none.back(), "EEPROM supports 0 items");

    const std::vector<std::string> all = infoLines(recordWithItems(40));
    ASSERT_EQ(all.size(), 12u + 32u);
    EXPECT_EQ(all.back(), "OPT t31");
}

TEST(AdditionalInfo, MarksAVersionThatDiffersFromTheOneInFlash) {
    DeviceRecord record = recordWithItems(9);
    record.version = 2.5;
    std::strcpy(record.eeItems[8], "2.4");
    // Index 12 + 8 skips the 10 fixed lines, the count line and the header to reach item 8, which
    // is EE_VERS.
    EXPECT_EQ(infoLines(record)[12 + 8], "EE_VERS 2.4 [In flash: 2.5]");
    std::strcpy(record.eeItems[8], "2.5");
    EXPECT_EQ(infoLines(record)[12 + 8], "EE_VERS 2.5");
}

// scanDouble reads like sscanf "%lf": it skips leading spaces, ignores trailing text, turns
// overflow into plus or minus HUGE_VAL and underflow into 0. readInteger needs the whole text to
// be the number, spaces around it aside, and refuses 2147483648, one past INT32_MAX.
TEST(NumberText, ReadsAsSscanfAndConvertsToIntegersWhole) {
    EXPECT_EQ(scanDouble(" 4.5xyz"), 4.5);
    EXPECT_EQ(scanDouble("+7"), 7.0);
    EXPECT_EQ(scanDouble("-1e-3"), -0.001);
    EXPECT_FALSE(scanDouble(""));
    EXPECT_FALSE(scanDouble("abc"));
    EXPECT_FALSE(scanDouble("+-1"));
    EXPECT_TRUE(std::isinf(*scanDouble("inf")));
    EXPECT_TRUE(std::isnan(*scanDouble("nan")));
    EXPECT_TRUE(std::isinf(*scanDouble("1e999")));
    EXPECT_EQ(*scanDouble("1e999"), HUGE_VAL);
    EXPECT_EQ(*scanDouble(" -1e999"), -HUGE_VAL);
    EXPECT_EQ(*scanDouble("1e-999"), 0.0);
    EXPECT_FALSE(scanFinite("inf"));
    EXPECT_FALSE(scanFinite("nan"));
    EXPECT_EQ(scanFinite("2"), 2.0);

    EXPECT_EQ(readInteger(" 1000 "), 1000);
    EXPECT_EQ(readInteger("-5"), -5);
    EXPECT_EQ(readInteger("+5"), 5);
    EXPECT_FALSE(readInteger(""));
    EXPECT_FALSE(readInteger("12a"));
    EXPECT_FALSE(readInteger("2147483648"));
}

// Under a decimal comma every text is still written and read with a point. "2,5" is read as 2,
// which differs from 2.25, so the suffix appears.
TEST(NumberText, WireTextsKeepTheirPointUnderADecimalCommaLocale) {
    const CommaLocale comma;
    if (std::localeconv()->decimal_point[0] != ',')
        GTEST_SKIP() << "no decimal-comma locale on this machine";
    EXPECT_EQ(lengthPrefixed(-0.5), "7%f-0.5");
    EXPECT_EQ(factorItem(2.5e-6), "%f2.5e-06");
    EXPECT_EQ(gridRow("Ph0", DeviceRecord{}).at(3), "0");
    EXPECT_EQ(inFlashSuffix(2.25, "2,5"), " [In flash: 2.25]");
    EXPECT_EQ(scanDouble("0.25"), 0.25);
}
