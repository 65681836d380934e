#include "analysis/data/TDMExp.h"
#include "analysis/forms/ReportBands.h"
#include "analysis/forms/TLBReport.h"
#include "lbcontrol/data/ProgramId.h"
#include "lbcontrol/data/TLBDataModule.h"
#include "platform/chart/Chart.h"
#include "platform/db/Table.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "tests/analysis/ExperimentFixtures.h"
#include "tests/lbdata/LBTestSupport.h"
#include "tests/report/PrintedPage.h"
#include "tests/support/TestEnvironment.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

using namespace qdx;
using namespace qdx::analysisforms;
using fixtures::ExperimentContent;

namespace {

// One row of the choice table: a label shown on failure, what the report holds, and the bands it
// must enable.
struct BandCase {
    const char* what;
    ReportContent content;
    ReportBands bands;
};

// Both trough-1 tables are always present, so the trough-1 parameter band and the isotherm graph
// are on in every case below; the trough-2 tables keep their defaults.
ReportContent holding(int program, std::optional<int> method, bool dipPar, bool dipLay,
                      bool altPar) {
    ReportContent c;
    c.programId = program;
    c.methodId = method;
    c.tr0Par = true;
    c.tr0Res = true;
    c.dipPar = dipPar;
    c.dipLay = dipLay;
    c.altPar = altPar;
    return c;
}

// Expected bands, with the trough-1 parameter band and the isotherm graph always on to match
// holding; the trough-2 band stays at its default.
ReportBands bands(bool single, bool repeat, bool manual, bool automatic, bool graph, bool layers) {
    ReportBands b;
    b.QRCBBrr0 = true;
    b.QRCBIsoGraph = true;
    b.QRCBSingleDip = single;
    b.QRCBAltRepeat = repeat;
    b.QRCBAltMan = manual;
    b.QRCBAltAuto = automatic;
    b.QRCBDipGraph = graph;
    b.QRSDDipRes = layers;
    return b;
}

TEST(ReportBandChoice, FollowsProgramTablesAndMethod) {
    // Read across the rows: single dip needs program 1 and DipPar; under program 2 only, method 0
    // gives manual, 1 and 2 repeat, 3 auto, and 4 or no method gives none; the dip graph shows for
    // dipping even without layers but for alternate dipping only with them; for programs 1 and 2
    // the dip results band follows the layer table; programs -1, 0 and 7 print no dipping band.
    const BandCase cases[] = {
        {"isotherm", holding(0, 0, true, true, true),
         bands(false, false, false, false, false, false)},
        {"dipping", holding(1, {}, true, true, false),
         bands(true, false, false, false, true, true)},
        {"dipping, no layers", holding(1, {}, true, false, false),
         bands(true, false, false, false, true, false)},
        {"dipping, no DipPar", holding(1, {}, false, true, false),
         bands(false, false, false, false, true, true)},
        {"alternate manual", holding(2, 0, true, true, true),
         bands(false, false, true, false, true, true)},
        {"alternate repeat 1", holding(2, 1, false, true, true),
         bands(false, true, false, false, true, true)},
        {"alternate repeat 2", holding(2, 2, false, false, true),
         bands(false, true, false, false, false, false)},
        {"alternate auto", holding(2, 3, false, true, true),
         bands(false, false, false, true, true, true)},
        {"alternate unknown method", holding(2, 4, false, true, true),
         bands(false, false, false, false, true, true)},
        {"alternate without AltPar", holding(2, {}, false, true, false),
         bands(false, false, false, false, true, true)},
        {"trough monitor", holding(-1, 1, true, true, true),
         bands(false, false, false, false, false, false)},
        {"unknown program", holding(7, 3, true, true, true),
         bands(false, false, false, false, false, false)},
    };
    for (const BandCase& c : cases)
        EXPECT_EQ(chooseReportBands(c.content), c.bands) << c.what;
}

// With only trough-2 tables, the trough-2 parameter band shows and trough 1's does not; the
// isotherm graph shows for either trough's results but not for empty content.
TEST(ReportBandChoice, ParameterAndIsothermBandsFollowTheirTables) {
    ReportContent c;
    c.tr1Par = true;
    c.tr1Res = true;
    const ReportBands b = chooseReportBands(c);
    EXPECT_FALSE(b.QRCBBrr0);
    EXPECT_TRUE(b.QRCBBrr1);
    EXPECT_TRUE(b.QRCBIsoGraph);
    EXPECT_FALSE(chooseReportBands(ReportContent{}).QRCBIsoGraph);
}

// The second balance, the addition, the second substance and the substrate each with values of
// their own.
ExperimentContent isotherm() {
    ExperimentContent content;
    content.exp = {
        {"Bal1Probe", "Plate"},      {"Bal1Wetted_length", 19.62}, {"Addition", "CdCl2"},
        {"Addition_conc", 0.25},     {"Addition_conctype", 2},     {"Substance2", "Oleic acid"},
        {"Substance2_conc", 0.5},    {"Substance2_conctype", 2},   {"Substance2_MW", 282.47},
        {"Substance2_volume", 50.0}, {"Comments", "Second run"},   {"Substrate_shape", 1},
        {"Substrate_par1", 25.0},    {"Substrate_par2", 2.0}};
    content.tr0Par = {{"CompType", 0}, {"TargetFwd", 30.0}, {"NoOfCycles", 1}};
    content.tr0Res =
        fixtures::isothermRows({0, 1, 2}, {-0.0001, -0.0002, -0.0003}, {0.10, 0.11, 0.12});
    return content;
}

// A dipping experiment: the dipping program, its parameters, two layers and three result rows per
// layer.
ExperimentContent dipping() {
    ExperimentContent content;
    content.exp = {{"Program_ID", lbdata::kDippingProgram}};
    content.dipPar = {{"UpperLimit", 12.0},  {"SpdUp", 3.0},       {"UpperDelay", 5.0},
                      {"LowerLimit", -30.0}, {"SpdDown", 4.0},     {"LowerDelay", 7.0},
                      {"NoOfLayers", 9},     {"IgnoreFirst", 1.5}, {"Averaging", 2.5},
                      {"Trough", 1}};
    // Each layer its own limits, trough and transfer ratio.
    content.dipLay.fields = {"LayerNo", "Direction", "UpperLimit",  "LowerLimit",
                             "Trough",  "TotalTR",   "BarrierStart"};
    // Layer numbers are stored from 0 but printed from 1, and Direction false prints as Down, so
    // these two rows print as 1 Down and 2 Up.
    content.dipLay.rows = {{0, false, 12.5, -30.0, 1, 0.912, 100.0},
                           {1, true, 13.5, -31.0, 2, 1.087, 97.0}};
    content.dipRes.fields = {"LayerNo",  "Record_no", "Time",     "Layer",   "Layer_mm",
                             "Depth_mm", "Barrier0",  "Barrier1", "Balance0"};
    // Record_no runs 1 to 6 over both layers (layer 1, i 2 gives 1*3 + 2 + 1 = 6), Layer climbs by
    // thirds from 0 to 1.667, and Barrier0 and Barrier1 differ in every row, so their two curves
    // can be told apart.
    for (int layer = 0; layer < 2; ++layer)
        for (int i = 0; i < 3; ++i)
            content.dipRes.rows.push_back({layer, layer * 3 + i + 1, double(i), layer + i / 3.0,
                                           10.0 * i, 10.0 * i, 0.1 - 0.001 * i, 0.05 + 0.002 * i,
                                           -0.0003924});
    return content;
}

// Each report is printed with each family a Linux machine may give "Arial", and checked to
// print no word over another or off the printable area.
class Report : public ::testing::TestWithParam<QString> {
protected:
    void SetUp() override {
        standIn.emplace(QStringLiteral("Arial"), GetParam());
        lbdata::testing::installCommonData();
        common.emplace();
        module.emplace(*common);
        report.emplace(*module);
    }

    // The report of the loaded experiment as pdftotext reads it.
    QString printed() {
        // The same path each time, so a second print in one test overwrites the first; pdf keeps
        // it for the word boxes read afterwards.
        pdf = QString::fromStdString((test::scratchDir("report") / "report.pdf").string());
        report->writePdf(pdf);
        const QStringList overprinted = report::testing::overprints(report->report(), pdf);
        // Printed in the stand-in: the report asks for "Arial".
        const QStringList fonts = report::testing::fontsOf(pdf);
        // PDF font names carry no spaces, so the family's spaces are removed and only the start of
        // the name is matched.
        EXPECT_FALSE(
            fonts.filter(QRegularExpression("^" + QString(GetParam()).remove(' '))).isEmpty())
            << fonts.join(", ").toStdString();
        EXPECT_TRUE(overprinted.isEmpty()) << overprinted.join('\n').toStdString();
        // Ties each printed report to the choice tested above: its enabled bands must be exactly
        // those chooseReportBands picks for the content it loaded.
        EXPECT_EQ(enabledBands(), chooseReportBands(report->content()));
        // With -layout a printed row stays on one text line, which expectLines needs in order to
        // match labels and values across columns.
        return report::testing::pdftotext({QStringLiteral("-layout")}, pdf);
    }

    // Which optional bands the report printed with, read by their names.
    ReportBands enabledBands() {
        ReportBands b;
        // Member pointers let one loop fill each flag from the band of the same name; a flag of
        // ReportBands not listed here stays at its default.
        const std::pair<const char*, bool ReportBands::*> names[] = {
            {"QRCBBrr0", &ReportBands::QRCBBrr0},
            {"QRCBBrr1", &ReportBands::QRCBBrr1},
            {"QRCBIsoGraph", &ReportBands::QRCBIsoGraph},
            {"QRCBSingleDip", &ReportBands::QRCBSingleDip},
            {"QRCBAltRepeat", &ReportBands::QRCBAltRepeat},
            {"QRCBAltMan", &ReportBands::QRCBAltMan},
            {"QRCBAltAuto", &ReportBands::QRCBAltAuto},
            {"QRCBDipGraph", &ReportBands::QRCBDipGraph},
            {"QRSDDipRes", &ReportBands::QRSDDipRes}};
        for (const auto& [name, member] : names)
            b.*member = report->isBandEnabled(QString::fromLatin1(name));
        return b;
    }

    QString pdf; // the last one printed
    // Optional, so that it is made in SetUp from the test's parameter.
    std::optional<report::testing::StandInFont> standIn;
    ScriptedPrompt prompt;
    std::optional<lbdata::TLBDataModule> common;
    std::optional<analysisdata::TDMExp> module;
    // Members are destroyed in reverse order, so the report goes before the data module it was
    // built on, and that module before common.
    std::optional<TLBReport> report;
};

// The lines of a printed text, each matched by its own pattern: words apart by any spacing, none
// where a long label runs into its value.
void expectLines(const QString& text, const std::vector<const char*>& lines) {
    for (const char* line : lines) {
        // Escaping makes the whole line literal; each escaped space then becomes \s*, so "Area
        // [mm2] : 24300.0" also matches "Area [mm2]:24300.0" or a value pushed onto the next line.
        QString pattern = QRegularExpression::escape(QString::fromUtf8(line));
        pattern.replace(QLatin1String("\\ "), QLatin1String("\\s*"));
        EXPECT_TRUE(text.contains(QRegularExpression(pattern))) << line << "\n"
                                                                << text.toStdString();
    }
}

TEST_P(Report, TroughOneIsothermPrintsSetUpParametersAndChartOnly) {
    module->LoadExperimentFile(fixtures::writeControlProgramFile(isotherm()));
    const QString text = printed();
    // Values trace to isotherm(): Substance2_MW 282.47 prints as 282.5, Substance2_volume as
    // 50.00, Substrate_shape 1 as Disk, Substrate_par1 as 25.00, and conctype 2 as mg/ml.
    expectLines(text,
                {"Name : Stearic User : anna Date : 2024-01-31 23:59:59",
                 "Probe : Wilhelmy Probe : Plate Trough : Standard",
                 "Perim. [mm] : 39.240 Perim. [mm] : 19.620 Width [mm] : 75.0",
                 "Area [mm2] : 24300.0", "Subphase : Water Name : Stearic acid Name : Oleic acid",
                 "ST [mN/m] : 72.80 Conc : 1 Conc : 0.5", "T [C] : 20.0 µmoles/ml mg/ml",
                 "pH : 5.60 MW : 284.5 MW : 282.5",
                 "Mixed with : CdCl2 Volume [ul] : 100.00 Volume [ul] : 50.00",
                 "Conc : 0.25\n mg/ml", "Substrate : Glass Second run", "Shape : Disk",
                 "Height [mm] : 40.00", "Diam. [mm] : 25.00", "Thickness [mm] : 2.00"});
    EXPECT_TRUE(text.contains("QDX ULDO"));
    EXPECT_TRUE(text.contains("LB measurement report"));
    EXPECT_TRUE(text.contains("Experimental Setup"));
    EXPECT_TRUE(text.contains("Stearic"));
    EXPECT_TRUE(text.contains("Barrier1 Control Parameters"));
    EXPECT_TRUE(text.contains("Isotherm"));
    EXPECT_TRUE(text.contains("Surface pressure [mN/m]"));
    EXPECT_FALSE(text.contains("Barrier2 Control Parameters"));
    EXPECT_FALSE(text.contains("Dipping Parameters"));
    EXPECT_FALSE(text.contains("Dipping Results"));
    EXPECT_FALSE(text.contains("Barrier Position versus Layer"));
    EXPECT_FALSE(text.contains("Calculated Values"));

    // The set-up's values stand in line in their columns, each concentration's unit under its
    // value.
    const report::testing::PdfWords words(pdf);
    // Each inner list is one column of the set-up: its first word fixes the column's left edge and
    // every other word must start within 0.05 mm of it.
    const std::vector<std::vector<const char*>> columns = {
        {"Wilhelmy", "39.240", "Water", "72.80", "20.0", "5.60", "CdCl2", "0.25", "Glass", "Disk",
         "40.00", "25.00", "2.00"},
        {"anna", "Plate", "19.620", "284.5", "100.00"},
        {"Standard", "75.0", "24300.0", "Oleic", "0.5", "282.5", "50.00"}};
    std::vector<double> edges;
    for (const auto& column : columns) {
        const auto* first = words.find(QString::fromUtf8(column[0]));
        ASSERT_TRUE(first) << column[0];
        edges.push_back(first->box_mm.left());
        for (const char* value : column) {
            const auto* word = words.find(QString::fromUtf8(value));
            ASSERT_TRUE(word) << value;
            EXPECT_NEAR(word->box_mm.left(), edges.back(), 0.05) << value;
        }
    }
    EXPECT_LT(edges[0], edges[1]);
    EXPECT_LT(edges[1], edges[2]);
    // Exactly three unit words are printed, the first substance's µmoles/ml and the mg/ml of the
    // second substance and of the addition; each must start on a column edge, which is how a unit
    // lines up under its value.
    int units = 0;
    for (const auto& word : words.words()) {
        if (word.text != "mg/ml" && word.text != QString::fromUtf8("µmoles/ml"))
            continue;
        ++units;
        EXPECT_TRUE(
            std::any_of(edges.begin(), edges.end(),
                        [&](double edge) { return std::abs(word.box_mm.left() - edge) < 0.05; }))
            << word.text.toStdString() << " at " << word.box_mm.left();
    }
    EXPECT_EQ(units, 3);
}

// Each trough's band its own row; compression (forward) and expansion (backward) apart.
TEST_P(Report, EachTroughsBandPrintsItsOwnParameters) {
    ExperimentContent content = isotherm();
    // Every parameter the band prints, each its own value.
    constexpr const char* printedParameters[] = {
        "TargetFwd", "TargetBwd",  "RateFwd",    "RateBwd",  "Par1Fwd",
        "Par1Bwd",   "RateMaxFwd", "RateMaxBwd", "DelayFwd", "DelayBwd"};
    // Trough 1's values lie in the 30s and trough 2's in the 60s, so a value printed under the
    // wrong trough fails its line.
    content.tr0Par = fixtures::troughParameters(1, 1, 30, printedParameters);
    content.tr1Par = fixtures::troughParameters(0, 3, 60, printedParameters);
    content.tr1Res = fixtures::isothermRows({0, 1}, {-0.0001, -0.0002}, {0.05, 0.06});
    module->LoadExperimentFile(fixtures::writeControlProgramFile(content));
    const QString text = printed();
    // The text is split at the second trough's heading, so each trough's lines are matched only
    // inside its own band.
    const qsizetype second = text.indexOf("Barrier2 Control Parameters");
    ASSERT_GT(second, text.indexOf("Barrier1 Control Parameters"));
    expectLines(text.left(second),
                {"Compression Method : Linear Compression Target Options : Mean Molecular Area",
                 "Compression Expansion No of Cycles : 3", "Target [A²/molec] : 30 31 Gain : 3.5",
                 "Rate [mN/m/min]: 32 33 After Target Max. Rate Fwd : 36.0",
                 "Max. Rate [mN/m/min] : 34 35 After Target Max. Rate Bwd : 37.0",
                 "Wait time [s] : 38 39"});
    expectLines(text.mid(second),
                {"Compression Method : Constant rate compression Target Options : Barrier Position",
                 "Compression Expansion No of Cycles : 6", "Target [mm] : 60 61 Gain : 6.5",
                 "Rate [mm/min] : 62 63 After Target Max. Rate Fwd : 66.0",
                 "After Target Max. Rate Bwd : 67.0", "Wait time [s] : 68 69"});
}

// Each method of alternate dipping prints its own band, the repeat's parts each with their own row.
TEST_P(Report, EachAlternateDippingMethodPrintsItsOwnBand) {
    // Each case lists the lines its method must print and a text only its band prints, which is
    // checked absent from the other methods' reports.
    const struct Case {
        int method;
        std::vector<const char*> lines;
        const char* band; // printed by this method only
    } cases[] = {
        {0, {"Manual Alternate dipping"}, "Manual Alternate"},
        {1,
         {"Dipping Parameters Alt Repeat :",
          "TroughDown SpdDown WaitDown TroughUp SpdUp WaitUp NoOfCycles",
          "Part 1 : 1 11.0 12 2 13.0 14 15", "Part 2 : 2 21.0 22 1 23.0 24 25",
          "Ignore First [mm] : 3.5 Averaging [mm] : 4.5"},
         "Alt Repeat"},
        {3, {"Alternate dipping based on file : seq.txt"}, "based on file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        ExperimentContent content = dipping();
        content.exp = {{"Program_ID", lbdata::kAlternateDippingProgram},
                       {"Exp_ID", fixtures::kExpId + c.method}};
        // Without DipPar the single-dip band is off, so its "Wait when Up" must be absent for
        // every method.
        content.dipPar.clear();
        // Both parts carry distinct values so each printed row shows where a field went: Part 1
        // prints TroughDown1 1, SpdDown1 11.0, WaitDown1 12, TroughUp1 2, SpdUp1 13.0, WaitUp1 14
        // and NoOfCycles1 15, in that order.
        content.altPar = {{"Method_ID", c.method}, {"TroughDown1", 1},  {"SpdDown1", 11.0},
                          {"WaitDown1", 12.0},     {"TroughUp1", 2.0},  {"SpdUp1", 13.0},
                          {"WaitUp1", 14.0},       {"NoOfCycles1", 15}, {"TroughDown2", 2},
                          {"SpdDown2", 21.0},      {"WaitDown2", 22.0}, {"TroughUp2", 1.0},
                          {"SpdUp2", 23.0},        {"WaitUp2", 24.0},   {"NoOfCycles2", 25},
                          {"IgnoreFirst", 3.5},    {"Averaging", 4.5},  {"AutoFile", "seq.txt"}};
        module->LoadExperimentFile(fixtures::writeControlProgramFile(content));
        const QString text = printed();
        expectLines(text, c.lines);
        for (const Case& other : cases) {
            if (other.method != c.method) {
                EXPECT_FALSE(text.contains(other.band)) << other.band;
            }
        }
        // The layer table from dipping() is still loaded, so the barrier chart prints for each
        // method.
        EXPECT_TRUE(text.contains("Barrier Position versus Layer"));
        EXPECT_FALSE(text.contains("Wait when Up"));
    }
}

TEST_P(Report, DippingPrintsParametersInSecondsChartAndOneLinePerLayer) {
    module->LoadExperimentFile(fixtures::writeControlProgramFile(dipping()));
    const QString text = printed();
    EXPECT_TRUE(text.contains("Dipping Parameters"));
    expectLines(text,
                {"Upper Limit [mm] : 12.0 Speed Up [mm/min] : 3.0 Wait when Up [s] : 5.0",
                 "Lower Limit [mm] : -30.0 Speed Down [mm/min] : 4.0 Wait when Down [s] : 7.0",
                 "No of Layers : 9 Ignore First [mm] : 1.5 Averaging [mm] : 2.5"});
    // No label in minutes may be followed by an empty value.
    EXPECT_FALSE(text.contains("[min] :  "));
    EXPECT_TRUE(text.contains("Barrier Position versus Layer"));
    EXPECT_TRUE(text.contains("Dipping Results"));
    const QString results = text.mid(text.indexOf("Dipping Results"));
    // Anchored at line start and counted, so each layer prints one row, not one per result record:
    // dipping() has three records per layer.
    EXPECT_EQ(results.count(QRegularExpression(R"((?m)^ *1\s+Down\s)")), 1)
        << results.toStdString();
    EXPECT_EQ(results.count(QRegularExpression(R"((?m)^ *2\s+Up\s)")), 1) << results.toStdString();
    // Each column under its title, each layer its own row.
    expectLines(results, {"LayerNo Direction Total TR Upper Limit [mm] Lower Limit [mm] Trough",
                          "1 Down 0.912 12.5 -30 1", "2 Up 1.087 13.5 -31 2"});
    EXPECT_FALSE(text.contains("Barrier1 Control Parameters"));
    EXPECT_FALSE(text.contains("Isotherm"));
}

// Each chart draws its curves from their own table and fields: an isotherm per trough, a
// barrier position per barrier over the layers.
TEST_P(Report, TheChartsDrawEachTroughsAndEachBarriersOwnSeries) {
    ExperimentContent content = dipping();
    content.exp.emplace_back("Bal1Wetted_length", 19.62);
    content.tr0Res =
        fixtures::isothermRows({0, 1, 2}, {-0.0001, -0.0002, -0.0003}, {0.10, 0.11, 0.12});
    // Trough 2 reads its own balance, the second.
    content.tr1Res = fixtures::isothermRows({0, 1}, {-0.00015, -0.00025}, {0.05, 0.06});
    // The fourth field becomes Balance1, so trough 2's curve reads a field of its own.
    content.tr1Res.fields[3] = "Balance1";
    module->LoadExperimentFile(fixtures::writeControlProgramFile(content));
    // Each curve: the chart it is drawn on, its index there, and the table and fields it must
    // show.
    const struct Curve {
        std::unique_ptr<chart::Chart> chart;
        int curve;
        const db::Table& table;
        const char* x;
        const char* y;
    } curves[] = {
        {report->isothermChart(), 0, module->TblTr0Res, "Trough_area_cm", "Surface_pressure0"},
        {report->isothermChart(), 1, module->TblTr1Res, "Trough_area_cm", "Surface_pressure0"},
        {report->dipChart(), 0, module->TblLU2DipRes, "Layer", "Barrier0_mm"},
        {report->dipChart(), 1, module->TblLU2DipRes, "Layer", "Barrier1_mm"},
    };
    // Each call returns a chart of its own, so these are separate from the ones the curves check.
    const std::unique_ptr<chart::Chart> charts[] = {report->isothermChart(), report->dipChart()};
    const QStringList texts[] = {
        {"Isotherm", "Area [cm²]", "Surface pressure [mN/m]"},
        {"Barrier Position versus Layer", "Layer", "Barrier position [mm]"}};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(QStringList({charts[i]->title(), charts[i]->axisLabel(chart::Axis::X),
                               charts[i]->axisLabel(chart::Axis::Y)}),
                  texts[i]);
    }
    for (const Curve& c : curves) {
        SCOPED_TRACE(std::string(c.y) + " " + std::to_string(c.curve));
        int drawn = 0;
        std::vector<std::pair<QVariant, QVariant>> expected;
        c.table.forEachRecord([&](const db::Record& r) {
            expected.emplace_back(r.value(QString::fromLatin1(c.x)),
                                  r.value(QString::fromLatin1(c.y)));
        });
        // At least two records, and the curve holds one point or gap per record, in record order.
        ASSERT_GE(expected.size(), 2u);
        ASSERT_EQ(c.chart->pointCount(c.curve), int(expected.size()));
        for (int i = 0; i < int(expected.size()); ++i) {
            const auto& [x, y] = expected[size_t(i)];
            // A record with a null x or y must leave a gap at its index rather than a point.
            if (x.isNull() || y.isNull()) {
                EXPECT_TRUE(c.chart->isGap(c.curve, i)) << i;
                continue;
            }
            ++drawn;
            // Distinct x and y values catch a curve that draws one field on both axes.
            EXPECT_NE(x.toDouble(), y.toDouble()) << i;
            EXPECT_EQ(c.chart->point(c.curve, i), QPointF(x.toDouble(), y.toDouble())) << i;
        }
        EXPECT_GE(drawn, 2);
    }
    // The second point of each pair of curves differs, so the two troughs and the two barriers are
    // not drawn from the same data.
    EXPECT_NE(curves[0].chart->point(0, 1), curves[1].chart->point(1, 1));
    EXPECT_NE(curves[2].chart->point(0, 1), curves[3].chart->point(1, 1));
}

TEST_P(Report, TroughMonitorFileAfterADippingReportPrintsNoDippingBand) {
    module->LoadExperimentFile(fixtures::writeControlProgramFile(dipping()));
    printed();
    ExperimentContent monitor = isotherm();
    monitor.tr0Par.clear();
    monitor.exp = {{"Exp_ID", fixtures::kExpId + 2}};
    // A trough monitor file loaded into the same module after a dipping report; the dipping bands
    // of the first print must not carry over.
    module->LoadExperimentFile(fixtures::writeTroughMonitorFile(monitor));
    const QString text = printed();
    EXPECT_TRUE(text.contains("Isotherm"));
    EXPECT_FALSE(text.contains("Dipping"));
    EXPECT_FALSE(text.contains("Barrier Position versus Layer"));
    // Checked on the band itself, not only on its printed title.
    EXPECT_FALSE(report->isBandEnabled("QRCBDipGraph"));
}

TEST_P(Report, CalculatedValuesPrintOnlyWithCalcRows) {
    module->LoadExperimentFile(fixtures::writeControlProgramFile(isotherm()));
    // Before any calculated value is stored, the band does not print.
    EXPECT_FALSE(printed().contains("Calculated Values"));
    // As the expected rows show, slot 1 prints as Tr1 Critical Area and slot 22 as Tr2 Slope, each
    // with the number stored there.
    module->StoreCalcValue(1, 42.5);
    module->StoreCalcValue(22, -0.75);
    const QString text = printed();
    EXPECT_TRUE(text.contains("Calculated Values"));
    expectLines(text.mid(text.indexOf("Calculated Values")),
                {"Header Value", "Tr1 Critical Area [Å^2] 42.5", "Tr2 Slope [mN/m/Å^2] -0.75"});
}

INSTANTIATE_TEST_SUITE_P(EachArialStandIn, Report,
                         ::testing::ValuesIn(report::testing::arialStandIns()),
                         [](const ::testing::TestParamInfo<QString>& info) {
                             // Parameter names in gtest may hold only letters, digits and
                             // underscores, so the family's spaces are dropped.
                             return QString(info.param).remove(' ').toStdString();
                         });

} // namespace
