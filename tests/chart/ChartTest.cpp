/*
 * Exercises the chart widget through one shown 600 × 400 px instance per test: how it stores
 * points and gaps, draws lines and marks, tracks curves, titles and annotations, scales axes,
 * picks and zooms with the mouse, queues redraws, and writes PDF or printed output. The fixture
 * gives curves a pure red 2 px style so their pixels can be told from the grid in a grabbed image.
 * drawn() forces a replot before the image is grabbed. Mouse helpers send synthetic events
 * straight to the canvas. Positions come from the chart's own toPixel and pixelOf mappings, and
 * PDF content is checked by extracting its text with the external pdftotext tool.
 */
#include "platform/chart/Chart.h"
#include "tests/support/TestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QProcess>

#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <tuple>
#include <vector>

using namespace qdx::chart;

namespace {

// A quiet NaN, a third way of marking a gap besides kNullValue, in either coordinate.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using Pick = std::tuple<int, int, bool>; // curve, point, double click

// Extracts a PDF's text by running pdftotext with UTF-8 output sent to standard output ("-"), so
// non-ASCII labels can be compared as QString. If the tool cannot start or runs past 30 s, the
// result is empty and the callers' contains() checks fail instead of hanging.
QString pdfText(const QString& path) {
    QProcess pdftotext;
    pdftotext.start("pdftotext", {"-enc", "UTF-8", path, "-"});
    if (!pdftotext.waitForFinished(30000))
        return {};
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

// Every test gets a new chart, fixed at 600 × 400 px and shown, and an empty pick list.
class ChartTest : public ::testing::Test {
protected:
    ChartTest() {
        chart.resize(600, 400);
        chart.show();
    }

    // One red line curve 2 px wide (marks optional), so its pixels tell from the grid.
    int redCurve(Plotting plotting = Plotting::Line, Axis axis = Axis::Y) {
        const int curve = chart.addCurve({}, axis);
        // The style is the plotting mode, Disc marks of size 10, line width 2 and pure red. The
        // plotting test's 4 px offset relies on the 10 px mark, and red() relies on the pure
        // colour.
        chart.setCurveStyle(curve, {plotting, PointMark::Disc, 10, 2, QColor(Qt::red)});
        return curve;
    }

    // Forces a synchronous replot before grabbing, because appended points otherwise only queue a
    // redraw (see AppendingQueuesOneRedrawInsteadOfDrawing). Tests also call it, ignoring the
    // image, before reading pixel positions or clicking.
    QImage drawn() {
        chart.redrawNow();
        return chart.grab().toImage();
    }

    // Red within a pixel of `at`.
    static bool red(const QImage& image, QPointF at) {
        // Scans the 3 × 3 block around the rounded point, so anti-aliasing and rounding do not
        // miss a 2 px line: at (10.4, 20.6) it tests x 9–11 and y 20–22. Strong red with weak
        // green and blue is required, so grey, black and white pixels never match.
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 1; ++dy) {
                const QColor c =
                    image.pixelColor(int(std::lround(at.x())) + dx, int(std::lround(at.y())) + dy);
                if (c.red() > 180 && c.green() < 90 && c.blue() < 90)
                    return true;
            }
        }
        return false;
    }

    // Maps data coordinates through the chart's own toPixel, so the check follows whatever ranges
    // the axes hold at that moment.
    bool redAt(const QImage& image, double x, double y) { return red(image, chart.toPixel(x, y)); }

    // `at` is in canvas coordinates. The button that changed is Left except for moves, while
    // `buttons` is the state after the event, which is why releases pass NoButton. sendEvent is
    // synchronous, so the effects are visible on return.
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButtons buttons = Qt::LeftButton) {
        QWidget* canvas = chart.canvas();
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, canvas->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(canvas, &event);
    }
    void click(QPointF at) {
        mouse(QEvent::MouseButtonPress, at);
        mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
    }
    // Follows the order of a real double click: press, release, double-click, release. The first
    // pair also counts as a single click, so one double click yields a plain pick and then a
    // doubled one.
    void doubleClick(QPointF at) {
        click(at);
        mouse(QEvent::MouseButtonDblClick, at);
        mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
    }
    // A halfway move and a move to the end, with the button held, come between press and release,
    // so the chart sees a drag in progress.
    void drag(QPointF from, QPointF to) {
        mouse(QEvent::MouseButtonPress, from);
        mouse(QEvent::MouseMove, (from + to) / 2);
        mouse(QEvent::MouseMove, to);
        mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }

    // Eleven points (0,0), (10,10) … (100,100) on the diagonal, so both axes span about 0–100.
    void squareOf100(int curve) {
        for (int i = 0; i <= 100; i += 10)
            chart.appendPoint(curve, i, i);
    }

    // Every pointClicked emission is appended to picks as (curve, point, double click).
    void recordPicks() {
        QObject::connect(&chart, &Chart::pointClicked, [this](int curve, int point, bool twice) {
            picks.emplace_back(curve, point, twice);
        });
    }

    Chart chart;
    std::vector<Pick> picks;
};

// --- data

struct GapCase {
    const char* what;
    double x;
    double y;
};

class ChartGapTest : public ChartTest, public ::testing::WithParamInterface<GapCase> {};

// Five points on y = x with point 2 a gap. The line is red at (0.5, 0.5) between points 0 and 1
// and at (3.5, 3.5) between points 3 and 4, but not at (2, 2), where an unbroken line would pass.
// The gap is stored, not dropped, so the count stays 5.
TEST_P(ChartGapTest, NullValueInEitherCoordinateBreaksTheLine) {
    const int curve = redCurve();
    chart.appendPoint(curve, 0, 0);
    chart.appendPoint(curve, 1, 1);
    chart.appendPoint(curve, GetParam().x, GetParam().y);
    chart.appendPoint(curve, 3, 3);
    chart.appendPoint(curve, 4, 4);

    EXPECT_EQ(chart.pointCount(curve), 5);
    EXPECT_TRUE(chart.isGap(curve, 2));
    EXPECT_FALSE(chart.isGap(curve, 1));
    const QImage image = drawn();
    EXPECT_TRUE(redAt(image, 0.5, 0.5));
    EXPECT_FALSE(redAt(image, 2, 2)) << "the line crosses the gap";
    EXPECT_TRUE(redAt(image, 3.5, 3.5));
}

// Each case's `what` becomes the suffix of its test name.
INSTANTIATE_TEST_SUITE_P(Nulls, ChartGapTest,
                         ::testing::Values(GapCase{"NullY", 2, kNullValue},
                                           GapCase{"NullX", kNullValue, 2},
                                           GapCase{"NaN", kNaN, 2}),
                         [](const auto& info) { return std::string(info.param.what); });

// With (0,0), (2,2), (1,0) in record order, the segments pass through (1,1) and (1.5,1). Sorting
// by x would instead join (0,0) to (1,0) and colour (0.5,0).
TEST_F(ChartTest, PointsStayInRecordOrderWhenXGoesBack) {
    const int curve = redCurve();
    chart.appendPoint(curve, 0, 0);
    chart.appendPoint(curve, 2, 2);
    chart.appendPoint(curve, 1, 0);

    EXPECT_EQ(chart.point(curve, 1), QPointF(2, 2));
    const QImage image = drawn();
    EXPECT_TRUE(redAt(image, 1, 1)) << "first to second point";
    EXPECT_TRUE(redAt(image, 1.5, 1)) << "second to third point";
    EXPECT_FALSE(redAt(image, 0.5, 0)) << "drawn as if sorted by x";
}

struct PlottingCase {
    Plotting plotting;
    bool line;
    bool marks;
};

class ChartPlottingTest : public ChartTest, public ::testing::WithParamInterface<PlottingCase> {};

TEST_P(ChartPlottingTest, DrawsLinesAndMarksAsTheStyleSays) {
    // The points (0,0), (10,10), (20,0) form a peak; (5,5) lies on the first segment, so it is red
    // only when a line is drawn.
    const int curve = redCurve(GetParam().plotting);
    chart.appendPoint(curve, 0, 0);
    chart.appendPoint(curve, 10, 10);
    chart.appendPoint(curve, 20, 0);
    const QImage image = drawn();
    // 4 px beside the middle point is inside its 10 px mark and off the line.
    const QPointF beside = chart.pixelOf(curve, 1) + QPointF(4, 0);
    EXPECT_EQ(redAt(image, 5, 5), GetParam().line);
    EXPECT_EQ(red(image, beside), GetParam().marks);
}

INSTANTIATE_TEST_SUITE_P(Styles, ChartPlottingTest,
                         ::testing::Values(PlottingCase{Plotting::PointsPlusLine, true, true},
                                           PlottingCase{Plotting::Line, true, false},
                                           PlottingCase{Plotting::Points, false, true}));

// Odd indices go to Y2, so curve 39 is on Y2. A set of 40 distinct shown colours means no two
// curves share one. Removing curve 0 shifts every later index down by one.
TEST_F(ChartTest, FortyCurvesEachHaveTheirOwnColourNameAndAxis) {
    std::set<QRgb> colours;
    for (int i = 0; i < 40; ++i) {
        const int curve =
            chart.addCurve(QString("Exp%1/Surface pressure").arg(i), i % 2 ? Axis::Y2 : Axis::Y);
        chart.setPoints(curve, {0, 1}, {double(i), double(i + 1)});
        colours.insert(chart.curveColourShown(curve).rgb());
    }
    EXPECT_EQ(chart.curveCount(), 40);
    EXPECT_EQ(colours.size(), 40u);
    EXPECT_EQ(chart.curveName(39), "Exp39/Surface pressure");
    EXPECT_EQ(chart.curveAxis(39), Axis::Y2);
    EXPECT_EQ(chart.pointCount(39), 2);

    chart.removeCurve(0);
    EXPECT_EQ(chart.curveName(0), "Exp1/Surface pressure");
    chart.removeAllCurves();
    EXPECT_EQ(chart.curveCount(), 0);
}

// Annotations are set by index, out of order; index 2 lies past the two that were set and reads
// back as nullopt.
TEST_F(ChartTest, TitlesLabelsAndAnnotationsReadBack) {
    chart.setTitle("Surface pressure versus Mean molecular area");
    chart.setSubtitle("Stearic acid");
    chart.setAxisLabel(Axis::X, "Mma [Å²]");
    chart.setAxisLabel(Axis::Y, "SP [mN/m]");
    chart.setAxisLabel(Axis::Y2, "None");
    chart.setAnnotation(1, 20, 30);
    chart.setAnnotation(0, 10, 15);

    EXPECT_EQ(chart.title(), "Surface pressure versus Mean molecular area");
    EXPECT_EQ(chart.subtitle(), "Stearic acid");
    EXPECT_EQ(chart.axisLabel(Axis::X), "Mma [Å²]");
    EXPECT_EQ(chart.axisLabel(Axis::Y2), "None");
    EXPECT_EQ(chart.annotationCount(), 2);
    EXPECT_EQ(chart.annotation(1), QPointF(20, 30));
    EXPECT_EQ(chart.annotation(2), std::nullopt);
    chart.clearAnnotations();
    EXPECT_EQ(chart.annotationCount(), 0);

    chart.setTitle("");
    chart.setSubtitle("");
    drawn(); // an untitled chart lays out without its title rows
    EXPECT_EQ(chart.title(), "");
}

// --- scales

TEST_F(ChartTest, ManualScaleHoldsAfterEveryRescaleWhileAutomaticAxesFollow) {
    // Y is fixed at 0–50 while the points climb to 200. After each redraw Y keeps its range, and
    // X, still automatic, widens to cover the newest x.
    const int curve = redCurve();
    chart.setScale(Axis::Y, {ScaleControl::ManualMinMax, 0, 50});
    for (int i = 0; i <= 200; i += 20) {
        chart.appendPoint(curve, i, i);
        drawn();
        EXPECT_EQ(chart.range(Axis::Y), (Range{0, 50}));
        EXPECT_GE(chart.range(Axis::X).upper, i);
    }
    // The manual limits sit on the plot area's edges within a pixel: y = 50 at the top and y = 0
    // at the bottom.
    const QRect area = chart.plotArea();
    EXPECT_NEAR(chart.toPixel(0, 50).y(), area.top(), 1);
    EXPECT_NEAR(chart.toPixel(0, 0).y(), area.bottom(), 1);
    EXPECT_EQ(chart.scale(Axis::Y), (AxisScale{ScaleControl::ManualMinMax, 0, 50}));

    // Switching back to Auto rescales to the data at once, yet scale() keeps the stored manual
    // bounds.
    chart.setScale(Axis::Y, {ScaleControl::Auto, 0, 50});
    EXPECT_GE(chart.range(Axis::Y).upper, 200);
    EXPECT_EQ(chart.scale(Axis::Y).max, 50) << "an automatic axis keeps its last manual range";
}

TEST_F(ChartTest, LogAxisLeavesOutPointsNotAboveZero) {
    // On a log Y axis, y = 0 and y = −5 cannot be shown. A lower bound above 5 and an upper bound
    // under 2000 show that the axis spans only the points 10–1000. axisTypeChanged fires exactly
    // once for one trigger.
    const int curve = redCurve();
    chart.setPoints(curve, {1, 2, 3, 4, 5}, {10, 0, -5, 100, 1000});
    std::vector<std::pair<Axis, AxisType>> changes;
    QObject::connect(&chart, &Chart::axisTypeChanged,
                     [&](Axis axis, AxisType type) { changes.emplace_back(axis, type); });
    chart.action(ChartAction::LogY)->trigger();

    EXPECT_EQ(chart.axisType(Axis::Y), AxisType::Log);
    EXPECT_EQ(changes, (std::vector<std::pair<Axis, AxisType>>{{Axis::Y, AxisType::Log}}));
    const Range y = chart.range(Axis::Y);
    EXPECT_GT(y.lower, 5);
    EXPECT_LT(y.upper, 2000);
    const QImage image = drawn();
    EXPECT_TRUE(red(image, (chart.pixelOf(curve, 0) + chart.pixelOf(curve, 3)) / 2))
        << "the line joins the neighbours of the left-out points";

    // Triggering the same action again returns the axis to linear, and the range again covers −5.
    chart.action(ChartAction::LogY)->trigger();
    EXPECT_EQ(chart.axisType(Axis::Y), AxisType::Linear);
    EXPECT_LT(chart.range(Axis::Y).lower, -5);
}

TEST_F(ChartTest, ZeroOriginFixesLinearMinimaAndLeavesALogAxisAutomatic) {
    // The data spans x 10–20 and y 5–6. With zero origin on, the linear X gets a manual minimum of
    // 0, while the log Y stays automatic. X's type, and its LogX action, are locked while zero
    // origin holds.
    const int curve = redCurve();
    chart.setPoints(curve, {10, 20}, {5, 6});
    chart.setAxisType(Axis::Y, AxisType::Log);
    chart.setZeroOrigin(true);

    EXPECT_EQ(chart.scale(Axis::X).control, ScaleControl::ManualMin);
    EXPECT_EQ(chart.range(Axis::X).lower, 0);
    EXPECT_EQ(chart.scale(Axis::Y).control, ScaleControl::Auto);
    EXPECT_FALSE(chart.canChangeAxisType(Axis::X));
    EXPECT_FALSE(chart.action(ChartAction::LogX)->isEnabled());
    EXPECT_TRUE(chart.canChangeAxisType(Axis::Y));
    EXPECT_TRUE(chart.action(ChartAction::ZeroOrigin)->isChecked());

    // Turning zero origin off restores automatic X, whose lower bound returns near the data's 10.
    chart.setZeroOrigin(false);
    EXPECT_EQ(chart.scale(Axis::X).control, ScaleControl::Auto);
    EXPECT_GT(chart.range(Axis::X).lower, 9);
    EXPECT_TRUE(chart.action(ChartAction::LogX)->isEnabled());
}

// --- mouse

TEST_F(ChartTest, ClicksAndDoubleClicksNameTheNearestCurveAndPoint) {
    // Two curves, the second on Y2. A click 3 px right of and 2 px above second's point 3 still
    // picks it. The double click on first's point 2 gives a plain pick and then a doubled one. The
    // click 40 px below the centre adds no pick, so exactly three picks are expected.
    const int first = redCurve(Plotting::PointsPlusLine);
    const int second = redCurve(Plotting::PointsPlusLine, Axis::Y2);
    chart.setPoints(first, {0, 1, 2, 3, 4}, {0, 1, 4, 9, 16});
    chart.setPoints(second, {0, 1, 2, 3, 4}, {100, 90, 70, 40, 0});
    drawn();
    recordPicks();

    click(chart.pixelOf(second, 3) + QPointF(3, -2));
    doubleClick(chart.pixelOf(first, 2));
    click(QPointF(chart.plotArea().center()) + QPointF(0, 40)); // far from every point

    EXPECT_EQ(picks, (std::vector<Pick>{{second, 3, false}, {first, 2, false}, {first, 2, true}}));
}

TEST_F(ChartTest, AClickOnAThinnedCurveNamesTheRecordIndex) {
    const int curve = redCurve();
    // 200,000 records sweep x over 0–999 two hundred times, so each x holds 200 records, and only
    // record 123,456 (x = 456) stands up at y = 50. The click must report that record's own index,
    // not its position among the thinned points drawn.
    std::vector<double> x(200'000), y(200'000);
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = double(i % 1000); // two hundred passes to and fro over the same x
        y[i] = i == 123'456 ? 50 : 0;
    }
    chart.setPoints(curve, x, y);
    drawn();
    recordPicks();
    click(chart.pixelOf(curve, 123'456));
    EXPECT_EQ(picks, (std::vector<Pick>{{curve, 123'456, false}}));
}

TEST_F(ChartTest, DraggedRectangleZoomsAndUndoStepsBack) {
    const int curve = redCurve();
    squareOf100(curve);
    drawn();
    int zooms = 0;
    std::vector<bool> zoomStates;
    QObject::connect(&chart, &Chart::zoomed, [&] { ++zooms; });
    QObject::connect(&chart, &Chart::zoomChanged, [&](bool on) { zoomStates.push_back(on); });

    // Dragging from data (20, 80) to (60, 40) zooms to x 20–60 and y 40–80. `pixel` is the data
    // width of one pixel over a 100-wide span, so the x bounds are allowed two pixels of rounding.
    drag(chart.toPixel(20, 80), chart.toPixel(60, 40));
    ASSERT_EQ(zooms, 1);
    const double pixel = 100.0 / chart.plotArea().width();
    EXPECT_NEAR(chart.range(Axis::X).lower, 20, 2 * pixel);
    EXPECT_NEAR(chart.range(Axis::X).upper, 60, 2 * pixel);
    EXPECT_NEAR(chart.range(Axis::Y).lower, 40, 0.5);
    EXPECT_TRUE(chart.action(ChartAction::UndoZoom)->isEnabled());
    drawn();

    // A second drag nests inside the first. Appending (500, 500) does not widen the zoomed X,
    // whose upper bound stays at 40.
    drag(chart.toPixel(30, 70), chart.toPixel(40, 60));
    EXPECT_EQ(chart.zoomDepth(), 2);
    chart.appendPoint(curve, 500, 500); // a zoom holds against new data
    EXPECT_NEAR(chart.range(Axis::X).upper, 40, 0.5);

    // Each undo steps back one level: first to the 20–60 zoom, then out of zoom, where X grows to
    // include 500 again. zoomed fires once per drag and not on undo, so it ends at 2; zoomChanged
    // fires only on entering and leaving zoom.
    chart.undoZoom();
    EXPECT_NEAR(chart.range(Axis::X).upper, 60, 2 * pixel);
    chart.action(ChartAction::UndoZoom)->trigger();
    EXPECT_FALSE(chart.isZoomed());
    EXPECT_GE(chart.range(Axis::X).upper, 500) << "back to scales that follow the data";
    EXPECT_FALSE(chart.action(ChartAction::UndoZoom)->isEnabled());
    EXPECT_EQ(zooms, 2);
    EXPECT_EQ(zoomStates, (std::vector<bool>{true, false}));
}

TEST_F(ChartTest, ATinyDragNeitherZoomsNorClicks) {
    const int curve = redCurve();
    squareOf100(curve);
    drawn();
    recordPicks();
    // A 4 × 2 px drag from point 5's pixel is too small to zoom, and it is not a click because
    // press and release differ.
    const QPointF at = chart.pixelOf(curve, 5);
    drag(at, at + QPointF(4, 2));
    EXPECT_TRUE(picks.empty());
    EXPECT_FALSE(chart.isZoomed());
}

// --- drawing and output

TEST_F(ChartTest, AppendingQueuesOneRedrawInsteadOfDrawing) {
    const int curve = redCurve();
    // Drawing and processing events first flushes the redraws queued by setup, so the counter
    // starts clean.
    drawn();
    QApplication::processEvents(); // redraws queued before
    int replots = 0;
    QObject::connect(qobject_cast<QCustomPlot*>(chart.canvas()), &QCustomPlot::afterReplot,
                     [&] { ++replots; });
    // A thousand appends cause no synchronous replot. Processing events without timers still gives
    // none, and a full pass gives exactly one, so the appends are merged into a single
    // timer-driven redraw.
    for (int i = 0; i < 1000; ++i)
        chart.appendPoint(curve, i, i);
    EXPECT_EQ(replots, 0);
    QApplication::processEvents(QEventLoop::X11ExcludeTimers); // as a live sample does
    EXPECT_EQ(replots, 0);
    QApplication::processEvents();
    EXPECT_EQ(replots, 1);
}

TEST_F(ChartTest, SavedPdfCarriesTitleAndLabels) {
    // The title and the x label, with its non-ASCII "Å²", must come back from pdftotext, so both
    // are written as text. Saving under a directory that does not exist returns false.
    const int curve = redCurve();
    squareOf100(curve);
    chart.setTitle("Surface pressure versus Mean molecular area");
    chart.setAxisLabel(Axis::X, "Mma [Å²]");
    const QString path = QString::fromStdString((qdx::test::scratchDir() / "chart.pdf").string());

    ASSERT_TRUE(chart.savePdf(path));
    EXPECT_GT(QFile(path).size(), 0);
    const QString text = pdfText(path);
    EXPECT_TRUE(text.contains("Surface pressure versus Mean molecular area")) << text.toStdString();
    EXPECT_TRUE(text.contains("Mma [Å²]")) << text.toStdString();
    EXPECT_FALSE(chart.savePdf(path + ".missing/chart.pdf"));
}

TEST_F(ChartTest, PrintGoesToThePrinterChosenAndNowhereWhenCancelled) {
    // The chooser points the printer at a PDF file and returns false while cancel is set, so the
    // first print returns false and writes no file. After cancel is cleared, the Print action
    // prints. The chooser is then reset to empty, since the lambda captures this test's locals.
    const int curve = redCurve();
    squareOf100(curve);
    chart.setTitle("Area/Surface pressure versus time");
    const QString path = QString::fromStdString((qdx::test::scratchDir() / "print.pdf").string());
    bool cancel = true;
    setPrinterChooser([&](QPrinter& printer, QWidget*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        return !cancel;
    });

    EXPECT_FALSE(chart.print());
    EXPECT_FALSE(QFile::exists(path));
    cancel = false;
    chart.action(ChartAction::Print)->trigger();
    setPrinterChooser({});
    EXPECT_TRUE(pdfText(path).contains("Area/Surface pressure versus time"));
}

TEST_F(ChartTest, RendersIntoAReportPage) {
    const int curve = redCurve();
    squareOf100(curve);
    chart.setTitle("E versus Frequency");
    const QString path = QString::fromStdString((qdx::test::scratchDir() / "report.pdf").string());
    {
        QPdfWriter writer(path);
        QPainter painter(&writer);
        painter.drawText(QPointF(100, 300), "Oscillating Barrier Measurement Report");
        chart.render(painter,
                     QRectF(0, writer.height() / 2.0, writer.width(), writer.height() / 2.0));
    }
    const QString text = pdfText(path);
    EXPECT_TRUE(text.contains("Oscillating Barrier Measurement Report"));
    EXPECT_TRUE(text.contains("E versus Frequency")) << text.toStdString();
}

TEST_F(ChartTest, OwnersExtendTheMenuAfterTheChartsActions) {
    // The chart's own actions come first, starting with UndoZoom, and an action an owner adds goes
    // last.
    QAction* own = chart.menu()->addAction("Copy");
    const QList<QAction*> actions = chart.menu()->actions();
    EXPECT_EQ(actions.first(), chart.action(ChartAction::UndoZoom));
    EXPECT_EQ(actions.last(), own);
}

} // namespace
