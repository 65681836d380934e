// The set-up's checks, labels and starting molecular area, the barrier windows' tables and the
// instrument's choices, without a window.

#include "lbcontrol/data/TDMExp.h"
#include "lbcontrol/engine/BarrierFormulas.h"
#include "lbcontrol/forms/BarrierWindowTables.h"
#include "lbcontrol/forms/ExpSetupRules.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <clocale>
#include <optional>

using namespace qdx::lbforms;
using qdx::lbdata::TDMExp;

namespace {

const QString kWetted = "Wetted length cannot be less or equal to zero.";
const QString kTrough = "Trough width or area cannot be less or equal to zero.";
const QString kSubstrate = "Substrate perimeter cannot be less or equal to zero.";

// A set-up that passes every check: the first case expects no failure for it, and each other case
// changes one or two of its values.
SetupValues sound() {
    return {39.24, 39.24, 75, 24300, 0, 0, 0};
}

// Each case expects the message of the first check that fails, so the case with both a negative
// wetted length and a zero width shows that wetted lengths are checked before the trough.
TEST(SetupChecks, RefuseInOrderAndPassASoundSetUp) {
    struct Case {
        const char* what;
        SetupValues values;
        std::optional<QString> failure;
    };
    SetupValues wetted0 = sound();
    wetted0.bal0WettedLength = 0;
    SetupValues wetted1 = sound();
    wetted1.bal1WettedLength = -1;
    SetupValues both = wetted1;
    both.troughWidth = 0;
    SetupValues width = sound();
    width.troughWidth = 0;
    SetupValues area = sound();
    area.troughArea = 0;
    // Program ids 1 and 2 fail the substrate check with sound()'s values, while giving
    // substratePar1 the value 25 lets the dipping case pass.
    SetupValues dipping = sound();
    dipping.programId = 1;
    SetupValues alternate = sound();
    alternate.programId = 2;
    SetupValues rod = dipping;
    rod.substratePar1 = 25;
    const Case cases[] = {
        {"sound isotherm", sound(), std::nullopt},
        {"wetted length of balance 1", wetted0, kWetted},
        {"wetted length of balance 2", wetted1, kWetted},
        {"wetted length before width", both, kWetted},
        {"width", width, kTrough},
        {"area", area, kTrough},
        {"dipping substrate", dipping, kSubstrate},
        {"alternate substrate", alternate, kSubstrate},
        {"dipping with a perimeter", rod, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(setupCheckFailure(c.values), c.failure) << c.what;
}

// Shape indexes 0 to 4 each give a first and a second label, and shapes 2 and 3 have no second
// dimension, so their second label is empty.
TEST(SetupLabels, NameTheSubstratesDimensionsByShape) {
    const std::pair<const char*, const char*> expected[] = {{"Width :", "Thickness :"},
                                                            {"Diam. :", "Thickness :"},
                                                            {"Perim. :", ""},
                                                            {"Diam. :", ""},
                                                            {"Diam. :", "Thickness :"}};
    for (int shape = 0; shape < 5; ++shape) {
        EXPECT_EQ(substrateLabels(shape).first, expected[shape].first) << shape;
        EXPECT_EQ(substrateLabels(shape).second, expected[shape].second) << shape;
    }
}

// The text the "Area" buttons show for 24300 mm², whatever the user's locale.
TEST(StartingMma, IsTheFullTroughPerMoleculeWithTwoDecimals) {
    // German is set in both the C library and Qt because either could supply a decimal comma. Both
    // go back to C at the end so later tests are unaffected.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    QLocale::setDefault(QLocale(QLocale::German));
    struct Case {
        int unit;
        double conc, mw, volume;
        const char* text;
    };
    // Each case feeds unit, concentration, molecular weight and volume to MoleculeCount and
    // spreads the count over a 24300 mm² trough. Unit 1 with concentration 1 and volume 100 gives
    // 40.35, and the last two cases give 0.00.
    const Case cases[] = {{1, 1, 0, 100, "40.35"},
                          {2, 1, 750, 50, "60.52"},
                          {2, 1, 1, 50, "0.00"},
                          {0, 1, 750, 50, "0.00"}};
    for (const Case& c : cases) {
        const double n = TDMExp::MoleculeCount(c.unit, c.conc, c.mw, c.volume);
        EXPECT_EQ(mmaText(startingMma(24300, n)), c.text) << c.unit << " " << c.mw;
    }
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_ALL, "C");
}

TEST(OscillationSpeed, IsThePeakOfTheAmplitudesSineOnTheFullTrough) {
    // The same amplitude and frequency give 610.7 with the flag set and twice that, 1221.5, with
    // it cleared.
    EXPECT_NEAR(oscillationPeakSpeed(100, 10, {24300, 75, true}), 610.7, 0.05);
    EXPECT_NEAR(oscillationPeakSpeed(100, 10, {24300, 75, false}), 1221.5, 0.05);
}

TEST(BarrierTables, StoredChoicesOutsideTheButtonsSelectTheFirst) {
    // A stored index inside the table is kept as it is, while 4 here, or a negative index, falls
    // back to 0.
    EXPECT_EQ(optionIndex(3, kTargetTypes), 3);
    EXPECT_EQ(optionIndex(4, kTargetTypes), 0);
    EXPECT_EQ(optionIndex(-1, kRecTypes), 0);
}

TEST(BarrierTables, OnlyTheOscillationHidesTheOptionsAndClearsOsc) {
    // Every component row except kOscillationCompType shows the options and has osc set, and the
    // oscillation row has both false.
    for (int item = 0; item < kCompTypes; ++item) {
        EXPECT_EQ(kCompTypeRows[item].optionsShown, item != kOscillationCompType) << item;
        EXPECT_EQ(kCompTypeRows[item].osc, item != kOscillationCompType) << item;
    }
    EXPECT_STREQ(kCompTypeRows[3].par1Header, "Frequency [mHz]");
    EXPECT_STREQ(kTargetTypeRows[1].returnTargetHeader, "Return Target [A2/molec]");
}

} // namespace
