/*
 * Checks the text copied to the clipboard for the analysis program's data pages. Each case writes
 * an experiment file through the fixtures, loads it into a TDMExp and compares clipboardText or
 * setupText with exact strings. That text is the set-up block, then a header and one tab-separated
 * row per record. The fixture builds the common data module before the experiment module and
 * rebuilds both for each test. A parameterised table pins fixedText, which rounds to significant
 * digits and then pads decimals.
 */
#include "analysis/data/ClipboardText.h"
#include "analysis/data/TDMExp.h"
#include "lbcontrol/data/ProgramId.h"
#include "lbcontrol/data/TLBDataModule.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "tests/analysis/ExperimentFixtures.h"
#include "tests/lbdata/LBTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

using namespace qdx;
using namespace qdx::analysisdata;
using fixtures::ExperimentContent;

namespace {

// One fixedText case: the value, how many significant digits it is rounded to, how many decimals
// are written, and the expected text.
struct FixedCase {
    double value;
    int precision;
    int digits;
    const char* text;
};

// The cases show the rounding order: 10.26 is first rounded to 3 significant digits (10.3) and
// then written with 2 decimals, giving "10.30". 1234567.5 has more integer digits than 6, so it is
// written in exponent form. 123456.5 rounds to 123457 and is padded to "123457.000". Digits 0
// writes no decimal point.
const FixedCase kFixedCases[] = {
    {123.45678, 6, 4, "123.4570"},
    {10.26, 3, 2, "10.30"},
    {1234567.5, 6, 3, "1.23457E+006"},
    {123456.5, 6, 3, "123457.000"},
    {0, 6, 4, "0.0000"},
    {-2.5, 6, 2, "-2.50"},
    {39.24, 7, 3, "39.240"},
    {24300, 10, 1, "24300.0"},
    {2.5484199, 6, 4, "2.5484"},
    {0.000123456, 6, 4, "0.0001"},
    {3, 4, 0, "3"},
};

// Runs once for each entry of kFixedCases, which reaches it through GetParam.
class FixedFormat : public ::testing::TestWithParam<FixedCase> {};

// The set-up block for the default experiment merged with isotherm(), in the C locale. The fixed
// labels and padded unit and shape names are part of the expected format. Tests that skip the
// set-up block cut off this many characters, so it must match the written block to the character.
const QString kSetupC = "Name           :\tStearic\t\r\n"
                        "User           :\tanna\t\r\n"
                        "Date           :\t31 Jan 2024\t\r\n"
                        "\r\n"
                        "Probe1         :\tWilhelmy\t\r\n"
                        "Perimeter      : \t39.240\t\r\n"
                        "\r\n"
                        "Probe2         :\tPlate\t\r\n"
                        "Perimeter      : \t19.620\t\r\n"
                        "\r\n"
                        "Trough         :\tStandard\t\r\n"
                        "Width          :\t75.0\t\r\n"
                        "Area           :\t24300.0\t\r\n"
                        "Symmetric comp :\tFalse\t\r\n"
                        "\r\n"
                        "Subphase       :\tWater\t\r\n"
                        "Surface tension:\t72.80\t\r\n"
                        "pH             :\t5.60\t\r\n"
                        "Temperature    :\t20.0\t\r\n"
                        "\r\n"
                        "Addition       :\tCdCl2\t\r\n"
                        "Concentration  :\t0.250\t\r\n"
                        "Unit           :\tmg/ml           \t\r\n"
                        "\r\n"
                        "Substance1     :\tStearic acid\t\r\n"
                        "MW             :\t284.5\t\r\n"
                        "Concentration  :\t1.000\t\r\n"
                        "Unit           :\tumoles/ml       \t\r\n"
                        "Volume         :\t100.00\t\r\n"
                        "\r\n"
                        "Substance2     :\tOleic acid\t\r\n"
                        "MW             : \t282.5\t\r\n"
                        "Concentration  : \t0.500\t\r\n"
                        "Unit           :\tUnknown         \t\r\n"
                        "Volume         : \t50.00\t\r\n"
                        "\r\n"
                        "Substrate      :\tGlass\t\r\n"
                        "Height         : \t40.00\t\r\n"
                        "Shape          : \tRectangle       \t\r\n"
                        "Width          :\t20.00\t\r\n"
                        "Thickness      :\t1.00\t\r\n"
                        "\r\n"
                        "\r\n";

// Column headers of an isotherm page, in the same order as the values in each expected row.
const QString kIsothermHeader =
    "t[s]\tBpos\tBspd\tA[cm²]\tMma[Å²]\tP1[mN/m]\tP2[mN/m]\tT[°C]\tSP[V]\tpH\tAD[V]\r\n";

class Clipboard : public ::testing::Test {
protected:
    // installCommonData runs before either module is built. The experiment module is built from
    // the common one, so common is emplaced first.
    void SetUp() override {
        lbdata::testing::installCommonData();
        common.emplace();
        module.emplace(*common);
    }

    // Writes the experiment to a control program file, loads it as the current experiment and
    // shows its data pages, so that TblExp and the result tables hold its records.
    void load(const ExperimentContent& content) {
        module->LoadExperimentFile(fixtures::writeControlProgramFile(content));
        module->ShowDataPages();
    }

    // Always uses the current experiment record and defaults to the C locale, so expected numbers
    // use a decimal point and no group separators.
    QString text(int page, const db::Table& table, const QLocale& locale = QLocale::c()) {
        return clipboardText(module->TblExp.currentRecord(), page, table, locale);
    }

    // Three rows of trough 1; the last after the target, at a pH above 10 that three digits round.
    // The second is at 10 mN/m on the first balance and 5 mN/m on the second. The second balance,
    // the addition and the second substance have values of their own.
    static ExperimentContent isotherm() {
        // Only these set-up fields differ from the fixtures' defaults. In row 2, balance 0 reads
        // -0.0003924 N on a 39.24 mm perimeter, which gives 10 mN/m. The third row has Status 2,
        // unlike the first two.
        ExperimentContent content;
        content.exp = {{"Bal1Probe", "Plate"},     {"Bal1Wetted_length", 19.62},
                       {"Addition", "CdCl2"},      {"Addition_conc", 0.25},
                       {"Addition_conctype", 2},   {"Substance2", "Oleic acid"},
                       {"Substance2_MW", 282.47},  {"Substance2_conc", 0.5},
                       {"Substance2_conctype", 0}, {"Substance2_volume", 50.0}};
        content.tr0Res.fields = {"Status",      "Record_no",   "Time",
                                 "Balance0",    "Balance1",    "Barrier",
                                 "Barrier_spd", "Temperature", "Surface_potential",
                                 "Ph",          "Adda"};
        content.tr0Res.rows = {
            {1, 1, 0.0, -0.0001, -0.00002, 0.10, 0.0001, 20.5, 0.125, 6.5, 1.25},
            {1, 2, 1.5, -0.0003924, -0.0000981, 0.11, 0.0002, 21.5, 0.25, 6.75, 2.5},
            {2, 3, 3.0, -0.0004, -0.0001, 0.12, 0.0003, 22.5, 0.375, 10.26, 3.75}};
        return content;
    }

    ScriptedPrompt prompt;
    // Both are optional so they are built only in SetUp, after the common data is installed. They
    // are declared in this order so module is destroyed before the common module it was built
    // from.
    std::optional<lbdata::TLBDataModule> common;
    std::optional<TDMExp> module;
};

} // namespace

// Each row of kFixedCases is formatted in the C locale and must give exactly its text.
TEST_P(FixedFormat, FormatsAsTheClassLibrary) {
    const FixedCase& c = GetParam();
    EXPECT_EQ(fixedText(c.value, c.precision, c.digits, QLocale::c()), c.text);
}

// Names the instances Case0, Case1 and so on, following the order of kFixedCases.
INSTANTIATE_TEST_SUITE_P(Table, FixedFormat, ::testing::ValuesIn(kFixedCases),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// The German locale changes the decimal point to a comma. 24300 gets no thousands separator, so
// columns stay plain numbers.
TEST(FixedFormatLocale, UsesTheLocalesDecimalSeparatorWithoutGroups) {
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(fixedText(10, 6, 4, german), "10,0000");
    EXPECT_EQ(fixedText(24300, 10, 1, german), "24300,0");
}

// Traced from the second row: barrier 0.11 m on the 75 mm trough sweeps 8250 mm², leaving 24300 -
// 8250 = 16050 mm², written as 160.50 cm². P1 is 0.0003924 x 1e6 / 39.24 = 10. P2 is 0.0000981 x
// 1e6 / 19.62 = 5. In the third row, pH 10.26 is rounded to three digits and shows as 10.30.
TEST_F(Clipboard, TheSetupBlockAndAnIsothermPageAreTheGoldenText) {
    load(isotherm());
    const QString expected = kSetupC + kIsothermHeader +
                             "0.00\t100.000\t6.000\t168.00\t27.89\t2.5484\t1.0194\t20.50\t0.125\t"
                             "6.50\t1.250\r\n"
                             "1.50\t110.000\t12.000\t160.50\t26.65\t10.0000\t5.0000\t21.50\t0.250\t"
                             "6.75\t2.500\r\n"
                             "3.00\t120.000\t18.000\t153.00\t25.40\t10.1937\t5.0968\t22.50\t0.375\t"
                             "10.30\t3.750\r\n";
    EXPECT_EQ(text(kIsotherm1Page, module->TblTr0Res), expected);
}

// With the before-target filter, the Status 2 row is dropped. What is left after the set-up block
// holds three line ends: the header and two rows.
TEST_F(Clipboard, ShowBeforeTargetCopiesOnlyStatusOneRows) {
    load(isotherm());
    module->setTargetStatus(1, TargetStatus::BeforeTarget);
    const QString rows = text(kIsotherm1Page, module->TblTr0Res).mid(kSetupC.size());
    EXPECT_EQ(rows.count("\r\n"), 3);
    EXPECT_FALSE(rows.contains("3.00\t"));
}

// Replacing content.exp keeps the fixtures' defaults for every other field. Substrate shape 2 and
// unit code 5 are then the only changes.
TEST_F(Clipboard, MissingValuesLeaveEmptyFields) {
    ExperimentContent content = isotherm();
    content.exp = {{"Substrate_shape", 2}, {"Substance1_conctype", 5}};
    load(content);
    db::Record exp = module->TblExp.currentRecord();
    exp.setValue("Name", QVariant()); // the file's Name is required; a record may lack it
    const QString t = clipboardText(exp, kIsotherm1Page, module->TblTr0Res, QLocale::c());
    // A null Name still writes its label and both tabs, with nothing between them.
    EXPECT_TRUE(t.startsWith("Name           :\t\t\r\n"));
    EXPECT_TRUE(t.contains("Shape          : \tRod             \t\r\n"
                           "Perimeter      :\t20.00\t\r\n"
                           "                \t1.00\t\r\n\r\n\r\n"));
    // Unit code 5 is unknown, so the unit line has a single tab after the colon and no second one.
    EXPECT_TRUE(t.contains("Concentration  :\t1.000\t\r\nUnit           :\t\r\n"));
}

// Every substrate shape closes the set-up block with its own name and labels, a shape without a
// second dimension with a blank label; each unit code its own unit.
TEST_F(Clipboard, EachShapeAndUnitWritesItsOwnLines) {
    // The substrate values are set on a copy of the record, so each setupText call sees the
    // changed shape without posting anything.
    load(isotherm());
    db::Record exp = module->TblExp.currentRecord();
    exp.setValue("Substrate_par1", 12.5);
    exp.setValue("Substrate_par2", 3.25);
    const char* const shapes[] = {
        "Rectangle       \t\r\nWidth          :\t12.50\t\r\nThickness      :",
        "Disk            \t\r\nDiameter       :\t12.50\t\r\nThickness      :",
        "Rod             \t\r\nPerimeter      :\t12.50\t\r\n                ",
        "Rod (round)     \t\r\nDiameter       :\t12.50\t\r\n                ",
        "Cylinder        \t\r\nDiameter       :\t12.50\t\r\nThickness      :",
        "                \t\r\n                \t12.50\t\r\n                ",
    };
    // Codes 0 to 5 follow the shapes array. Code 5 writes blank padding in place of the shape name
    // and both labels, but still writes both values.
    for (int code = 0; code < 6; ++code) {
        exp.setValue("Substrate_shape", code);
        const QString block = setupText(exp, QLocale::c());
        EXPECT_TRUE(
            block.endsWith(QString("Shape          : \t") + shapes[code] + "\t3.25\t\r\n\r\n\r\n"))
            << code << " " << block.right(120).toStdString();
    }
    // An unknown code leaves the unit out, its second TAB too.
    const char* const units[] = {"\tUnknown         \t", "\tumoles/ml       \t",
                                 "\tmg/ml           \t", "\t"};
    // Codes 0 to 2 write padded unit names. Code 3 is outside them, so only the first tab appears.
    for (int code = 0; code < 4; ++code) {
        exp.setValue("Substance2_conctype", code);
        EXPECT_TRUE(setupText(exp, QLocale::c())
                        .contains(QString("Concentration  : \t0.500\t\r\nUnit           :") +
                                  units[code] + "\r\nVolume         : \t50.00"))
            << code;
    }
}

// The second row's numbers, with commas in place of decimal points and the tabs unchanged.
TEST_F(Clipboard, AGermanLocaleWritesDecimalCommas) {
    load(isotherm());
    const QString t =
        text(kIsotherm1Page, module->TblTr0Res, QLocale(QLocale::German, QLocale::Germany));
    EXPECT_TRUE(t.contains("1,50\t110,000\t12,000\t160,50\t26,65\t10,0000\t5,0000\t"));
}

// The ASSERT first checks the locale's own short date. If the installed locale data formats
// differently, the test stops there instead of failing on the clipboard text.
TEST_F(Clipboard, TheDateIsInTheLocalesShortDateFormatAsItIs) {
    load(isotherm());
    const std::pair<QLocale, const char*> cases[] = {
        {QLocale(QLocale::German, QLocale::Germany), "31.01.24"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "1/31/24"},
        {QLocale::c(), "31 Jan 2024"}};
    for (const auto& [locale, date] : cases) {
        ASSERT_EQ(locale.toString(QDate(2024, 1, 31), QLocale::ShortFormat), date)
            << locale.name().toStdString();
        EXPECT_TRUE(text(kIsotherm1Page, module->TblTr0Res, locale)
                        .contains(QString("Date           :\t") + date + "\t\r\n"))
            << locale.name().toStdString();
    }
}

// Three layers; the second goes down a 20 x 1 mm rectangle (42 mm² a mm) on trough 2 from 100 mm,
// its records at 2, 6 and 10 mm. The last one's transfer ratio takes the second barrier at 8 mm,
// 98.5 mm between its neighbours: 75 x (98 - 98.5) / 84. The other layers' records are above the
// surface; the first barrier and balance read values of their own.
TEST_F(Clipboard, DippingDataCopiesTheCurrentLayerOnly) {
    // Only layer 1 has records below the surface, all on trough 2. Balance 1 on a 19.62 mm
    // perimeter gives 10, 20 and 30 mN/m. Barrier1 0.0995 m leaves 24300 - 7462.5 = 16837.5 mm²,
    // shown as 168.38 cm².
    ExperimentContent content;
    content.exp = {{"Program_ID", lbdata::kDippingProgram}, {"Bal1Wetted_length", 19.62}};
    content.dipPar = {{"Averaging", 2.0}, {"Trough", 1}, {"LowerLimit", -30.0}};
    content.dipLay.fields = {"LayerNo", "Direction",    "LowerLimit", "UpperLimit",
                             "Trough",  "BarrierStart", "TotalTR"};
    content.dipLay.rows = {{0, false, -30.0, 12.5, 1, 102.0, 0.95},
                           {1, false, -30.0, 13.5, 2, 100.0, 0.85},
                           {2, true, -30.0, 14.5, 1, 101.0, 0.75}};
    content.dipRes.fields = {"LayerNo",  "Record_no",   "Time",     "Layer",        "Depth_mm",
                             "Layer_mm", "Barrier0",    "Barrier1", "Barrier1_spd", "Balance0",
                             "Balance1", "Temperature", "Ph"};
    // Layers 0 and 2 get two records each at depth -1 mm, which is above the surface. These rows
    // must not appear on the data page of layer 1.
    for (int layer : {0, 2}) {
        for (int i = 0; i < 2; ++i)
            content.dipRes.rows.push_back({layer, layer * 2 + i + 1, 10.0 * layer + i, layer + 0.5,
                                           -1.0, 0.0, 0.1, 0.1, 0.0, 0.0, 0.0, 20.0, 6.0});
    }
    content.dipRes.rows.push_back(
        {1, 10, 20.0, 1.5, 2.0, 2.0, 0.05, 0.0995, 0.0001, -0.0001, -0.0001962, 21.5, 6.25});
    content.dipRes.rows.push_back(
        {1, 11, 21.0, 1.5, 6.0, 6.0, 0.05, 0.0990, 0.0002, -0.0001, -0.0003924, 22.5, 6.5});
    content.dipRes.rows.push_back(
        {1, 12, 22.0, 1.5, 10.0, 10.0, 0.05, 0.0980, 0.0003, -0.0001, -0.0005886, 23.5, 11.37});
    load(content);
    // Selects the second layer record (LayerNo 1) as the current layer. The data page is limited
    // to this layer.
    module->TblDipLay.moveTo(1);
    // The set-up block is taken from setupText for the same record, so only the page's header and
    // rows are compared.
    const QString setup = setupText(module->TblExp.currentRecord(), QLocale::c());
    EXPECT_EQ(text(kDippingDataPage, module->TblDipRes).mid(setup.size()),
              "t[s]\tTrough\tLayer\tTR\tCumTR\tTransfer\tBpos\tBspd\tA[cm²]\tP[mN/m]\tDepth\tT[°C]"
              "\tpH\r\n"
              "20.0\t2\t1.500\t0.000\t-0.446\t-0.030\t99.500\t6.000\t168.38\t10.0000\t2.000\t21.50"
              "\t6.25\r\n"
              "21.0\t2\t1.500\t0.000\t-0.298\t-0.060\t99.000\t12.000\t168.75\t20.0000\t6.000\t"
              "22.50\t6.50\r\n"
              "22.0\t2\t1.500\t-0.446\t-0.357\t-0.119\t98.000\t18.000\t169.50\t30.0000\t10.000\t"
              "23.50\t11.40\r\n");
    // The results page lists every layer, whichever one is current. LayerNo 0 to 2 are written as
    // 1 to 3.
    EXPECT_EQ(text(kDippingResultsPage, module->TblDipLay).mid(setup.size()),
              "Layer\tTrough\tTotTR\tUL\tLL\tBStart\r\n"
              "1\t1\t0.950\t12.50\t-30.00\t102.000\r\n"
              "2\t2\t0.850\t13.50\t-30.00\t100.000\r\n"
              "3\t1\t0.750\t14.50\t-30.00\t101.000\r\n");
}

// Page indexes 4 and -1 give an empty string, not a set-up block with no rows.
TEST_F(Clipboard, NoActivePageGivesNoText) {
    load(isotherm());
    EXPECT_TRUE(text(4, module->TblTr0Res).isEmpty());
    EXPECT_TRUE(text(-1, module->TblTr0Res).isEmpty());
}
