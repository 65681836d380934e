/*
 * Table-driven checks of the pump wire helpers in qdx::bus. They cover the compact number form,
 * the parsing of calibration, volume and plain numeric replies, the speed command text, the move
 * speed taken from a pending command, and the rounding of calibration units. Each helper is a free
 * function called directly, with no bus or transport, so every case fixes only how text and
 * numbers convert.
 */
#include "devserver/bus/PumpWire.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using qdx::bus::PendingCommand;
namespace dl = qdx::devlink;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::int32_t kLargest = std::numeric_limits<std::int32_t>::max();

} // namespace

TEST(PumpWire, CompactFormDropsThePointAndKeepsTheExponentShort) {
    // Four mantissa digits come first, then the exponent: 40 is 4.000e1, giving "4000" plus "01",
    // and 1.234e-05 gives "1234" plus "-5", where the negative exponent keeps its sign and one
    // digit.
    const std::pair<double, const char*> cases[] = {
        {40, "400001"},          {1.234e-05, "1234-5"}, {1, "100000"},
        {4e-05 * 1e6, "400001"}, {9.876e+12, "987612"}, {5.5e-3, "5500-3"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(qdx::bus::compactForm(value), text) << value;
}

TEST(PumpWire, Pg2TakesTheNumberAfterItsFormTagAndOnlyAboveZero) {
    // Text before the %f tag is ignored, and without a tag the number is still found after leading
    // text such as "x". Zero, negative, NaN, infinite and empty input all yield nullopt.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"8%f1e-06", 1e-06},    {";%f9.81e-07", 9.81e-07}, {"2.5e-06", 2.5e-06},
        {"x2.5e-06", 2.5e-06},  {"7%f-0.5", std::nullopt}, {"abc", std::nullopt},
        {"3%f0", std::nullopt}, {"3%fnan", std::nullopt},  {"3%finf", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(qdx::bus::pg2Calibration(text), value) << text;
}

TEST(PumpWire, VolumeRepliesAreLitres) {
    // The suffix scales the reply to litres: m means thousandths, so 12.5m is 0.0125, and u means
    // millionths. A bare number is already in litres, and a trailing CRLF is accepted.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"12.5m", 0.0125},     {"300u", 0.0003},   {"0.002", 0.002},
        {"12.5m\r\n", 0.0125}, {"-4u\r\n", -4e-6}, {"*", std::nullopt},
    };
    for (const auto& [text, value] : cases) {
        const std::optional<double> volume = qdx::bus::pumpVolume_L(text);
        // Presence is asserted first so the dereference below never touches an empty optional.
        ASSERT_EQ(volume.has_value(), value.has_value()) << text;
        if (value) {
            EXPECT_DOUBLE_EQ(*volume, *value) << text;
        }
    }
}

TEST(PumpWire, FirstNumberOfAReply) {
    EXPECT_EQ(qdx::bus::firstNumber("150\r\n"), 150.0);
    EXPECT_EQ(qdx::bus::firstNumber("6e-06\r\n"), 6e-06);
    EXPECT_EQ(qdx::bus::firstNumber("V -2.5 x"), -2.5);
    // A number may start with a sign followed by a point with no leading zero.
    EXPECT_EQ(qdx::bus::firstNumber("r=-.5"), -0.5);
    EXPECT_EQ(qdx::bus::firstNumber("*"), std::nullopt);
}

TEST(PumpWire, SpeedTextHasSixDigitsAndOnlyFrom0To999999) {
    EXPECT_EQ(qdx::bus::speedCommand(6000), "S006000");
    EXPECT_EQ(qdx::bus::speedCommand(0), "S000000");
    EXPECT_EQ(qdx::bus::speedCommand(999999), "S999999");
    EXPECT_EQ(qdx::bus::speedCommand(1000000), std::nullopt);
    EXPECT_EQ(qdx::bus::speedCommand(-1), std::nullopt);
}

TEST(PumpWire, MoveSpeedSaturatesBeforeTheLimits) {
    struct Case {
        PendingCommand move;
        std::int32_t negativeLimit;
        std::int32_t speed;
    };
    // The last argument to moveSpeed caps positive speeds at 6000, and negativeLimit bounds
    // negative speeds at its negation. With a limit of 0, -5 becomes 0; with 100 it stays -5, and
    // -1e300 stops at -100. Text is truncated, so 123.7 gives 123, and NaN gives 0.
    const Case cases[] = {
        {PendingCommand::withInts(dl::bcMove, 8000, 0), 0, 6000},
        {PendingCommand::withInts(dl::bcMove, -5, 0), 0, 0},
        {PendingCommand::withInts(dl::bcMove, -5, 0), 100, -5},
        {PendingCommand::withTexts(dl::bcMove, "123.7", ""), 0, 123},
        // 1.6667e-6 l/s x 6e7 + 0.5
        {PendingCommand::withDoubles(dl::bcMove, 1.6667e-6, kNaN), 0, 100},
        {PendingCommand::withDoubles(dl::bcMove, kNaN, kNaN), 0, 0},
        {PendingCommand::withDoubles(dl::bcMove, 1e300, kNaN), 0, 6000},
        {PendingCommand::withDoubles(dl::bcMove, -1e300, kNaN), 100, -100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qdx::bus::moveSpeed(c.move, 6e7, c.negativeLimit, 6000), c.speed);
}

TEST(PumpWire, CalibrationUnitsRoundHalfUpAndSaturate) {
    // 0.0125 / 4e-05 is 312.5, which rounds up to 313. 1e10 / 1e-10 is 1e20, beyond int32, so the
    // result saturates at kLargest.
    EXPECT_EQ(qdx::bus::calibrationUnits(0.0125, 4e-05), 313);
    EXPECT_EQ(qdx::bus::calibrationUnits(0.0, 4e-05), 0);
    EXPECT_EQ(qdx::bus::calibrationUnits(1e10, 1e-10), kLargest);
}
