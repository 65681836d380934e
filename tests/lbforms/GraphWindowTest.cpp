/*
 * Exercises the isotherm and dipping graph windows and the axis-scale dialog through their public
 * calls and widgets, reading the chart back after each step. The fixtures build an experiment from
 * fixture::LBData, then a TFormIsoGraph for trough 0 or a TFormDipGraph. Each window sits in a
 * std::optional, so it is built only after the experiment exists. Rows are appended to a result
 * table and passed to AddPoint while still unposted, which fills the window's buffer and its
 * curves. GraphScaleTest reuses the isotherm fixture, injects its own TFormGraphScale and checks
 * its messages through a ScriptedPrompt.
 */
#include "lbcontrol/forms/TFormDipGraph.h"
#include "lbcontrol/forms/TFormGraphScale.h"
#include "lbcontrol/forms/TFormIsoGraph.h"
#include "platform/chart/Chart.h"
#include "platform/db/TableModel.h"
#include "platform/dbwidgets/DbGrid.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "tests/lbforms/LBFormsSupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace qdx;
using namespace qdx::lbforms;
using qdx::chart::Axis;
using qdx::chart::AxisScale;
using qdx::chart::ScaleControl;

namespace {

// Item indexes into the axis combo boxes. kIsoNone is the last of the 17 right-axis items on the
// isotherm graph, and kDipNone is the "None" item of the dipping graph.
constexpr int kTime = 0;
constexpr int kBarrierPos = 2;
constexpr int kAreaCm = 4;
constexpr int kMma = 6;
constexpr int kPressure = 8;
constexpr int kIsoNone = 16;
constexpr int kDipNone = 18;

class IsoGraphTest : public ::testing::Test, protected fixture::LBData {
protected:
    IsoGraphTest() {
        createExperiment();
        // Trough index 0 gives the caption "Trough1"; index 1 gives "Trough2".
        graph.emplace(*exp, 0);
        graph->show();
    }
    // A row of trough 1 at `time` s: `pressure` mN/m on the 39.24 mm plate, the barrier at
    // `barrier_mm`, then plotted and posted as the engine does.
    void record(double time, double pressure, double barrier_mm = 50) {
        db::Table& t = exp->TblTr0Res;
        t.append();
        t.setValue("Status", 1);
        t.setValue("Record_no", ++rows);
        t.setValue("Time", time);
        // Negative, scaled by the plate perimeter: 1.5 mN/m gives -1.5 × 39.24e-6 = -5.886e-5,
        // which the graph reads back as a pressure of 1.5.
        t.setValue("Balance0", -pressure * 39.24e-6);
        // The table keeps the barrier in thousandths of the given millimetres, so 40 mm is stored
        // as 0.04 and plotted back as 40.
        t.setValue("Barrier", barrier_mm / 1000);
        // The point is taken from the appended record before post(), so AddPoint must not depend
        // on the row being saved.
        graph->AddPoint(t.currentRecord());
        t.post();
    }
    void choose(QComboBox* box, int item) {
        box->setCurrentIndex(item);
        // setCurrentIndex alone does not emit activated, and the window reacts to activated as an
        // operator's choice.
        emit box->activated(item);
    }
    chart::Chart& plot() { return *graph->graph(); }

    std::optional<TFormIsoGraph> graph;
    int rows = 0;
};

} // namespace

TEST_F(IsoGraphTest, TheTroughsDifferOnlyInCaptionAndResultTable) {
    EXPECT_EQ(graph->windowTitle(), "Trough1 Isotherm Data");
    TFormIsoGraph second(*exp, 1);
    EXPECT_EQ(second.windowTitle(), "Trough2 Isotherm Data");
    // The right-axis box has one item more than the X box, its trailing "None" at kIsoNone.
    EXPECT_EQ(graph->xAxisBox()->count(), 16);
    EXPECT_EQ(graph->y2AxisBox()->count(), 17);
    EXPECT_EQ(graph->xAxisBox()->itemText(kMma), "Mma [Å²]");
    // -1 means no X item is chosen, so nothing can be plotted yet.
    EXPECT_EQ(graph->xAxisBox()->currentIndex(), -1);
    EXPECT_EQ(graph->y2AxisBox()->currentText(), "None");
    EXPECT_EQ(plot().axisLabel(Axis::Y2), "None");
    EXPECT_EQ(plot().curveCount(), 1);
    // A right click opens the chart's menu, which undoes a zoom.
    QWidget* area = nullptr;
    // The chart's plotting area is whichever child asks for a custom context menu; if several do,
    // the last one found is used.
    for (QWidget* child : plot().findChildren<QWidget*>()) {
        if (child->contextMenuPolicy() == Qt::CustomContextMenu)
            area = child;
    }
    ASSERT_NE(area, nullptr);
    emit area->customContextMenuRequested(QPoint(20, 20));
    EXPECT_TRUE(plot().menu()->isVisible());
    plot().menu()->close();
}

TEST_F(IsoGraphTest, TitlesNameTheItemsAndTheExperiment) {
    graph->SetAxes({.clear = true, .xItem = kMma, .yItem = kPressure});
    EXPECT_EQ(plot().title(), "Surface pressure versus Mean molecular area");
    EXPECT_EQ(plot().subtitle(), "Stearic");
    EXPECT_EQ(plot().axisLabel(Axis::X), "Mma [Å²]");
    EXPECT_EQ(plot().axisLabel(Axis::Y), "SP [mN/m]");
    EXPECT_EQ(plot().curveCount(), 1);

    // A right-axis item adds a second curve bound to Y2 and extends the title with "and".
    choose(graph->y2AxisBox(), kBarrierPos);
    EXPECT_EQ(plot().title(), "Surface pressure and Barrier position versus Mean molecular area");
    EXPECT_EQ(plot().axisLabel(Axis::Y2), "Brr_pos [mm]");
    ASSERT_EQ(plot().curveCount(), 2);
    EXPECT_EQ(plot().curveAxis(1), Axis::Y2);
    EXPECT_EQ(plot().curveName(0), "Surface pressure");
    EXPECT_EQ(plot().curveName(1), "Barrier position");

    // Choosing None on the right removes that curve and its part of the title.
    choose(graph->y2AxisBox(), kIsoNone);
    EXPECT_EQ(plot().title(), "Surface pressure versus Mean molecular area");
    EXPECT_EQ(plot().curveCount(), 1);
}

TEST_F(IsoGraphTest, PointsFollowTheRowsAndANullFieldIsAGap) {
    // Area at 50 mm is the 168 cm² in the comment below, and the barrier curve is curve 1.
    graph->SetAxes({.clear = true, .xItem = kAreaCm, .yItem = kPressure, .y2Item = kBarrierPos});
    record(0, 1.5, 50);
    record(1, 2.5, 40);
    ASSERT_EQ(plot().pointCount(0), 2);
    EXPECT_NEAR(plot().point(0, 0).x(), 168.0, 1e-9); // 24300 - 75 x 2 x 50 mm², in cm²
    EXPECT_NEAR(plot().point(0, 0).y(), 1.5, 1e-9);
    EXPECT_NEAR(plot().point(0, 1).y(), 2.5, 1e-9);
    EXPECT_NEAR(plot().point(1, 1).y(), 40.0, 1e-9);

    // No molecules were spread: the molecular area is null, plotted as a gap, kept as -99999.
    choose(graph->xAxisBox(), kMma);
    ASSERT_EQ(plot().pointCount(0), 2);
    EXPECT_TRUE(plot().isGap(0, 0));
    EXPECT_EQ(graph->buffer()[0].value[kMma], GraphWindow::kNullValue);
}

TEST_F(IsoGraphTest, WithoutAnXOrYItemNothingIsPlottedUntilBothAreChosen) {
    record(0, 1);
    record(1, 2);
    // clear = false keeps the two rows already buffered. With only a Y item, each sample is
    // buffered but none is plotted.
    graph->SetAxes({.clear = false, .yItem = kPressure});
    EXPECT_EQ(plot().axisLabel(Axis::Y), "SP [mN/m]");
    record(2, 3);
    EXPECT_EQ(plot().pointCount(0), 0);
    EXPECT_EQ(graph->buffer().size(), 3u);

    // Choosing the missing X item replots all three buffered rows, including those recorded before
    // the Y item existed.
    choose(graph->xAxisBox(), kTime);
    EXPECT_EQ(plot().axisLabel(Axis::X), "Time [s]");
    ASSERT_EQ(plot().pointCount(0), 3);
    // Every buffered row is plotted again, the first included.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(plot().isGap(0, i)) << i;
        EXPECT_DOUBLE_EQ(plot().point(0, i).x(), double(i)) << i;
        EXPECT_NEAR(plot().point(0, i).y(), i + 1.0, 1e-9) << i;
    }
}

TEST_F(IsoGraphTest, AfterMaxGraphPointsTheNextSampleClearsAndTheOneAfterIsPointZero) {
    graph->SetAxes({.clear = true, .xItem = kTime, .yItem = kPressure});
    db::Table& t = exp->TblTr0Res;
    // The device settings' buffer, not the default of 2000.
    exp->TblDev.edit();
    exp->TblDev.setValue("MaxGraphPoints", 300);
    exp->TblDev.post();
    // A single appended record is reused for every sample and is never posted; cancel() at the end
    // discards it.
    t.append();
    // -0.0003924 / 39.24e-6 = 10 mN/m on each sample.
    t.setValue("Balance0", -0.0003924);
    for (int sample = 1; sample <= 300; ++sample) {
        t.setValue("Time", double(sample));
        graph->AddPoint(t.currentRecord());
    }
    EXPECT_EQ(plot().pointCount(0), 300);
    EXPECT_EQ(graph->pointCount(), 300);

    // Sample 301 exceeds the 300-point limit: instead of being added, it empties the curve and the
    // window's data.
    t.setValue("Time", 301.0);
    graph->AddPoint(t.currentRecord());
    EXPECT_EQ(plot().pointCount(0), 0);
    EXPECT_FALSE(graph->hasData());

    // The sample after the clear starts the curve again as point 0, so no points are lost between
    // the two.
    t.setValue("Time", 302.0);
    graph->AddPoint(t.currentRecord());
    ASSERT_EQ(plot().pointCount(0), 1);
    EXPECT_DOUBLE_EQ(plot().point(0, 0).x(), 302.0);
    t.cancel();
}

TEST_F(IsoGraphTest, SetAxesKeepsTheOperatorsXAndYButTheRightAxisFollows) {
    // The operator chooses X and the right axis by hand before SetAxes runs.
    choose(graph->xAxisBox(), kTime);
    choose(graph->y2AxisBox(), kAreaCm);
    graph->SetAxes({.clear = true,
                    .xItem = kMma,
                    .xMin = 10,
                    .xMax = 30,
                    .yItem = kPressure,
                    .yMin = -1,
                    .yMax = 75,
                    .y2Item = kBarrierPos,
                    .y2Min = 0,
                    .y2Max = 0});
    // The operator's X item stays, and its 10 to 30 range is not applied: X remains automatic.
    EXPECT_EQ(graph->xAxisBox()->currentIndex(), kTime);
    EXPECT_EQ(plot().scale(Axis::X).control, ScaleControl::Auto);
    EXPECT_EQ(graph->yAxisBox()->currentIndex(), kPressure);
    // Y was not chosen by hand, so SetAxes sets both its item and its -1 to 75 range.
    EXPECT_EQ(plot().scale(Axis::Y), (AxisScale{ScaleControl::ManualMinMax, -1, 75}));
    // The right axis takes the SetAxes item over the operator's kAreaCm, and its range of 0 to 0
    // means automatic.
    EXPECT_EQ(graph->y2AxisBox()->currentIndex(), kBarrierPos);
    EXPECT_EQ(plot().scale(Axis::Y2).control, ScaleControl::Auto);
    EXPECT_EQ(plot().title(), "Surface pressure and Barrier position versus Time");
    // Only a range of 0 to 0 is automatic; the first item is an item too.
    graph->SetAxes({.clear = false, .y2Item = kTime, .y2Min = -5, .y2Max = 0});
    EXPECT_EQ(graph->y2AxisBox()->currentIndex(), kTime);
    EXPECT_EQ(plot().scale(Axis::Y2), (AxisScale{ScaleControl::ManualMinMax, -5, 0}));
}

// Until the first run scales it, each axis is automatic over its own range, which the scale
// dialog shows.
TEST_F(IsoGraphTest, ANewGraphStartsEachAxisAutomaticOverItsOwnRange) {
    // The starting ranges are 0 to 10 on X and Y2 and 0 to 20 on Y, all automatic.
    const std::pair<Axis, AxisScale> scales[] = {{Axis::X, {ScaleControl::Auto, 0, 10}},
                                                 {Axis::Y, {ScaleControl::Auto, 0, 20}},
                                                 {Axis::Y2, {ScaleControl::Auto, 0, 10}}};
    for (const auto& [axis, scale] : scales)
        EXPECT_EQ(plot().scale(axis), scale) << int(axis);
}

TEST_F(IsoGraphTest, ResetGraphForgetsItemsTitlesAndData) {
    graph->SetAxes({.clear = true, .xItem = kTime, .yItem = kPressure, .y2Item = kBarrierPos});
    record(0, 1);
    // ResetGraph clears the X and Y choices, the titles, the labels and the buffer. On the
    // isotherm graph it leaves the right-axis choice.
    graph->ResetGraph();
    EXPECT_EQ(graph->xAxisBox()->currentIndex(), -1);
    EXPECT_EQ(graph->yAxisBox()->currentIndex(), -1);
    EXPECT_EQ(graph->y2AxisBox()->currentIndex(), kBarrierPos); // only the dipping graph's goes
    EXPECT_EQ(plot().title(), "");
    EXPECT_EQ(plot().subtitle(), "");
    EXPECT_EQ(plot().axisLabel(Axis::X), "");
    EXPECT_EQ(plot().axisLabel(Axis::Y), "");
    EXPECT_TRUE(graph->buffer().empty());
    EXPECT_EQ(plot().pointCount(0), 0);
}

namespace {

class DipGraphTest : public ::testing::Test, protected fixture::LBData {
protected:
    DipGraphTest() {
        // A dipping experiment run with lbdata::kDippingProgram, so the dip result table is used.
        createExperiment("Dip", lbdata::kDippingProgram);
        graph.emplace(*exp);
    }
    std::optional<TFormDipGraph> graph;
};

} // namespace

TEST_F(DipGraphTest, AfterResetTheRightAxisIsNoneAndOnlyTheLeftCurveIsPlotted) {
    // Item 12 is titled "Surface pressure1", as the title check below shows.
    graph->SetAxes({.clear = true, .xItem = kTime, .yItem = 12, .y2Item = 8});
    graph->ResetGraph();
    // The box shows no selection, yet the window's own right item is kDipNone, so only one curve
    // exists.
    EXPECT_EQ(graph->y2AxisBox()->currentIndex(), -1);
    EXPECT_EQ(graph->rightItem(), kDipNone);
    EXPECT_EQ(graph->graph()->curveCount(), 1);

    db::Table& t = exp->TblDipRes;
    t.append();
    t.setValue("Time", 5.0);
    t.setValue("Balance0", -0.0003924);
    graph->AddPoint(
        t.currentRecord()); // no X or Y item yet: nothing plotted, nothing read at item -1
    EXPECT_EQ(graph->graph()->pointCount(0), 0);

    // With no y2Item given, the right box lands on kDipNone and no second curve is made.
    graph->SetAxes({.clear = true, .xItem = kTime, .yItem = 12});
    EXPECT_EQ(graph->y2AxisBox()->currentIndex(), kDipNone);
    EXPECT_EQ(graph->graph()->title(), "Surface pressure1 versus Time");
    graph->AddPoint(t.currentRecord());
    ASSERT_EQ(graph->graph()->pointCount(0), 1);
    // Balance0 of -0.0003924 on the 39.24 mm plate gives 10 mN/m.
    EXPECT_NEAR(graph->graph()->point(0, 0).y(), 10.0, 1e-9);
    EXPECT_EQ(graph->graph()->curveCount(), 1);
    // The unposted dip row is discarded.
    t.cancel();
}

TEST_F(DipGraphTest, TheStrokeGridShowsItsFourColumns) {
    EXPECT_EQ(graph->windowTitle(), "Dipping Data");
    EXPECT_EQ(graph->xAxisBox()->count(), 18);
    EXPECT_EQ(graph->y2AxisBox()->itemText(kDipNone), "None");
    // The grid's model is read directly, so the check covers column binding and formatting, not
    // drawing.
    db::TableModel* model = graph->layerGrid()->tableModel();
    ASSERT_EQ(model->columnCount(), 4);
    QStringList titles;
    for (int c = 0; c < 4; ++c)
        titles << model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_EQ(titles, (QStringList{"Layer", "Tr", "Dir", "TR"}));
    // The direction column shows the text field DirAsTxt rather than the stored boolean.
    EXPECT_EQ(model->fieldAt(2), "DirAsTxt");
    // A stroke's row: its layer counted from 1, its trough, direction and transfer ratio.
    db::Table& layers = exp->TblDipLay;
    // The layers table may not exist in a new experiment, so it is created before it is opened.
    if (!layers.exists())
        layers.createTable();
    layers.open();
    layers.append();
    layers.setValue("LayerNo", 4);
    layers.setValue("Trough", 2);
    layers.setValue("Direction", true);
    layers.setValue("TotalTR", 0.875);
    layers.post();
    ASSERT_EQ(model->rowCount(), 1);
    QStringList cells;
    for (int c = 0; c < 4; ++c)
        cells << model->data(model->index(0, c)).toString();
    // LayerNo 4 shows as 5, Direction true as "Up", and TotalTR unchanged.
    EXPECT_EQ(cells, (QStringList{"5", "2", "Up", "0.875"}));
}

namespace {

class GraphScaleTest : public IsoGraphTest {
protected:
    // dialog is a member of this class, so it is already constructed when the constructor body
    // hands its address to the window.
    GraphScaleTest() { graph->setScaleDialog(&dialog); }
    // Uses EXPECT rather than ASSERT, so a missing child is reported by name and nullptr is
    // returned.
    template <class T> T* child(const char* name) {
        T* found = dialog.findChild<T*>(name);
        EXPECT_TRUE(found) << name;
        return found;
    }
    QRadioButton* radio(const char* name) { return child<QRadioButton>(name); }
    QLineEdit* edit(const char* name) { return child<QLineEdit>(name); }

    TFormGraphScale dialog;
    // Records every prompt that the dialog raises, for the checks on prompt.shown().
    ScriptedPrompt prompt;
};

struct ScaleCase {
    bool manualMin;
    bool manualMax;
    // Used only to name the failing case in the output.
    ScaleControl control;
    AxisScale expected;
};

} // namespace

TEST_F(GraphScaleTest, TheRadioButtonsGiveTheControlAndOnlyManualEndsAreRead) {
    const ScaleCase cases[] = {
        {false, false, ScaleControl::Auto, {ScaleControl::Auto, 0, 20}},
        {true, false, ScaleControl::ManualMin, {ScaleControl::ManualMin, -1.5, 20}},
        {false, true, ScaleControl::ManualMax, {ScaleControl::ManualMax, 0, 1e3}},
        {true, true, ScaleControl::ManualMinMax, {ScaleControl::ManualMinMax, -1.5, 1e3}},
    };
    for (const ScaleCase& c : cases) {
        // Each case starts from Auto 0 to 20, so one case's result does not carry into the next.
        plot().setScale(Axis::Y, {ScaleControl::Auto, 0, 20});
        dialog.setTarget(plot(), Axis::Y);
        dialog.FormShow();
        EXPECT_EQ(edit("EMinScale")->text(), "0");
        EXPECT_EQ(edit("EMaxScale")->text(), "20");
        (c.manualMin ? radio("RBManualMin") : radio("RBAutoMin"))->setChecked(true);
        (c.manualMax ? radio("RBManualMax") : radio("RBAutoMax"))->setChecked(true);
        edit("EMinScale")->setText("-1.5");
        edit("EMaxScale")->setText("1e3");
        EXPECT_TRUE(dialog.BtOKClick());
        // Only a manual end takes the edited text: with ManualMin the max stays 20, and "1e3" is
        // read as 1000.
        EXPECT_EQ(plot().scale(Axis::Y), c.expected) << int(c.control);
    }
    // No valid entry may raise a message.
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(GraphScaleTest, ShowSelectsTheButtonsOfTheAxisControl) {
    plot().setScale(Axis::X, {ScaleControl::ManualMax, 2, 7.25});
    dialog.setTarget(plot(), Axis::X);
    dialog.FormShow();
    // ManualMax on the axis checks auto for the min and manual for the max, and the edit shows
    // 7.25 as is.
    EXPECT_TRUE(radio("RBAutoMin")->isChecked());
    EXPECT_TRUE(radio("RBManualMax")->isChecked());
    EXPECT_EQ(edit("EMaxScale")->text(), "7.25");
}

TEST_F(GraphScaleTest, ATextThatIsNoNumberKeepsTheDialogAndTheScale) {
    dialog.setTarget(plot(), Axis::Y);
    dialog.FormShow();
    radio("RBManualMin")->setChecked(true);
    radio("RBManualMax")->setChecked(true);
    // The min is checked first, so "abc" gives the minimum message even though the max is still
    // valid.
    edit("EMinScale")->setText("abc");
    EXPECT_FALSE(dialog.BtOKClick());
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].caption, "ERROR !");
    EXPECT_EQ(prompt.shown()[0].text, "Not a minimum value !");
    edit("EMinScale")->setText("1");
    // A comma is not accepted as a decimal point, so "1,5" fails as a maximum.
    edit("EMaxScale")->setText("1,5");
    EXPECT_FALSE(dialog.BtOKClick());
    EXPECT_EQ(prompt.shown().back().text, "Not a maximum value !");
    // Both failed OKs leave the axis automatic: nothing is applied until both ends parse.
    EXPECT_EQ(plot().scale(Axis::Y).control, ScaleControl::Auto);
}

// Each axis its own range: the button of one axis opens the dialog once, on that axis alone.
TEST_F(GraphScaleTest, AnAxisButtonOpensTheDialogOnItsAxis) {
    const std::tuple<const char*, Axis, double> axes[] = {
        {"BtXAxis", Axis::X, 1}, {"BtY1Axis", Axis::Y, 3}, {"BtY2Axis", Axis::Y2, 5}};
    for (const auto& [button, axis, min] : axes) {
        SCOPED_TRACE(button);
        // Each axis gets its own manual range, from X at 1 to 2 up to Y2 at 5 to 6, so the shown
        // min identifies the axis.
        for (const auto& [other, each, from] : axes)
            plot().setScale(each, {ScaleControl::ManualMinMax, from, from + 1});
        // Every showing is answered, so a button that opened the dialog twice still returns.
        QStringList shownMinima;
        QTimer answer;
        // The timer can fire only while the button click is still running. It answers each visible
        // showing with auto ends and OK, so a second showing would add a second entry.
        QObject::connect(&answer, &QTimer::timeout, &dialog, [&] {
            if (!dialog.isVisible())
                return;
            shownMinima << edit("EMinScale")->text();
            radio("RBAutoMin")->setChecked(true);
            radio("RBAutoMax")->setChecked(true);
            child<QPushButton>("BtOK")->click();
        });
        answer.start(10);
        graph->findChild<QPushButton*>(button)->click();
        answer.stop();
        // A single entry equal to the clicked axis's min shows the dialog opened once, on that
        // axis.
        EXPECT_EQ(shownMinima, QStringList{QString::number(min)});
        for (const auto& [other, each, from] : axes) {
            // Only the clicked axis turns automatic, keeping its old ends; the other two keep
            // their manual ranges.
            const ScaleControl control =
                each == axis ? ScaleControl::Auto : ScaleControl::ManualMinMax;
            EXPECT_EQ(plot().scale(each), (AxisScale{control, from, from + 1})) << other;
        }
    }
}
