// The pure pieces of the meter's windows: the settings bars' scales, the calibration dialog's
// check of its readings, and the switch words of the command line.

#include "plim/CalibrationInput.h"
#include "plim/ServerSwitch.h"
#include "plim/SetupBinding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qdx::plim;

namespace {

// Finds a binding by its entry name with a linear scan of setupBindings(). An unknown name throws,
// so a mistyped name fails the test instead of yielding a reference to nothing.
const SetupBinding& binding(const char* entry) {
    for (const SetupBinding& b : setupBindings())
        if (QLatin1String(b.entry) == QLatin1String(entry))
            return b;
    throw std::logic_error("no binding");
}

} // namespace

TEST(SetupBinding, TheSevenBarsAreLogarithmicWithTheTopAsTheHighEnd) {
    const struct {
        const char* bar;
        const char* label;
        const char* entry;
        double low;
        double high;
    } bars[] = {
        {"PLevel", "LPLevel", "PlateLevel", 1000, 20000},
        {"PCGain", "LPGain", "PlateGain", 0.1, 10},
        {"PCI", "LPI", "PlateI", 0.01, 1},
        {"PCP", "LPP", "PlateP", 0.01, 1},
        {"SGain", "LSGain", "SignalGain", 0.1, 10},
        {"SCI", "LSI", "SignalI", 0.01, 1},
        {"SCP", "LSP", "SignalP", 0.01, 1},
    };
    // The table is compared index by index, so its rows must follow the order of setupBindings(),
    // and the counts must match first.
    ASSERT_EQ(setupBindings().size(), std::size(bars));
    for (std::size_t i = 0; i < std::size(bars); ++i) {
        const SetupBinding& b = setupBindings()[i];
        SCOPED_TRACE(bars[i].bar);
        EXPECT_STREQ(b.trackBar, bars[i].bar);
        EXPECT_STREQ(b.label, bars[i].label);
        EXPECT_STREQ(b.entry, bars[i].entry);
        EXPECT_TRUE(b.logarithmic());
        // Position 0 gives the high end and position 100 the low end, so the bar runs inverted
        // with its top at the largest value.
        EXPECT_DOUBLE_EQ(positionToValue(b, 0), bars[i].high);
        EXPECT_DOUBLE_EQ(positionToValue(b, 100), bars[i].low);
    }
}

TEST(SetupBinding, PositionsAndValuesConvertBothWays) {
    // On a logarithmic scale the middle position is the geometric mean: sqrt(1000 × 20000) ≈
    // 4472.136, shown with two decimals as 4472.14.
    const double level = positionToValue(binding("PlateLevel"), 50);
    EXPECT_EQ(setupValueText(level), "4472.14");
    EXPECT_EQ(std::trunc(level), 4472);
    // 2000 lies at 100 × ln(20000/2000) / ln(20000/1000) ≈ 76.86, and the expected 76 shows that
    // the fraction is dropped rather than rounded.
    EXPECT_EQ(valueToPosition(binding("PlateLevel"), 2000), 76);
    // 1.0 is the geometric mean of 0.1 and 10, and 0.1 is that of 0.01 and 1, so both sit at the
    // middle position.
    EXPECT_EQ(valueToPosition(binding("PlateGain"), 1.0), 50);
    EXPECT_EQ(valueToPosition(binding("SignalP"), 0.1), 50);
    EXPECT_EQ(setupValueText(positionToValue(binding("PlateGain"), 50)), "1.00");
}

TEST(SetupBinding, ValuesTheScaleCannotShowSitAtTheLowEndAndPositionsAreHeld) {
    const double unshowable[] = {0.0, -3.0, std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::infinity()};
    // Zero, negatives, NaN and infinity have no logarithm to place, so each goes to position 100,
    // the low end.
    for (const double v : unshowable)
        EXPECT_EQ(valueToPosition(binding("PlateGain"), v), 100) << v;
    // Finite values beyond either end are clamped: far above the high end goes to 0, and far below
    // the low end goes to 100.
    EXPECT_EQ(valueToPosition(binding("PlateGain"), 1e9), 0);
    EXPECT_EQ(valueToPosition(binding("PlateGain"), 1e-9), 100);
    // Positions outside 0..100 are clamped before conversion, so -20 gives the high end and 250
    // the low end.
    EXPECT_DOUBLE_EQ(positionToValue(binding("PlateGain"), -20), 10);
    EXPECT_DOUBLE_EQ(positionToValue(binding("PlateGain"), 250), 0.1);
}

TEST(CalibrationInput, ReadingsAreCheckedInTurn) {
    const struct {
        const char* plus;
        const char* minus;
        const char* caption;
        const char* text;
    } refused[] = {
        {"abc", "-1", "BAD OR MISSING VALUE", "Please enter valid voltage values"},
        {"1.5", "", "BAD OR MISSING VALUE", "Please enter valid voltage values"},
        {"1,5", "-1.5", "BAD OR MISSING VALUE", "Please enter valid voltage values"},
        {"inf", "-1", "BAD OR MISSING VALUE", "Please enter valid voltage values"},
        {"0", "-1", "BAD VALUE", "Left value must be > 0"},
        {"-2", "-1", "BAD VALUE", "Left value must be > 0"},
        {"1.5", "1.5", "BAD VALUE", "Right value must be < 0"},
        {"1.5", "0", "BAD VALUE", "Right value must be < 0"},
    };
    // The rows show the order of the checks. Any unparsable field is refused first: letters, a
    // comma as the decimal mark, an empty field or inf. Then a plus reading not above zero is
    // refused, then a minus reading not below zero.
    for (const auto& r : refused) {
        const CalibrationInput input = checkCalibrationInput(r.plus, r.minus);
        EXPECT_FALSE(input.ok) << r.plus << ' ' << r.minus;
        EXPECT_EQ(input.caption, r.caption) << r.plus << ' ' << r.minus;
        EXPECT_EQ(input.text, r.text) << r.plus << ' ' << r.minus;
    }
    // Surrounding spaces are trimmed before parsing.
    const CalibrationInput input = checkCalibrationInput(" 1.5", "-1.5 ");
    EXPECT_TRUE(input.ok);
    EXPECT_EQ(input.plus, 1.5);
    EXPECT_EQ(input.minus, -1.5);
    // Readings below a volt either side are as good.
    const CalibrationInput small = checkCalibrationInput("0.25", "-0.75");
    EXPECT_TRUE(small.ok);
    EXPECT_EQ(small.plus, 0.25);
    EXPECT_EQ(small.minus, -0.75);
}

TEST(ServerSwitch, TheWordsCountAfterASlashOrADashInAnyCase) {
    const struct {
        QStringList arguments;
        ServerSwitch expected;
    } cases[] = {
        {{"/REGSERVER"}, ServerSwitch::RegServer},
        {{"-regserver"}, ServerSwitch::RegServer},
        {{"/UnRegServer"}, ServerSwitch::UnRegServer},
        {{"-Embedding"}, ServerSwitch::Embedding},
        {{"/automation"}, ServerSwitch::Automation},
        {{"--regserver"}, ServerSwitch::None},
        {{"regserver"}, ServerSwitch::None},
        {{"-reg"}, ServerSwitch::None},
        {{}, ServerSwitch::None},
        {{"-style", "fusion", "-Embedding"}, ServerSwitch::Embedding},
    };
    // A switch counts only with exactly one leading slash or dash followed by the whole word, in
    // any case. A double dash, a bare word, a shortened word or no arguments all give None, and
    // the switch may come after other arguments.
    for (const auto& c : cases)
        EXPECT_EQ(serverSwitch(c.arguments), c.expected) << c.arguments.join(' ').toStdString();
}
