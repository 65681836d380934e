/*
 * A dialog that draws buffered curves on one chart and, in calculate mode, fits a straight line
 * between two double-clicked points. showCurveBuffer copies CurveBuffer into the chart and resets
 * the picks, the zoom and zero-origin scaling. PESGraph1DataPointClick fills Picks. BtLinRegClick
 * fits the points between the two picks, drawFit adds the line as a second curve, and storeFit
 * writes the critical area and slope to the data module on an isotherm page. PickCount, Picks,
 * FitSlope and FitIntercept are shared by these steps, and the swap button's text holds the
 * zero-origin state.
 */
#include "analysis/forms/TFormGraph.h"

#include "analysis/common/THourGlass.h"
#include "analysis/data/CalcTexts.h"
#include "analysis/data/ClipboardText.h"
#include "analysis/data/LineFit.h"
#include "analysis/data/TDMExp.h"
#include "platform/chart/Chart.h"
#include "platform/prompt/Prompt.h"

#include "ui_TFormGraph.h"

#include <QCloseEvent>

#include <cmath>
#include <exception>

namespace qdx::analysisforms {

namespace {

// The swap button's text doubles as the toggle state: while it reads kZeroOrigin, the chart is
// auto-scaled and the next click turns zero origin on.
const QString kZeroOrigin = QStringLiteral("ZeroOrigin");
const QString kAutoScale = QStringLiteral("AutoScale");

} // namespace

TFormGraph::TFormGraph(analysisdata::TDMExp& module, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TFormGraph>()), module_(module),
      activePage_([] { return -1; }) {
    ui_->setupUi(this);
    // Every other method goes through this pointer, so it must be taken after setupUi has created
    // the widget.
    PESGraph1 = ui_->PESGraph1;
    // Curves added later take this default, so data points draw with 3 px marks.
    chart::CurveStyle style;
    style.markSize_px = 3;
    PESGraph1->setDefaultStyle(style);
    // The chart starts with one empty curve, the same state that showCurveBuffer and BtClearClick
    // leave when there is nothing to show.
    PESGraph1->addCurve();

    connect(ui_->BtClear, &QPushButton::clicked, this, &TFormGraph::BtClearClick);
    connect(ui_->BtClose, &QPushButton::clicked, this, &TFormGraph::BtCloseClick);
    connect(ui_->BtSwapGraph, &QPushButton::clicked, this, &TFormGraph::BtSwapGraphClick);
    connect(ui_->BtShowMenu, &QPushButton::clicked, this, &TFormGraph::BtShowMenuClick);
    connect(ui_->BtPrint, &QPushButton::clicked, this, &TFormGraph::BtPrintClick);
    connect(ui_->BtUndoZoom, &QPushButton::clicked, this, &TFormGraph::BtUndoZoomClick);
    connect(ui_->BtLinReg, &QPushButton::clicked, this, &TFormGraph::BtLinRegClick);
    // The chart signals (curve, point, doubleClick), and the lambda reorders these into the
    // handler's (doubleClick, point, curve).
    connect(PESGraph1, &chart::Chart::pointClicked, this,
            [this](int curve, int point, bool doubleClick) {
                PESGraph1DataPointClick(doubleClick, point, curve);
            });
    connect(PESGraph1, &chart::Chart::zoomed, this, &TFormGraph::PESGraph1ZoomIn);
}

TFormGraph::~TFormGraph() = default;

void TFormGraph::showCurveBuffer() {
    PESGraph1->removeAllCurves();
    // Two passes give every Y curve a lower chart index than every Y2 curve, each keeping its
    // buffer order; a buffer of Y2 a, Y b, Y c is added as b, c, a.
    for (chart::Axis axis : {chart::Axis::Y, chart::Axis::Y2}) {
        for (int i = 0; i < CurveBuffer.curveCount(); ++i) {
            const GraphCurves::Curve& c = CurveBuffer.curve(i);
            if (c.axis != axis)
                continue;
            const int n = PESGraph1->addCurve(c.label, axis);
            PESGraph1->setPoints(n, c.x, c.y);
        }
    }
    if (PESGraph1->curveCount() == 0)
        PESGraph1->addCurve();
    // New curves make old picks and marks meaningless, so both are dropped and the fit button is
    // disabled until two new picks are made.
    PESGraph1->clearAnnotations();
    PickCount = 0;
    ui_->BtLinReg->setEnabled(false);
    PESGraph1->setZeroOrigin(false);
    PESGraph1->resetZoom();
    setZoomButtons(false);
    ui_->BtSwapGraph->setText(kZeroOrigin);
}

// Zoom and zero-origin switching exclude each other: while zoomed, only undo is offered.
void TFormGraph::setZoomButtons(bool zoomed) {
    ui_->BtUndoZoom->setEnabled(zoomed);
    ui_->BtSwapGraph->setEnabled(!zoomed);
}

void TFormGraph::PESGraph1DataPointClick(bool doubleClick, int point, int curve) {
    if (!CalcMode) {
        Prompt::information(QStringLiteral("NOTE"), QStringLiteral("Graph not in calculate mode !"),
                            this);
        return;
    }
    // Only double-clicks on curve 0 of a one-curve chart count, so once a fit line has been added
    // as curve 1, further picks are ignored until the curves are reset.
    if (!doubleClick || PESGraph1->curveCount() != 1 || curve != 0)
        return;
    // A third double-click only resets PickCount; Picks keep their indices and the fit button
    // stays enabled, and the next double-click overwrites mark 0.
    if (PickCount == 2) {
        PickCount = 0; // the marks stay until they are overwritten
        return;
    }
    const QPointF p = PESGraph1->point(curve, point);
    // The annotation index equals the pick slot, so a new pick replaces its own mark.
    PESGraph1->setAnnotation(PickCount, p.x(), p.y());
    Picks[PickCount] = point;
    ++PickCount;
    ui_->BtLinReg->setEnabled(PickCount == 2);
}

void TFormGraph::BtLinRegClick() {
    // The picks must be at least two indices apart in either order: 5 and 7 pass, while 5 and 6
    // return without a message.
    if (std::abs(Picks[0] - Picks[1]) < 2 || PESGraph1->curveCount() < 1)
        return;
    // All points of curve 0 are copied, so the pick indices address these vectors directly.
    std::vector<double> x, y;
    for (int i = 0; i < PESGraph1->pointCount(0); ++i) {
        const QPointF p = PESGraph1->point(0, i);
        x.push_back(p.x());
        y.push_back(p.y());
    }
    const analysisdata::LineFit fit = analysisdata::fitLine(x, y, Picks[0], Picks[1]);
    // Only equal x is reported to the user; any other status that is not Fitted returns silently.
    if (fit.status == analysisdata::LineFit::Status::EqualX) {
        Prompt::information(QStringLiteral("NOTE"), QStringLiteral("Points have equal x: no fit"),
                            this);
        return;
    }
    if (fit.status != analysisdata::LineFit::Status::Fitted)
        return;
    FitSlope = fit.slope;
    FitIntercept = fit.intercept;
    drawFit();
    // The page is read at the moment of the click, so the fit is stored for the page the browser
    // shows then.
    storeFit(activePage_());
}

void TFormGraph::drawFit() {
    const int n = PESGraph1->pointCount(0);
    // Every entry starts as kNullValue, so a data point with non-finite x leaves a gap and the
    // line stays index-aligned with the data.
    std::vector<double> x(size_t(n), chart::kNullValue), y(size_t(n), chart::kNullValue);
    for (int i = 0; i < n; ++i) {
        const double px = PESGraph1->point(0, i).x();
        if (std::isfinite(px)) {
            x[size_t(i)] = px;
            // For example, slope 2 and intercept 1 at x = 3 give y = 7.
            y[size_t(i)] = FitSlope * px + FitIntercept;
        }
    }
    // An earlier fit line is removed, so repeated fits replace each other instead of stacking;
    // curve 0, the data, is kept.
    while (PESGraph1->curveCount() > 1)
        PESGraph1->removeCurve(PESGraph1->curveCount() - 1);
    PESGraph1->setCurveName(0, QStringLiteral("Data"));
    const int line = PESGraph1->addCurve(QStringLiteral("LinReg"));
    chart::CurveStyle style = PESGraph1->curveStyle(line);
    style.plotting = chart::Plotting::Line;
    PESGraph1->setCurveStyle(line, style);
    PESGraph1->setPoints(line, std::move(x), std::move(y));
}

void TFormGraph::storeFit(int page) {
    int areaId = 0;
    // Only the two isotherm pages map to a critical-area field, and the slope field is chosen to
    // match that trough.
    if (page == analysisdata::kIsotherm1Page)
        areaId = analysisdata::kTr1CriticalArea;
    else if (page == analysisdata::kIsotherm2Page)
        areaId = analysisdata::kTr2CriticalArea;
    else
        return; // drawn only
    const int slopeId = areaId == analysisdata::kTr1CriticalArea ? analysisdata::kTr1Slope
                                                                 : analysisdata::kTr2Slope;
    // The hourglass lives until the function returns, so it covers both stores and the save.
    analysiscommon::THourGlass hourGlass;
    try {
        // criticalArea takes a LineFit, so one is rebuilt as Fitted from the stored slope and
        // intercept.
        analysisdata::LineFit fit;
        fit.status = analysisdata::LineFit::Status::Fitted;
        fit.slope = FitSlope;
        fit.intercept = FitIntercept;
        module_.StoreCalcValue(areaId, analysisdata::criticalArea(fit));
        module_.StoreCalcValue(slopeId, FitSlope);
        // The save comes after both stores; an exception from any of the three is shown, and
        // values already stored stay in the module.
        module_.SaveCurrentExperiment();
    } catch (const std::exception& e) {
        Prompt::error(QStringLiteral("ERROR"), QString::fromLocal8Bit(e.what()), this);
    }
}

void TFormGraph::BtSwapGraphClick() {
    // The text is read before it is changed: "ZeroOrigin" turns zero origin on and the button then
    // reads "AutoScale", so two clicks return to auto scaling.
    const bool zeroOrigin = ui_->BtSwapGraph->text() == kZeroOrigin;
    ui_->BtSwapGraph->setText(zeroOrigin ? kAutoScale : kZeroOrigin);
    PESGraph1->setZeroOrigin(zeroOrigin);
}

void TFormGraph::PESGraph1ZoomIn() {
    setZoomButtons(true);
}

void TFormGraph::BtUndoZoomClick() {
    PESGraph1->resetZoom();
    setZoomButtons(false);
}

void TFormGraph::BtPrintClick() {
    PESGraph1->print(this);
}

void TFormGraph::BtShowMenuClick() {
    // The menu opens at the button's lower-left corner, mapped to global screen coordinates.
    PESGraph1->showMenu(ui_->BtShowMenu->mapToGlobal(QPoint(0, ui_->BtShowMenu->height())));
}

// Unlike showCurveBuffer, this also empties CurveBuffer and emits graphCleared, so the browser
// stops adding to the graph.
void TFormGraph::BtClearClick() {
    PESGraph1->resetZoom();
    PESGraph1->setZeroOrigin(false);
    setZoomButtons(false);
    ui_->BtSwapGraph->setText(kZeroOrigin);
    PESGraph1->removeAllCurves();
    PESGraph1->addCurve();
    PESGraph1->clearAnnotations();
    CurveBuffer.clear();
    PickCount = 0;
    ui_->BtLinReg->setEnabled(false);
    emit graphCleared();
}

void TFormGraph::BtCloseClick() {
    close();
}

void TFormGraph::closeEvent(QCloseEvent* event) {
    // Only a calculate-mode graph is cleared on close; otherwise the buffer and chart remain for
    // the next time the dialog is shown.
    if (CalcMode)
        BtClearClick();
    QDialog::closeEvent(event);
}

} // namespace qdx::analysisforms
