// The calculations of the calibrations and the rules that choose them: pure tables.

#include "diagnostics/core/CalibrationMath.h"
#include "devlink/DeviceRecord.h"
#include "devlink/DeviceType.h"
#include "diagnostics/core/CalibrationStrings.h"
#include "diagnostics/core/DriveEntry.h"
#include "diagnostics/core/ModelRules.h"
#include "diagnostics/core/NewIdRules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using namespace qdx::diag;
using namespace qdx::devlink;

TEST(TwoPointMath, BalancePhAndPotentialFromTwoReadings) {
    // With the weight 100 over the count span 2000 − 1000 = 1000, balanceFactor is expected to
    // give 9.81e-7; the arguments are the weight, then the first count, then the second.
    EXPECT_DOUBLE_EQ(balanceFactor(100, 1000, 2000), 9.81e-7);
    // Each expected item pairs a leading character with the length of the text after it: ';' comes
    // before the 10 characters of "%f9.81e-07", '7' before the 6 of "%f0.01", '8' before 7
    // characters and '=' before 12.
    EXPECT_EQ(lengthPrefixed(balanceFactor(100, 1000, 2000)), ";%f9.81e-07");

    // (700 x 4 - 400 x 7) / (4 - 7) is -0, sent as "0".
    const auto neutral = phParameters(4, 7, 400, 700);
    ASSERT_TRUE(neutral);
    EXPECT_EQ(neutral->offset, 0);
    EXPECT_EQ(parameterName(neutral->offset), "0");
    // The slope is (7 − 4) / (700 − 400) = 0.01 pH per count. It is the same for the next pair of
    // readings, which also spans 300 counts.
    EXPECT_EQ(lengthPrefixed(neutral->value), "7%f0.01");

    const auto negative = phParameters(4, 7, 300, 600);
    ASSERT_TRUE(negative);
    // The offset is (600 × 4 − 300 × 7) / (4 − 7) = 300 / −3 = −100, which parameterName writes in
    // hexadecimal as "-64".
    EXPECT_EQ(negative->offset, -100);
    EXPECT_EQ(parameterName(negative->offset), "-64");
    EXPECT_EQ(lengthPrefixed(negative->value), "7%f0.01");

    // (601 x 4 - 300 x 7) / -3 = -101.33: truncated toward zero.
    EXPECT_EQ(phParameters(4, 7, 300, 601)->offset, -101);
    // The factor is (1 − (−1)) / (1000 − (−1000)) = 2 / 2000 = 0.001 per count; the two known
    // values come first, then their two readings.
    EXPECT_DOUBLE_EQ(potentialFactor(1, -1, 1000, -1000), 0.001);
    EXPECT_EQ(lengthPrefixed(potentialFactor(1, -1, 1000, -1000)), "8%f0.001");
}

// The span from the int32 minimum to its maximum does not fit in an int32, and a wrapped
// difference would flip the sign. The signs checked here show that both factors take the
// difference in a wider type.
TEST(TwoPointMath, ReadingsFarApartAreNotTakenInInt32) {
    const std::int32_t low = std::numeric_limits<std::int32_t>::min();
    const std::int32_t high = std::numeric_limits<std::int32_t>::max();
    EXPECT_GT(balanceFactor(100, low, high), 0.0);
    EXPECT_LT(potentialFactor(-1, 1, high, low), 0.0);
}

TEST(TwoPointMath, PhValuesThatGiveNoCalibrationGiveNothing) {
    // Two equal pH values leave a zero denominator for both slope and offset, so no parameters
    // come back.
    EXPECT_FALSE(phParameters(7, 7, 400, 700));
    // The raw value at pH 0 would lie far beyond an int32 parameter.
    EXPECT_FALSE(phParameters(7.0, 7.000001, -2000000000, 2000000000));
}

TEST(DispenserMath, FactorSpeedAndTheParameterOfOldFirmware) {
    // 2.0 ml over 3000 − 1000 = 2000 counts is 0.001 ml per count, which is 1e-6 in litres. The
    // next check shows that swapping the two counts gives the same factor.
    const double factor = dispenserFactor(2.0, 1000, 3000);
    EXPECT_DOUBLE_EQ(factor, 1e-6);
    EXPECT_DOUBLE_EQ(dispenserFactor(2.0, 3000, 1000), 1e-6);
    EXPECT_EQ(lengthPrefixed(factor), "8%f1e-06");
    // The old firmware's parameter also depends on its first argument: 0 and 1 give different
    // values for the same factor 1e-6.
    EXPECT_EQ(lengthPrefixed(dispenserDriveParameter(0, factor)), "=%f8.3891e+06");
    EXPECT_EQ(lengthPrefixed(dispenserDriveParameter(1, factor)), "=%f1.0496e+06");
    // kDriveScale / factor is 6.4 / 1e-6 = 6.4e6. factorItem writes "%f" and the value with no
    // leading length character, unlike lengthPrefixed.
    EXPECT_EQ(factorItem(kDriveScale / factor), "%f6.4e+06");
    EXPECT_EQ(factorItem(factor), "%f1e-06");

    // The speed is 64000 / 6.4e9 × 60000 = 0.6. A zero second argument gives 10 rather than a
    // division by zero.
    EXPECT_DOUBLE_EQ(dispenserSpeed(64000, 6.4e9, 60000.0), 0.6);
    EXPECT_DOUBLE_EQ(dispenserSpeed(64000, 0, 60000.0), 10.0);
}

TEST(HeadMath, FrontAndRearAreSwappedWhenTheRearIsTheSmaller) {
    // altHeadValue packs three bytes: the smaller of the first and third arguments on top, the
    // larger in the middle, the second at the bottom. For (200, 100, 50) that is 50 = 0x32, 200 =
    // 0xC8, 100 = 0x64; for (40, 128, 216) it is 0x28, 0xD8, 0x80.
    EXPECT_EQ(altHeadValue(200, 100, 50), 50 * 65536 + 200 * 256 + 100);
    EXPECT_EQ(pgiValue(altHeadValue(200, 100, 50)), "32C864");
    EXPECT_EQ(altHeadValue(40, 128, 216), 0x28D880);
    // Stops are clamped to 1..254: zero and negatives become 1, 300 becomes 254, and values
    // already inside keep their value.
    EXPECT_EQ(boundedHeadStop(0), 1);
    EXPECT_EQ(boundedHeadStop(-7), 1);
    EXPECT_EQ(boundedHeadStop(300), 254);
    EXPECT_EQ(boundedHeadStop(128), 128);
}

TEST(DriveMath, TheItemsOfADriveCalibration) {
    // siToDrive is the drive scale over the data factor, 6.4 / 2.5e-6 = 2.56e6. The limit 5000 is
    // written in hexadecimal as 0x1388.
    const DriveItems barrier = driveItems(2.5e-6, 5000, kDriveScale);
    EXPECT_EQ(barrier.siToDrive, "%f2.56e+06");
    EXPECT_EQ(barrier.dataToSi, "%f2.5e-06");
    EXPECT_EQ(barrier.limit, "%X1388");
    // The stepping scale gives 4.194304 / 1e-6, printed to four significant digits; the A6/A7
    // scale of 1.0 leaves the inverse of the factor unscaled.
    EXPECT_EQ(driveItems(1e-6, 100, kDriveScaleStepping).siToDrive, "%f4.194e+06");
    EXPECT_EQ(driveItems(1e-6, 100, kDriveScaleA6A7).siToDrive, "%f1e+06");
}

TEST(DriveEntry, FillsFromTheItemsAndReadsTheEditsBack) {
    DeviceRecord record{};
    // Items 1, 2 and 13 feed the drive dialog: the factor without its "%f" marker, the speed limit
    // read as hexadecimal ("%X1F4" is 500), and the reverse flag, which is set only by exactly "1"
    // (a trailing space clears it).
    std::strcpy(record.eeItems[1], "%f2.5e-06");
    std::strcpy(record.eeItems[2], "%X1F4");
    std::strcpy(record.eeItems[13], "1");
    const DriveEntryTexts texts = driveEntryTexts(record);
    EXPECT_EQ(texts.d2si, "2.5e-06");
    EXPECT_EQ(texts.maxSpeed, "500");
    EXPECT_TRUE(texts.reverse);
    std::strcpy(record.eeItems[13], "1 ");
    EXPECT_FALSE(driveEntryTexts(record).reverse);
    // An item 2 without hexadecimal digits gives no speed.
    for (const char* limit : {"%Xzz", "%X", ""}) {
        std::strcpy(record.eeItems[2], limit);
        EXPECT_EQ(driveEntryTexts(record).maxSpeed, "0") << limit;
    }

    // A comma is accepted as the decimal separator. An unreadable factor reads as 0.0, while an
    // unreadable speed rejects the whole entry.
    const DriveEntry comma = readDriveEntry("0,25", "500", true);
    EXPECT_TRUE(comma.accepted);
    EXPECT_EQ(comma.d2si, 0.25);
    EXPECT_EQ(comma.maxSpeed, 500);
    EXPECT_EQ(comma.reverse, 1);
    EXPECT_EQ(readDriveEntry("abc", "10", false).d2si, 0.0);
    EXPECT_FALSE(readDriveEntry("1e-6", "fast", false).accepted);
}

// The table pins enablement case by case. One address flips with the model's spelling (0xA0
// "Barrier" against "barrier"). One model flips with the address (0xA3 and 0xC3 against 0xC4).
// 0x90 is enabled even with no model.
TEST(CalibrateEnabling, FollowsAddressModelAndType) {
    const struct {
        int address;
        const char* model;
        bool enabled;
    } cases[] = {
        {0xA0, "Barrier", true},
        {0xA8, "Stepping dipper", true},
        {0xAB, "Stepping lift", true},
        {0xA0, "barrier", false}, // a barrier of another model
        {0xA1, "Linear", false},
        {0xAC, "Stepping", false}, // a stirrer is not a drive here
        {0xA3, "Adda 3916", true},
        {0xC3, "Adda 3916 B", true},
        {0xC1, "Adda 391", false},
        {0xC4, "Adda 3916", false},
        {0xC0, "TempCtl", false},
        {0x90, "", true},
        {0x98, "pH meter", true},
        {0x9C, "Spm", true},
        {0xA4, "Dispenser", true},
        {0xE0, "Altern head", true},
        {0xB0, "Elevator", false},
        {0x80, "", false},
        {0xF0, "", false},
    };
    // The type comes from the same lookup the program uses, so each case is checked against the
    // device type table as it stands.
    for (const auto& c : cases)
        EXPECT_EQ(canCalibrate(c.address, LookupDeviceType(c.address).type, c.model), c.enabled)
            << std::hex << c.address << " " << c.model;
}

// Drive devices get the Drive kind with a scale; every other kind carries a scale of 0. At 0xA4
// the firmware version picks the pump: 100 and 150 choose IsmDispenser, while 99.5 and 5 choose
// the plain Dispenser.
TEST(CalibrateClick, ChoosesTheDrivePathThenByType) {
    const struct {
        int address;
        const char* model;
        double version;
        CalibrationKind kind;
        double scale;
    } cases[] = {
        {0xA0, "Barrier", 2, CalibrationKind::Drive, 6.4},
        {0xA3, "Multidispenser", 2, CalibrationKind::Drive, 6.4},
        {0xA6, "Dispenser", 2, CalibrationKind::Drive, 1.0},
        {0xA7, "Stepping", 2, CalibrationKind::Drive, 1.0},
        {0xA8, "Stepping dipper", 2, CalibrationKind::Drive, 4.194304},
        {0xA5, "Dispenser", 2, CalibrationKind::Dispenser, 0},
        {0xA4, "Dispenser", 5, CalibrationKind::Dispenser, 0},
        {0xA4, "Dispenser", 150, CalibrationKind::IsmDispenser, 0},
        {0xA4, "Dispenser", 100, CalibrationKind::IsmDispenser, 0},
        {0xA4, "Dispenser", 99.5, CalibrationKind::Dispenser, 0},
        {0xA3, "", 100, CalibrationKind::Unsupported, 0},
        {0x90, "Balance", 2, CalibrationKind::Balance, 0},
        {0x91, "Balance Sart 3", 2, CalibrationKind::SelfCalibrating, 0},
        {0x98, "pH meter", 2, CalibrationKind::Ph, 0},
        {0x9C, "Spm", 2, CalibrationKind::Spm, 0},
        {0xC1, "Adda 3916", 2, CalibrationKind::Adda, 0},
        {0xC2, "", 2, CalibrationKind::Adda, 0},
        {0xE0, "Altern head", 2, CalibrationKind::Altern, 0},
        {0xAC, "Stirrer", 2, CalibrationKind::Unsupported, 0},
        {0xC0, "TempCtl", 2, CalibrationKind::Unsupported, 0},
    };
    for (const auto& c : cases) {
        const CalibrationChoice choice =
            chooseCalibration(c.address, LookupDeviceType(c.address).type, c.model, c.version);
        EXPECT_EQ(choice.kind, c.kind) << std::hex << c.address << " " << c.model;
        EXPECT_EQ(choice.driveScale, c.scale) << std::hex << c.address << " " << c.model;
    }
}

// Write New Id offers the device's own range only where it lies in order within 128 to 250.
TEST(NewIdRules, TheDevicesRangeIsOfferedOnlyInOrderWithin128To250) {
    const struct {
        const char* lowest;
        const char* highest;
        bool offered;
    } cases[] = {
        {"128", "250", true},  {"160", "160", true},  {"130", "129", false},
        {"127", "200", false}, {"160", "251", false}, {"", "200", false},
    };
    for (const auto& c : cases) {
        DeviceRecord record{};
        // A count of 14 reaches items 10 and 11. The itemless record below has the same texts but
        // a count of 0, and gets no range.
        record.eeItemCount = 14;
        std::strcpy(record.eeItems[10], c.lowest);
        std::strcpy(record.eeItems[11], c.highest);
        const std::optional<IdRange> range = newIdRange(record);
        EXPECT_EQ(range.has_value(), c.offered) << c.lowest << ".." << c.highest;
        if (range) {
            // std::stoi runs only for offered ranges, so the empty text of the last case never
            // reaches it.
            EXPECT_EQ(range->lowest, std::stoi(c.lowest));
            EXPECT_EQ(range->highest, std::stoi(c.highest));
        }
    }
    DeviceRecord itemless{};
    std::strcpy(itemless.eeItems[10], "128");
    std::strcpy(itemless.eeItems[11], "250");
    EXPECT_FALSE(newIdRange(itemless)) << "a device without items";
}
