/*
 * Wraps the form's chart widget in a graph window. The constructor makes every axis linear with
 * automatic scales, turns the chart's own popup off and leaves one empty curve. showContent
 * replaces curves, titles and labels from a GraphContent, and clearCurves returns to the empty
 * state. The zero and log buttons keep their state in their captions, so each click reads the
 * caption to decide which way to switch and then rewrites it.
 */
#include "oscanalysis/browser/TFormGraph.h"

#include "platform/chart/Chart.h"

#include "ui_TFormGraph.h"

#include <QCloseEvent>
#include <QCursor>

namespace qdx::oscbrowser {

namespace {

// The zero button's caption is its state: it names the mode the next click turns on, and
// BtZeroClick compares it with kZeroOrigin.
const QString kZeroOrigin = QStringLiteral("ZeroOrigin");
const QString kAutoScale = QStringLiteral("AutoScale");

} // namespace

TFormGraph::TFormGraph(QWidget* parent)
    : QWidget(parent, Qt::Window), ui_(std::make_unique<Ui::TFormGraph>()) {
    ui_->setupUi(this);
    chart::Chart& c = chart();
    // The scales stay automatic until the operator asks for a zero origin.
    for (chart::Axis axis : {chart::Axis::X, chart::Axis::Y, chart::Axis::Y2})
        c.setAxisType(axis, chart::AxisType::Linear);
    c.setScale(chart::Axis::X, {chart::ScaleControl::Auto, 0, 100});
    c.setScale(chart::Axis::Y, {chart::ScaleControl::Auto, 0, 180});
    c.setScale(chart::Axis::Y2, {chart::ScaleControl::Auto, 0, 180});
    // With the popup off, the chart's menu is reached through BtShowMenuClick, which opens it at
    // the cursor.
    c.setPopupEnabled(false);
    clearCurves();
    connect(ui_->BtClear, &QPushButton::clicked, this, &TFormGraph::BtClearClick);
    connect(ui_->BtClose, &QPushButton::clicked, this, &TFormGraph::BtCloseClick);
    connect(ui_->BtZero, &QPushButton::clicked, this, &TFormGraph::BtZeroClick);
    connect(ui_->BtLogX, &QPushButton::clicked, this, &TFormGraph::BtLogXClick);
    connect(ui_->BtLogY, &QPushButton::clicked, this, &TFormGraph::BtLogYClick);
    connect(ui_->BtPrint, &QPushButton::clicked, this, &TFormGraph::BtPrintClick);
    connect(ui_->BtShowMenu, &QPushButton::clicked, this, &TFormGraph::BtShowMenuClick);
    connect(ui_->BtUndoZoom, &QPushButton::clicked, this, &TFormGraph::BtUndoZoomClick);
}

TFormGraph::~TFormGraph() = default;

chart::Chart& TFormGraph::chart() const {
    return *ui_->PEGraph;
}

// One empty curve without a name, no titles, no annotations.
void TFormGraph::clearCurves() {
    chart::Chart& c = chart();
    c.removeAllCurves();
    c.addCurve();
    c.clearAnnotations();
    c.setTitle({});
    c.setSubtitle({});
    for (chart::Axis axis : {chart::Axis::X, chart::Axis::Y, chart::Axis::Y2})
        c.setAxisLabel(axis, {});
}

// Unlike clearCurves, this adds no placeholder, so an empty curve list leaves no curves. Each
// curve's index from addCurve addresses its points, and the curve goes on the right axis when
// rightAxis is set.
void TFormGraph::showContent(const GraphContent& content) {
    chart::Chart& c = chart();
    c.removeAllCurves();
    c.clearAnnotations();
    c.setTitle(content.title);
    c.setSubtitle({});
    c.setAxisLabel(chart::Axis::X, content.xLabel);
    c.setAxisLabel(chart::Axis::Y, content.yLabel);
    c.setAxisLabel(chart::Axis::Y2, content.rightLabel);
    for (const GraphCurve& curve : content.curves) {
        const int n = c.addCurve(curve.name, curve.rightAxis ? chart::Axis::Y2 : chart::Axis::Y);
        c.setPoints(n, curve.x, curve.y);
    }
    c.redrawNow();
}

void TFormGraph::BtClearClick() {
    clearCurves();
    chart().redrawNow();
}

void TFormGraph::BtCloseClick() {
    close();
}

// Closing by the button or by the window frame both drop the annotations; curves and titles remain
// for the next show.
void TFormGraph::closeEvent(QCloseEvent* event) {
    chart().clearAnnotations();
    QWidget::closeEvent(event);
}

void TFormGraph::BtZeroClick() {
    chart::Chart& c = chart();
    const bool on = ui_->BtZero->text() == kZeroOrigin;
    ui_->BtZero->setText(on ? kAutoScale : kZeroOrigin);
    c.setZeroOrigin(on);
    // With zero origin on, a log button stays enabled only where the chart still allows its axis
    // type to change; with zero origin off, both buttons are enabled.
    ui_->BtLogX->setEnabled(!on || c.canChangeAxisType(chart::Axis::X));
    ui_->BtLogY->setEnabled(!on || c.canChangeAxisType(chart::Axis::Y));
    c.redrawNow();
}

namespace {

// A log button turns its axis log ("Log ...") or linear again ("Lin ...").
void toggleLog(chart::Chart& c, chart::Axis axis, QPushButton* button, const QString& name) {
    // A caption starting with "Log" means the axis is linear now: "Log X" turns X logarithmic and
    // becomes "Lin X", and the next click reverses both.
    const bool toLog = button->text().startsWith(QStringLiteral("Log"));
    c.setAxisType(axis, toLog ? chart::AxisType::Log : chart::AxisType::Linear);
    button->setText((toLog ? QStringLiteral("Lin ") : QStringLiteral("Log ")) + name);
    c.redrawNow();
}

} // namespace

void TFormGraph::BtLogXClick() {
    toggleLog(chart(), chart::Axis::X, ui_->BtLogX, QStringLiteral("X"));
}

void TFormGraph::BtLogYClick() {
    toggleLog(chart(), chart::Axis::Y, ui_->BtLogY, QStringLiteral("Y"));
}

void TFormGraph::BtPrintClick() {
    chart().print(this);
}

void TFormGraph::BtShowMenuClick() {
    chart().showMenu(QCursor::pos());
}

void TFormGraph::BtUndoZoomClick() {
    chart().undoZoom();
}

} // namespace qdx::oscbrowser
