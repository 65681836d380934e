/*
 * Tests of the graph window (TFormGraph) and the calculated-results window (TFormCalc) over one
 * experiment loaded into TDMExp. SetUp writes a control-program file with two isotherm rows, finds
 * it in the index and loads it. It then builds the graph, whose active page is read from the
 * member `page` at each call. Tests fill CurveBuffer and show it, pick two points by double clicks
 * in calculate mode, and run the linear fit. They then check the fit values, the chart's curves
 * and the LBCalc rows, both in memory (TblCalc) and in the file (calcOnDisk).
 */
#include "analysis/data/CalcTexts.h"
#include "analysis/data/ClipboardText.h"
#include "analysis/data/TDMExp.h"
#include "analysis/forms/TFormCalc.h"
#include "analysis/forms/TFormGraph.h"
#include "lbcontrol/data/TLBDataModule.h"
#include "platform/chart/Chart.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "tests/analysis/ExperimentFixtures.h"
#include "tests/analysis/FormChild.h"
#include "tests/lbdata/LBTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPrinter>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace qdx;
using namespace qdx::analysisdata;
using qdx::analysisforms::TFormCalc;
using qdx::analysisforms::TFormGraph;
using qdx::test::child;

namespace {

// A point holding this value for x or y is drawn as a gap and left out of the fits (see
// ANullPointInsideIsLeftOut).
constexpr double kNull = -99999;

class AnalysisWindows : public ::testing::Test {
protected:
    void SetUp() override {
        lbdata::testing::installCommonData();
        fixtures::ExperimentContent content;
        content.tr0Res = fixtures::isothermRows({0, 1}, {-0.0001, -0.0002}, {0.1, 0.11});
        file = fixtures::writeControlProgramFile(content);
        common.emplace();
        module.emplace(*common);
        ASSERT_TRUE(module->TblExpBrw.locate("FileName", file));
        module->LoadExperimentFile(file);
        graph.emplace(*module);
        // The lambda reads `page` each time it is called, so a test can switch pages after SetUp,
        // as at 795 and 817.
        graph->setActivePage([this] { return page; });
    }

    // One curve of 20 points: x = 10 + i, y on the line 50 - 2x, but for the points given.
    void showCurve(std::vector<std::pair<int, std::pair<double, double>>> changes = {}) {
        graph->CurveBuffer.clear();
        graph->CurveBuffer.resize(20);
        const int c = graph->CurveBuffer.addCurve("", chart::Axis::Y);
        for (int i = 0; i < 20; ++i)
            graph->CurveBuffer.setPoint(c, i, 10 + i, 50 - 2 * (10 + i) + (i % 3) * 0.5);
        for (const auto& [i, p] : changes)
            graph->CurveBuffer.setPoint(c, i, p.first, p.second);
        graph->showCurveBuffer();
        // Set after showing, since picks only count in calculate mode.
        graph->CalcMode = true;
    }

    // The true flag marks a double click; only those count as picks.
    void pick(int a, int b) {
        graph->PESGraph1DataPointClick(true, a, 0);
        graph->PESGraph1DataPointClick(true, b, 0);
    }

    // nullopt when no row has the header; otherwise the Value, which may be a null QVariant.
    std::optional<QVariant> calcValue(int headerId) {
        if (!module->TblCalc.locate("Header_ID", headerId))
            return std::nullopt;
        return module->TblCalc.value("Value");
    }

    // Reads the file itself rather than TblCalc, to check what was saved.
    std::vector<QVariantList> calcOnDisk() {
        return lbdata::testing::rawQuery(
            file, "SELECT Header_ID, Value, Exp_ID FROM LBCalc ORDER BY Header_ID");
    }

    ScriptedPrompt prompt;
    QString file;
    int page = kIsotherm1Page;
    std::optional<lbdata::TLBDataModule> common;
    std::optional<TDMExp> module;
    std::optional<TFormGraph> graph;
};

} // namespace

TEST_F(AnalysisWindows, PicksOutsideCalculateModeOnlySayHow) {
    showCurve();
    graph->CalcMode = false;
    graph->PESGraph1DataPointClick(true, 3, 0);
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].caption, "NOTE");
    EXPECT_EQ(prompt.shown()[0].text, "Graph not in calculate mode !");
    EXPECT_EQ(graph->PickCount, 0);
}

// The points (20,10), (21,8) and (22,6) fit y = 50 - 2x exactly. The critical area is where y = 0,
// -50 / -2 = 25. The LinReg curve at the buffer's first x, 10, has y = 50 - 20 = 30.
TEST_F(AnalysisWindows, TwoPicksTwoApartFitThreePointsInEitherOrder) {
    showCurve({{10, {20, 10}}, {11, {21, 8}}, {12, {22, 6}}});
    graph->PESGraph1DataPointClick(false, 10, 0); // a single click does not pick
    EXPECT_EQ(graph->PickCount, 0);
    pick(12, 10);
    EXPECT_TRUE(child<QPushButton>(*graph, "BtLinReg")->isEnabled());
    graph->BtLinRegClick();
    EXPECT_DOUBLE_EQ(graph->FitSlope, -2);
    EXPECT_DOUBLE_EQ(graph->FitIntercept, 50);
    ASSERT_EQ(graph->PESGraph1->curveCount(), 2);
    EXPECT_EQ(graph->PESGraph1->curveName(0), "Data");
    EXPECT_EQ(graph->PESGraph1->curveName(1), "LinReg");
    EXPECT_DOUBLE_EQ(graph->PESGraph1->point(1, 0).y(), 30);
    EXPECT_DOUBLE_EQ(calcValue(kTr1CriticalArea)->toDouble(), 25);
    EXPECT_DOUBLE_EQ(calcValue(kTr1Slope)->toDouble(), -2);
}

// Adjacent picks have no point between them, so no fit is drawn or stored. A third pick resets
// PickCount to 0, while the chart still shows two annotations.
TEST_F(AnalysisWindows, PicksNextToEachOtherFitNothingAndAThirdPickStartsAgain) {
    showCurve();
    pick(10, 11);
    graph->BtLinRegClick();
    EXPECT_EQ(graph->PESGraph1->curveCount(), 1);
    EXPECT_FALSE(calcValue(kTr1Slope));
    graph->PESGraph1DataPointClick(true, 4, 0);
    EXPECT_EQ(graph->PickCount, 0);
    EXPECT_EQ(graph->PESGraph1->annotationCount(), 2);
}

// On the Tr2 page the second fit, through (20,10), (21,9) and (22,8), has slope -1 and intercept
// 30, so its critical area is 30. It replaces the first fit's Tr2 rows and leaves the Tr1 rows
// stored beforehand, which makes 4 rows, each with the default experiment's id.
TEST_F(AnalysisWindows, ASecondTroughFitKeepsTheFirstsAndARepeatReplacesOnDisk) {
    module->StoreCalcValue(kTr1CriticalArea, 21.5);
    module->StoreCalcValue(kTr1Slope, -1.5);
    page = kIsotherm2Page;
    showCurve({{10, {20, 10}}, {11, {21, 8}}, {12, {22, 6}}});
    pick(10, 12);
    graph->BtLinRegClick();
    showCurve({{10, {20, 10}}, {11, {21, 9}}, {12, {22, 8}}});
    pick(10, 12);
    graph->BtLinRegClick();

    const auto rows = calcOnDisk();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0][0].toInt(), kTr1CriticalArea);
    EXPECT_DOUBLE_EQ(rows[0][1].toDouble(), 21.5);
    EXPECT_DOUBLE_EQ(rows[1][1].toDouble(), -1.5);
    EXPECT_EQ(rows[2][0].toInt(), kTr2CriticalArea);
    EXPECT_DOUBLE_EQ(rows[2][1].toDouble(), 30);
    EXPECT_EQ(rows[3][0].toInt(), kTr2Slope);
    EXPECT_DOUBLE_EQ(rows[3][1].toDouble(), -1);
    for (const QVariantList& row : rows)
        EXPECT_EQ(row[2].toLongLong(), fixtures::kExpId) << row[0].toInt();
}

// On the dipping page the fit line is drawn, but nothing reaches TblCalc.
TEST_F(AnalysisWindows, OnAnotherPageTheFitIsOnlyDrawn) {
    page = kDippingDataPage;
    showCurve();
    pick(2, 8);
    graph->BtLinRegClick();
    EXPECT_EQ(graph->PESGraph1->curveCount(), 2);
    EXPECT_EQ(module->TblCalc.recordCount(), 0);
}

// For y = 7 the slope is 0 and -intercept / slope has no value, so the critical-area row is stored
// with a null Value.
TEST_F(AnalysisWindows, AHorizontalLineStoresItsSlopeAndNoCriticalArea) {
    showCurve({{3, {13, 7}}, {4, {14, 7}}, {5, {15, 7}}});
    pick(3, 5);
    graph->BtLinRegClick();
    ASSERT_TRUE(calcValue(kTr1CriticalArea));
    EXPECT_TRUE(calcValue(kTr1CriticalArea)->isNull());
    EXPECT_DOUBLE_EQ(calcValue(kTr1Slope)->toDouble(), 0);
}

// With the null point skipped, the fit through (20,10) and (22,6) still gives slope -2 and
// critical area 25. The LinReg curve shows a gap at point 11.
TEST_F(AnalysisWindows, ANullPointInsideIsLeftOut) {
    showCurve({{10, {20, 10}}, {11, {kNull, kNull}}, {12, {22, 6}}});
    pick(10, 12);
    graph->BtLinRegClick();
    EXPECT_DOUBLE_EQ(graph->FitSlope, -2);
    EXPECT_DOUBLE_EQ(calcValue(kTr1CriticalArea)->toDouble(), 25);
    EXPECT_TRUE(graph->PESGraph1->isGap(1, 11));
}

TEST_F(AnalysisWindows, PointsOnOneXStoreNothingAndSaySo) {
    showCurve({{10, {20, 10}}, {11, {20, 8}}, {12, {20, 6}}});
    pick(10, 12);
    graph->BtLinRegClick();
    EXPECT_EQ(prompt.messages().back(), "Points have equal x: no fit");
    EXPECT_EQ(prompt.shown().back().caption, "NOTE");
    EXPECT_EQ(module->TblCalc.recordCount(), 0);
    EXPECT_EQ(graph->PESGraph1->curveCount(), 1);

    // Point 11 is null and point 12 has a null x, which leaves one valid point: no line and no
    // rows.
    showCurve({{10, {20, 10}}, {11, {kNull, kNull}}, {12, {kNull, 6}}});
    pick(10, 12);
    graph->BtLinRegClick(); // one valid point: no line
    EXPECT_EQ(module->TblCalc.recordCount(), 0);
}

// Print asks once for a printer over the graph window and prints the graph there.
TEST_F(AnalysisWindows, PrintPrintsTheGraphOnThePrinterChosen) {
    showCurve();
    const QString path = QString::fromStdString((test::scratchDir() / "graph.pdf").string());
    std::vector<QWidget*> asked;
    // The chooser is replaced so that printing goes to a PDF in scratch instead of a dialog, and
    // it is reset right after the click.
    chart::setPrinterChooser([&](QPrinter& printer, QWidget* parent) {
        asked.push_back(parent);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        return true;
    });
    child<QPushButton>(*graph, "BtPrint")->click();
    chart::setPrinterChooser({});
    EXPECT_EQ(asked, std::vector<QWidget*>{&*graph});
    EXPECT_GT(QFileInfo(path).size(), 0);
}

// Zero origin sets the linear X axis to start at 0 but leaves the log Y axis on automatic, since 0
// has no log; its lower bound stays above 0.
TEST_F(AnalysisWindows, ZeroOriginFixesLinearAxesAndLeavesLogOnesAutomatic) {
    showCurve();
    graph->PESGraph1->setAxisType(chart::Axis::Y, chart::AxisType::Log);
    child<QPushButton>(*graph, "BtSwapGraph")->click();
    EXPECT_EQ(child<QPushButton>(*graph, "BtSwapGraph")->text(), "AutoScale");
    EXPECT_DOUBLE_EQ(graph->PESGraph1->range(chart::Axis::X).lower, 0);
    EXPECT_GT(graph->PESGraph1->range(chart::Axis::Y).lower, 0);
    graph->BtSwapGraphClick();
    EXPECT_EQ(child<QPushButton>(*graph, "BtSwapGraph")->text(), "ZeroOrigin");
    EXPECT_GT(graph->PESGraph1->range(chart::Axis::X).lower, 0);

    // Clear ends it: the chart's menu agrees with the button.
    graph->BtSwapGraphClick();
    child<QPushButton>(*graph, "BtClear")->click();
    EXPECT_EQ(child<QPushButton>(*graph, "BtSwapGraph")->text(), "ZeroOrigin");
    EXPECT_FALSE(graph->PESGraph1->action(chart::ChartAction::ZeroOrigin)->isChecked());
}

// A dragged rectangle zooms: Undo Zoom comes on and zero origin goes off until the zoom is undone.
TEST_F(AnalysisWindows, AZoomOffersItsUndoAndWithholdsZeroOriginUntilUndone) {
    showCurve();
    // Sized, shown and redrawn, so toPixel maps data coordinates onto a laid-out canvas.
    graph->resize(800, 600);
    graph->show();
    chart::Chart& chart = *graph->PESGraph1;
    chart.redrawNow();
    auto* undo = child<QPushButton>(*graph, "BtUndoZoom");
    auto* zeroOrigin = child<QPushButton>(*graph, "BtSwapGraph");
    EXPECT_FALSE(undo->isEnabled());
    const auto mouse = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QWidget* canvas = chart.canvas();
        // Moves carry no button of their own; the held left button goes in `buttons`, as in a real
        // drag.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, canvas->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(canvas, &event);
    };
    const QPointF from = chart.toPixel(12, 20);
    const QPointF to = chart.toPixel(20, 5);
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    mouse(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    mouse(QEvent::MouseMove, to, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    ASSERT_TRUE(chart.isZoomed());
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_FALSE(zeroOrigin->isEnabled());
    undo->click();
    EXPECT_FALSE(chart.isZoomed());
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_TRUE(zeroOrigin->isEnabled());
}

// Closing in calculate mode empties the one curve, removes the pick annotations, disables LinReg
// and emits graphCleared.
TEST_F(AnalysisWindows, ClosingInCalculateModeClearsTheGraph) {
    bool cleared = false;
    QObject::connect(&*graph, &TFormGraph::graphCleared, [&] { cleared = true; });
    showCurve();
    pick(1, 5);
    graph->show();
    child<QPushButton>(*graph, "BtClose")->click();
    EXPECT_FALSE(graph->isVisible());
    EXPECT_TRUE(cleared);
    EXPECT_EQ(graph->PESGraph1->curveCount(), 1);
    EXPECT_EQ(graph->PESGraph1->pointCount(0), 0);
    EXPECT_EQ(graph->PESGraph1->annotationCount(), 0);
    EXPECT_FALSE(child<QPushButton>(*graph, "BtLinReg")->isEnabled());
}

// With no results both delete items are off, and Delete All shows no box. After a fit the two rows
// are deleted one by one, and the second deletion also drops the LBCalc table from the file.
TEST_F(AnalysisWindows, TheCalcWindowDeletesResultsAndTheFileLosesLBCalcWithTheLast) {
    TFormCalc calc(*module);
    EXPECT_FALSE(calc.PMDelCalcRes->isEnabled());
    EXPECT_FALSE(calc.PMDelAllCalcRes->isEnabled());
    calc.PMDelAllCalcResClick();
    EXPECT_TRUE(prompt.shown().empty());

    showCurve();
    pick(2, 8);
    graph->BtLinRegClick();
    EXPECT_TRUE(calc.PMDelCalcRes->isEnabled());
    // The grid shows each result under its header, to three decimals.
    const QAbstractItemModel* grid = child<QTableView>(calc, "DBGCalc")->model();
    std::vector<QStringList> shown(1);
    for (int c = 0; c < grid->columnCount(); ++c)
        shown[0] << grid->headerData(c, Qt::Horizontal).toString();
    for (int r = 0; r < grid->rowCount(); ++r) {
        shown.emplace_back();
        for (int c = 0; c < grid->columnCount(); ++c)
            shown.back() << grid->index(r, c).data().toString();
    }
    EXPECT_EQ(shown, (std::vector<QStringList>{
                         {"Title", "Value"},
                         {"Tr1 Critical Area [Å^2]",
                          QString::number(-graph->FitIntercept / graph->FitSlope, 'f', 3)},
                         {"Tr1 Slope [mN/m/Å^2]", QString::number(graph->FitSlope, 'f', 3)}}));
    prompt.answer(PromptButton::Yes);
    calc.PMDelCalcResClick();
    EXPECT_EQ(calcOnDisk().size(), 1u);
    prompt.answer(PromptButton::Yes);
    calc.PMDelCalcResClick();
    EXPECT_FALSE(calc.PMDelCalcRes->isEnabled());
    ASSERT_EQ(prompt.shown().size(), 2u);
    for (const ScriptedPrompt::Shown& box : prompt.shown()) {
        EXPECT_EQ(box.caption, "CONFIRM");
        EXPECT_EQ(box.text, "Delete current calculated result ?");
        EXPECT_EQ(box.buttons, PromptButton::Yes | PromptButton::No);
    }
    const auto tables =
        lbdata::testing::rawQuery(file, "SELECT count(*) FROM sqlite_master WHERE name = 'LBCalc'");
    EXPECT_EQ(tables[0][0].toInt(), 0);
}

// The TEMP trigger lives only on the in-memory connection, so the deletion fails there. The file
// still gets the unsaved Name, which shows the experiment was saved despite the error.
TEST_F(AnalysisWindows, AFailedDeleteOfAResultIsShownAndTheExperimentStillSaved) {
    module->StoreCalcValue(kTr1CriticalArea, 45.5);
    TFormCalc calc(*module);
    // The in-memory copy refuses the deletion as a damaged database would.
    QSqlQuery refuse(module->dbMemory.connection());
    ASSERT_TRUE(refuse.exec("CREATE TEMP TRIGGER KeepResults BEFORE DELETE ON " +
                            module->TblCalc.tableName() +
                            " BEGIN SELECT RAISE(ABORT, 'result is kept'); END"))
        << refuse.lastError().text().toStdString();
    // A change made in memory since the last save: it reaches the file only by a save.
    module->TblExp.edit();
    module->TblExp.setValue("Name", "Unsaved");
    module->TblExp.post();
    prompt.answer(PromptButton::Yes);
    calc.PMDelCalcResClick();
    ASSERT_EQ(prompt.shown().size(), 2u);
    EXPECT_EQ(prompt.shown()[0].text, "Delete current calculated result ?");
    EXPECT_EQ(prompt.shown()[1].caption, "DATABASE INTEGERITY");
    EXPECT_TRUE(prompt.shown()[1].text.contains("result is kept"))
        << prompt.shown()[1].text.toStdString();
    EXPECT_EQ(module->TblCalc.recordCount(), 1);
    EXPECT_TRUE(calc.PMDelCalcRes->isEnabled());
    EXPECT_EQ(calcOnDisk().size(), 1u);
    EXPECT_EQ(lbdata::testing::rawQuery(file, "SELECT Name FROM LBExp")[0][0].toString(),
              "Unsaved");
    // Dropped so the trigger does not outlast this test's connection.
    EXPECT_TRUE(refuse.exec("DROP TRIGGER KeepResults"));
}

// No keeps both results; Yes then removes both.
TEST_F(AnalysisWindows, DeleteAllAsksFirst) {
    module->StoreCalcValue(kTr1CriticalArea, 21.5);
    module->StoreCalcValue(kTr1Slope, -1.5);
    TFormCalc calc(*module);
    prompt.answer(PromptButton::No);
    calc.PMDelAllCalcResClick();
    EXPECT_EQ(module->TblCalc.recordCount(), 2);
    EXPECT_EQ(prompt.messages().back(), "Delete all calculated results ?");
    prompt.answer(PromptButton::Yes);
    calc.PMDelAllCalcResClick();
    EXPECT_EQ(module->TblCalc.recordCount(), 0);
}

// The chart takes the Y curves in the order they were added, then the Y2 curves. resize(3) adds a
// null third point to every curve, so A/SP has gaps at 0 and 2 around its point (5,6). The buffer
// holds at most 40 curves, and addCurve returns -1 for any beyond that.
TEST_F(AnalysisWindows, TheBufferGoesToTheChartYCurvesFirstAndRefusesThe41st) {
    graph->CurveBuffer.resize(2);
    const int y1 = graph->CurveBuffer.addCurve("A/SP", chart::Axis::Y);
    const int y2 = graph->CurveBuffer.addCurve("A/Mass", chart::Axis::Y2);
    graph->CurveBuffer.addCurve("B/SP", chart::Axis::Y);
    graph->CurveBuffer.setPoint(y1, 1, 5, 6);
    graph->CurveBuffer.setPoint(y2, 0, 1, 2);
    graph->CurveBuffer.resize(3); // a longer table: null points for every curve
    graph->showCurveBuffer();
    ASSERT_EQ(graph->PESGraph1->curveCount(), 3);
    EXPECT_EQ(graph->PESGraph1->curveName(0), "A/SP");
    EXPECT_EQ(graph->PESGraph1->curveName(1), "B/SP");
    EXPECT_EQ(graph->PESGraph1->curveName(2), "A/Mass");
    EXPECT_EQ(graph->PESGraph1->curveAxis(2), chart::Axis::Y2);
    EXPECT_EQ(graph->PESGraph1->pointCount(0), 3);
    EXPECT_TRUE(graph->PESGraph1->isGap(0, 0));
    EXPECT_DOUBLE_EQ(graph->PESGraph1->point(0, 1).y(), 6);
    EXPECT_TRUE(graph->PESGraph1->isGap(0, 2));

    while (graph->CurveBuffer.curveCount() < 40)
        ASSERT_GE(graph->CurveBuffer.addCurve("more", chart::Axis::Y), 0);
    EXPECT_EQ(graph->CurveBuffer.addCurve("41st", chart::Axis::Y), -1);
    EXPECT_EQ(graph->CurveBuffer.curveCount(), 40);
}
