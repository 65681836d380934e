/*
 * Wraps a QCustomPlot widget as a chart whose curves, scales, titles and marks change through
 * methods that only record the change and call invalidate. invalidate marks the ranges stale and
 * starts a single-shot zero-interval timer, and the replot it fires emits beforeReplot, where
 * refreshRanges turns each axis's AxisScale and the curves' extents into a range through
 * shownRange. A zoom stack of Views (X, Y, Y2 ranges) overrides that: while it is not empty
 * refreshRanges does nothing and the axes keep the zoomed ranges. Mouse press, release and double
 * click are reduced to picks of the nearest point over all curves. Printing, PDF and report output
 * record the plot into a QPicture at its 96-dpi layout size and scale that onto the target
 * painter.
 */
#include "platform/chart/Chart.h"

#include "platform/chart/RecordCurve.h"

#include <QMenu>
#include <QPdfWriter>
#include <QPicture>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>
#include <QVBoxLayout>

#include <qcustomplot.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

namespace qdx::chart {

namespace {

// The chart is laid out in pixels of a 96-dpi screen; every other device scales that picture.
// Its fonts are sized in pixels for the same reason: a point size would be resolved against
// the device's resolution a second time.
constexpr double kLayoutDpi = 96;
constexpr int kTickFont_px = 12;
constexpr int kLabelFont_px = 13;
constexpr int kLegendFont_px = 11;
constexpr int kTitleFont_px = 16;
constexpr int kSubtitleFont_px = 13;

// A drag shorter than this on either side is not a zoom rectangle.
constexpr int kMinZoom_px = 5;
// The mouse may move this far between press and release of a click (as QCustomPlot counts).
constexpr int kClickSlack_px = 3;

constexpr double kAnnotationSize_px = 9;

// Must stay in ChartAction order and count: buildMenu gives actions_[i] the i-th text, and
// action() indexes actions_ by the enum's value, so a new action needs an entry here, in the enum
// and in the size of actions_.
const char* const kActionTexts[] = {"Undo Zoom", "Zero Origin", "Log X", "Log Y", "Print..."};

// A function-local static, built on first use, so it exists whenever it is asked for; one chooser
// serves every chart, and setPrinterChooser replaces it for all of them.
PrinterChooser& printerChooser() {
    static PrinterChooser chooser;
    return chooser;
}

// An empty std::function tests false, so the print dialog is used until a chooser is installed; an
// installed one decides alone.
bool choosePrinter(QPrinter& printer, QWidget* parent) {
    if (printerChooser())
        return printerChooser()(printer, parent);
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

// Starts from a default QFont, so the family is the application's default and only the pixel size
// and weight are set here.
QFont pixelFont(int size_px, bool bold = false) {
    QFont font;
    font.setPixelSize(size_px);
    font.setBold(bold);
    return font;
}

// Every PointMark case returns; the final return only serves a value outside the enumerators, such
// as one cast from a stored integer, which is then drawn as a disc.
QCPScatterStyle::ScatterShape shapeOf(PointMark mark) {
    switch (mark) {
    case PointMark::Dot:
        return QCPScatterStyle::ssDot;
    case PointMark::Disc:
        return QCPScatterStyle::ssDisc;
    case PointMark::Circle:
        return QCPScatterStyle::ssCircle;
    case PointMark::Square:
        return QCPScatterStyle::ssSquare;
    case PointMark::Diamond:
        return QCPScatterStyle::ssDiamond;
    case PointMark::Triangle:
        return QCPScatterStyle::ssTriangle;
    case PointMark::Cross:
        return QCPScatterStyle::ssCross;
    case PointMark::Plus:
        return QCPScatterStyle::ssPlus;
    case PointMark::Star:
        return QCPScatterStyle::ssStar;
    }
    return QCPScatterStyle::ssDisc;
}

// The selected fonts are set to the same sizes, so selecting an axis never changes how large its
// text is.
void setAxisFonts(QCPAxis* axis) {
    axis->setTickLabelFont(pixelFont(kTickFont_px));
    axis->setSelectedTickLabelFont(pixelFont(kTickFont_px));
    axis->setLabelFont(pixelFont(kLabelFont_px));
    axis->setSelectedLabelFont(pixelFont(kLabelFont_px));
}

} // namespace

void setPrinterChooser(PrinterChooser chooser) {
    printerChooser() = std::move(chooser);
}

// plot_, the menu and the timer are children of the chart, and the title elements belong to plot_;
// the elements stay out of the layout until rebuildTitles places them.
Chart::Chart(QWidget* parent)
    : QWidget(parent), plot_(new QCustomPlot(this)), titleElement_(new QCPTextElement(plot_)),
      subtitleElement_(new QCPTextElement(plot_)), menu_(new QMenu(this)),
      redrawTimer_(new QTimer(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(plot_);

    // Legend entries are added only by rebuildLegend, which skips unnamed curves, so QCustomPlot
    // must not add each new curve by itself.
    plot_->setAutoAddPlottableToLegend(false);
    plot_->setPlottingHint(QCP::phFastPolylines, true);
    // With srmCustom the selection rectangle only reports the dragged rectangle (accepted), and
    // onRectangle decides whether and how to zoom.
    plot_->setSelectionRectMode(QCP::srmCustom);
    // A layer directly above "main", where the curves are drawn, so annotation tracers on it are
    // painted over every curve.
    plot_->addLayer("annotations", plot_->layer("main"), QCustomPlot::limAbove);
    for (QCPAxis* axis : {plot_->xAxis, plot_->yAxis, plot_->xAxis2, plot_->yAxis2})
        setAxisFonts(axis);
    // Hidden until updateRightAxis finds a curve on Y2.
    plot_->yAxis2->setVisible(false);
    plot_->legend->setFont(pixelFont(kLegendFont_px));
    plot_->legend->setSelectedFont(pixelFont(kLegendFont_px));
    plot_->legend->setVisible(false);
    titleElement_->setFont(pixelFont(kTitleFont_px, true));
    subtitleElement_->setFont(pixelFont(kSubtitleFont_px));

    // Single-shot at interval 0: queueRedraw starts it only when idle, so any number of changes
    // made before the event loop turns collapse into one replot.
    redrawTimer_->setSingleShot(true);
    redrawTimer_->setInterval(0);
    connect(redrawTimer_, &QTimer::timeout, plot_, [this] { plot_->replot(); });
    // Ranges are applied just before each replot, after every queued change is in, so they are
    // computed once per redraw.
    connect(plot_, &QCustomPlot::beforeReplot, this, &Chart::refreshRanges);
    connect(plot_, &QCustomPlot::mousePress, this, &Chart::onMousePress);
    connect(plot_, &QCustomPlot::mouseRelease, this, &Chart::onMouseRelease);
    connect(plot_, &QCustomPlot::mouseDoubleClick, this, &Chart::onMouseDoubleClick);
    connect(plot_->selectionRect(), &QCPSelectionRect::accepted, this, &Chart::onRectangle);
    // Only left-button drags may zoom; a rectangle started with another button is cancelled at
    // once.
    connect(plot_->selectionRect(), &QCPSelectionRect::started, this, [this](QMouseEvent* event) {
        if (event->button() != Qt::LeftButton)
            plot_->selectionRect()->cancel();
    });
    plot_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(plot_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (popupEnabled_)
            showMenu(plot_->mapToGlobal(at));
    });
    // invalidate leaves rangesStale_ set and queues the first replot, which then computes the
    // ranges from the default scales.
    buildMenu();
    invalidate();
}

Chart::~Chart() = default;

// --- titles

void Chart::setTitle(const QString& title) {
    title_ = title;
    rebuildTitles();
}

void Chart::setSubtitle(const QString& subtitle) {
    subtitle_ = subtitle;
    rebuildTitles();
}

// A title row exists only while it has text, so an untitled chart gives the plot the room.
void Chart::rebuildTitles() {
    // Both elements are taken out first and the emptied rows removed by simplify, so each call
    // rebuilds the title rows from scratch whatever was shown before.
    QCPLayoutGrid* grid = plot_->plotLayout();
    for (QCPTextElement* element : {titleElement_, subtitleElement_}) {
        if (element->layout() == grid)
            grid->take(element);
    }
    grid->simplify();
    int row = 0;
    // Rows are inserted at 0 then 1, above the axis rect, title first; with only a subtitle, the
    // subtitle takes row 0. The text is set even when empty so the element never keeps an old
    // text.
    for (auto [element, text] : {std::pair{titleElement_, title_}, {subtitleElement_, subtitle_}}) {
        element->setText(text);
        if (text.isEmpty())
            continue;
        grid->insertRow(row);
        grid->addElement(row, 0, element);
        ++row;
    }
    invalidate();
}

void Chart::setAxisLabel(Axis axis, const QString& label) {
    shownAxis(axis)->setLabel(label);
    invalidate();
}

QString Chart::axisLabel(Axis axis) const {
    return shownAxis(axis)->label();
}

// --- axes

QCPAxis* Chart::shownAxis(Axis axis) const {
    // The last return only serves a value outside the three enumerators.
    switch (axis) {
    case Axis::X:
        return plot_->xAxis;
    case Axis::Y:
        return plot_->yAxis;
    case Axis::Y2:
        return plot_->yAxis2;
    }
    return plot_->yAxis;
}

// endZoom comes first because refreshRanges skips while zoomed; without it the new scale would not
// show until the operator undid every zoom.
void Chart::setScale(Axis axis, const AxisScale& scale) {
    axes_[index(axis)].scale = scale;
    endZoom();
    invalidate();
}

// Returning early on the same type keeps any zoom and emits nothing, so the menu's LogX and LogY
// checks can call this freely.
void Chart::setAxisType(Axis axis, AxisType type) {
    AxisState& state = axes_[index(axis)];
    if (state.type == type)
        return;
    state.type = type;
    QCPAxis* shown = shownAxis(axis);
    if (type == AxisType::Log) {
        // A log axis gets a log ticker and exponent labels with no decimals; linear restores the
        // standard ticker and general numbers with six digits.
        shown->setScaleType(QCPAxis::stLogarithmic);
        shown->setTicker(QSharedPointer<QCPAxisTickerLog>::create());
        shown->setNumberFormat("eb");
        shown->setNumberPrecision(0);
    } else {
        shown->setScaleType(QCPAxis::stLinear);
        shown->setTicker(QSharedPointer<QCPAxisTicker>::create());
        shown->setNumberFormat("gbd");
        shown->setNumberPrecision(6);
    }
    endZoom();
    invalidate();
    updateMenu();
    emit axisTypeChanged(axis, type);
}

// The loop runs even when the state is unchanged, so calling this resets X and Y controls: on, a
// linear axis becomes ManualMin at 0 and a log one Auto; off, both become Auto with their min and
// max kept. Y2 is never touched.
void Chart::setZeroOrigin(bool on) {
    const bool changed = zeroOrigin_ != on;
    zeroOrigin_ = on;
    for (Axis axis : {Axis::X, Axis::Y}) {
        AxisState& state = axes_[index(axis)];
        state.zeroFixed = on && state.type == AxisType::Linear;
        state.scale.control = state.zeroFixed ? ScaleControl::ManualMin : ScaleControl::Auto;
        if (state.zeroFixed)
            state.scale.min = 0;
    }
    endZoom();
    invalidate();
    updateMenu();
    if (changed)
        emit zeroOriginChanged(on);
}

// Only an axis that zero origin fixed at 0 is locked; a log axis when zero origin began, and Y2,
// stay changeable.
bool Chart::canChangeAxisType(Axis axis) const {
    return !(zeroOrigin_ && axes_[index(axis)].zeroFixed);
}

// Unzoomed, the range is computed from scales and data rather than read from the axis, so it is
// correct even before the queued redraw has applied it.
Range Chart::range(Axis axis) const {
    if (!isZoomed())
        return scaledRange(axis);
    const QCPRange shown = shownAxis(axis)->range();
    return {shown.lower, shown.upper};
}

// X unites the extents of every curve, while Y and Y2 take only the curves on that axis; each
// curve's points are asked for extents knowing whether X and that curve's Y axis are log. With no
// curves and an Auto linear scale of 0 to 10, the data is empty, the scale's ends are used and the
// 2% margin gives -0.2 to 10.2.
Range Chart::scaledRange(Axis axis) const {
    const bool logX = axes_[index(Axis::X)].type == AxisType::Log;
    Extent data;
    for (const CurveEntry& curve : curves_) {
        if (axis != Axis::X && curve.axis != axis)
            continue;
        const bool logY = axes_[index(curve.axis)].type == AxisType::Log;
        const CurveData::Extents extents = curve.plot->points().extents(logX, logY);
        data.unite(axis == Axis::X ? extents.x : extents.y);
    }
    const AxisState& state = axes_[index(axis)];
    return shownRange(state.scale, state.type, data);
}

// The scales are applied at every redraw after a change, unless a zoom holds the view.
void Chart::refreshRanges() {
    // While zoomed the stale flag stays set, so the first redraw after the zoom ends still applies
    // the scales.
    if (!rangesStale_ || isZoomed())
        return;
    rangesStale_ = false;
    showView({scaledRange(Axis::X), scaledRange(Axis::Y), scaledRange(Axis::Y2)});
}

void Chart::invalidate() {
    rangesStale_ = true;
    queueRedraw();
}

// A zero timer rather than a posted call: a handler that lets pending events run without
// timers (the experiment engine's sample) never draws inside itself.
void Chart::queueRedraw() {
    if (!redrawTimer_->isActive())
        redrawTimer_->start();
}

// replot still emits beforeReplot, so stale ranges are applied before this immediate drawing too.
void Chart::redrawNow() {
    plot_->replot(QCustomPlot::rpImmediateRefresh);
}

// --- curves

const Chart::CurveEntry& Chart::entry(int curve) const {
    // Every public per-curve method goes through here, so a bad index throws before anything is
    // changed.
    if (curve < 0 || curve >= curveCount())
        throw std::out_of_range("chart has no curve " + std::to_string(curve));
    return curves_[static_cast<std::size_t>(curve)];
}

Chart::CurveEntry& Chart::entry(int curve) {
    // The object is non-const here, so the cast only removes the constness added to reuse the
    // checked lookup.
    return const_cast<CurveEntry&>(std::as_const(*this).entry(curve));
}

int Chart::addCurve(const QString& name, Axis yAxis) {
    // Any axis but Y2, X included, puts the curve on the left Y axis.
    const Axis axis = yAxis == Axis::Y2 ? Axis::Y2 : Axis::Y;
    auto* plot = new RecordCurve(plot_->xAxis, axis == Axis::Y2 ? plot_->yAxis2 : plot_->yAxis);
    plot->setName(name);
    // The index returned is the curve's position in curves_; removing an earlier curve shifts it
    // down by one.
    curves_.push_back({plot, defaultStyle_, axis});
    applyStyle(curveCount() - 1);
    rebuildLegend();
    updateRightAxis();
    invalidate();
    return curveCount() - 1;
}

void Chart::removeCurve(int curve) {
    // entry() validates the index before the erase, so a bad index throws with the curve still in
    // place.
    plot_->removePlottable(entry(curve).plot);
    curves_.erase(curves_.begin() + curve);
    // Removing curve 1 of 4 makes old curves 2 and 3 the new 1 and 2; each is restyled so one left
    // without its own colour takes its new index's colour.
    for (int i = curve; i < curveCount(); ++i)
        applyStyle(i); // colours follow the index
    rebuildLegend();
    updateRightAxis();
    invalidate();
}

void Chart::removeAllCurves() {
    for (const CurveEntry& curve : curves_)
        plot_->removePlottable(curve.plot);
    curves_.clear();
    rebuildLegend();
    updateRightAxis();
    invalidate();
}

void Chart::setCurveName(int curve, const QString& name) {
    entry(curve).plot->setName(name);
    rebuildLegend();
    invalidate();
}

QString Chart::curveName(int curve) const {
    return entry(curve).plot->name();
}

void Chart::setCurveAxis(int curve, Axis yAxis) {
    CurveEntry& changed = entry(curve);
    changed.axis = yAxis == Axis::Y2 ? Axis::Y2 : Axis::Y;
    changed.plot->setValueAxis(changed.axis == Axis::Y2 ? plot_->yAxis2 : plot_->yAxis);
    updateRightAxis();
    invalidate();
}

Axis Chart::curveAxis(int curve) const {
    return entry(curve).axis;
}

void Chart::setCurveStyle(int curve, const CurveStyle& style) {
    entry(curve).style = style;
    applyStyle(curve);
    invalidate();
}

CurveStyle Chart::curveStyle(int curve) const {
    return entry(curve).style;
}

QColor Chart::curveColourShown(int curve) const {
    return entry(curve).plot->pen().color();
}

void Chart::applyStyle(int curve) {
    const CurveEntry& shown = entry(curve);
    const CurveStyle& style = shown.style;
    // An invalid colour in the style means the colour of the curve's index, so the same style on
    // two curves still draws them apart.
    const QColor colour = style.colour.isValid() ? style.colour : curveColour(curve);
    shown.plot->setPen(QPen(colour, style.lineWidth_px));
    // Points draws no line and Line no marks; any other plotting draws both, with outline marks in
    // the line colour and no fill.
    shown.plot->setLineStyle(style.plotting == Plotting::Points ? QCPCurve::lsNone
                                                                : QCPCurve::lsLine);
    shown.plot->setMarkStyle(
        style.plotting == Plotting::Line
            ? QCPScatterStyle(QCPScatterStyle::ssNone)
            : QCPScatterStyle(shapeOf(style.mark), QPen(colour), Qt::NoBrush, style.markSize_px));
}

void Chart::rebuildLegend() {
    // Cleared and refilled in curve order, so the legend order always follows the curve numbers;
    // it is hidden when no curve is named.
    plot_->legend->clearItems();
    for (const CurveEntry& curve : curves_) {
        if (!curve.plot->name().isEmpty())
            curve.plot->addToLegend();
    }
    plot_->legend->setVisible(plot_->legend->itemCount() > 0);
}

void Chart::updateRightAxis() {
    // Visible exactly when at least one curve is on Y2, so removing the last such curve hides it
    // again.
    bool used = false;
    for (const CurveEntry& curve : curves_)
        used = used || curve.axis == Axis::Y2;
    plot_->yAxis2->setVisible(used);
}

// --- points

void Chart::appendPoint(int curve, double x, double y) {
    // Only invalidates: a thousand appends before the loop turns cost one range computation and
    // one replot.
    entry(curve).plot->points().append(x, y);
    invalidate();
}

void Chart::setPoints(int curve, std::vector<double> x, std::vector<double> y) {
    entry(curve).plot->points().assign(std::move(x), std::move(y));
    invalidate();
}

void Chart::setPoint(int curve, int point, double x, double y) {
    // Checked here because casting a negative int to size_t would wrap to a huge index.
    if (point < 0)
        throw std::out_of_range("negative point index");
    entry(curve).plot->points().setPoint(static_cast<std::size_t>(point), x, y);
    invalidate();
}

void Chart::clearPoints(int curve) {
    entry(curve).plot->points().clear();
    invalidate();
}

void Chart::clearAllPoints() {
    for (const CurveEntry& curve : curves_)
        curve.plot->points().clear();
    invalidate();
}

int Chart::pointCount(int curve) const {
    return static_cast<int>(entry(curve).plot->points().size());
}

QPointF Chart::point(int curve, int point) const {
    const CurveData& data = entry(curve).plot->points();
    // A negative point wraps to a huge size_t, so at() throws out_of_range for it as for any index
    // past the end.
    const auto at = static_cast<std::size_t>(point);
    return {data.xs().at(at), data.ys().at(at)};
}

bool Chart::isGap(int curve, int point) const {
    return entry(curve).plot->points().isGap(static_cast<std::size_t>(point));
}

// --- annotations

void Chart::setAnnotation(int number, double x, double y) {
    if (number < 0)
        throw std::out_of_range("negative mark number");
    // The vector is sparse: setting mark 3 on an empty chart grows it to four slots, with 0 to 2
    // left null.
    const auto slot = static_cast<std::size_t>(number);
    if (slot >= annotations_.size())
        annotations_.resize(slot + 1, nullptr);
    // A tracer is made once per number; later calls only move it. It is placed in plot coordinates
    // on X and the left Y axis, whatever axis a picked curve uses.
    if (!annotations_[slot]) {
        auto* tracer = new QCPItemTracer(plot_);
        tracer->setLayer("annotations");
        tracer->setStyle(QCPItemTracer::tsSquare);
        tracer->setSize(kAnnotationSize_px);
        tracer->setPen(QPen(Qt::red, 1.5));
        tracer->position->setType(QCPItemPosition::ptPlotCoords);
        tracer->position->setAxes(plot_->xAxis, plot_->yAxis);
        annotations_[slot] = tracer;
    }
    annotations_[slot]->position->setCoords(x, y);
    invalidate();
}

void Chart::clearAnnotations() {
    // Null slots are skipped; the tracers belong to plot_, which removes them.
    for (QCPItemTracer* tracer : annotations_) {
        if (tracer)
            plot_->removeItem(tracer);
    }
    annotations_.clear();
    invalidate();
}

int Chart::annotationCount() const {
    // Counts only the slots holding a tracer, so after setting only mark 3 this gives 1 although
    // the vector has four slots.
    int count = 0;
    for (const QCPItemTracer* tracer : annotations_)
        count += tracer ? 1 : 0;
    return count;
}

std::optional<QPointF> Chart::annotation(int number) const {
    if (number < 0 || static_cast<std::size_t>(number) >= annotations_.size() ||
        !annotations_[static_cast<std::size_t>(number)])
        return std::nullopt;
    return annotations_[static_cast<std::size_t>(number)]->position->coords();
}

// --- zoom

Chart::View Chart::currentView() {
    // Pending scale changes are applied first, so the view pushed on the zoom stack is the one on
    // screen and not an older range.
    refreshRanges();
    View view;
    int i = 0;
    for (QCPAxis* axis : {plot_->xAxis, plot_->yAxis, plot_->yAxis2})
        view[static_cast<std::size_t>(i++)] = {axis->range().lower, axis->range().upper};
    return view;
}

void Chart::showView(const View& view) {
    // Sets the axis ranges directly and leaves rangesStale_ alone, so the scales resume at the
    // first redraw after the zoom ends.
    int i = 0;
    for (QCPAxis* axis : {plot_->xAxis, plot_->yAxis, plot_->yAxis2}) {
        const Range& range = view[static_cast<std::size_t>(i++)];
        axis->setRange(range.lower, range.upper);
    }
    queueRedraw();
}

void Chart::onRectangle(const QRect& rect, QMouseEvent* event) {
    // Normalized so a drag up and to the left has a positive size; drags under 5 px on either side
    // are taken as clicks, not zooms.
    const QRect chosen = rect.normalized();
    if (event->button() != Qt::LeftButton || chosen.width() < kMinZoom_px ||
        chosen.height() < kMinZoom_px)
        return;
    // Read before the push, since afterwards the chart is always zoomed.
    const bool first = !isZoomed();
    zoomStack_.push_back(currentView());
    View view;
    view[0] = {plot_->xAxis->pixelToCoord(chosen.left()),
               plot_->xAxis->pixelToCoord(chosen.right())};
    // Pixel y grows downward, so the lower value comes from the bottom edge; Y2 gets the same
    // rectangle even while hidden, so undo and later curves on it agree.
    view[1] = {plot_->yAxis->pixelToCoord(chosen.bottom()),
               plot_->yAxis->pixelToCoord(chosen.top())};
    view[2] = {plot_->yAxis2->pixelToCoord(chosen.bottom()),
               plot_->yAxis2->pixelToCoord(chosen.top())};
    showView(view);
    updateMenu();
    emit zoomed();
    if (first)
        emit zoomChanged(true);
}

void Chart::undoZoom() {
    if (!isZoomed())
        return;
    // The stack holds the views each zoom replaced. After zooming twice it holds the unzoomed view
    // and the first zoom; one undo pops and shows the first zoom, the next pops the unzoomed view
    // but recomputes from the scales instead, since the data may have grown since.
    const View previous = zoomStack_.back();
    zoomStack_.pop_back();
    if (isZoomed()) {
        showView(previous);
        return;
    }
    invalidate(); // back to the scales, which follow the data again
    updateMenu();
    emit zoomChanged(false);
}

void Chart::resetZoom() {
    if (!isZoomed())
        return;
    // endZoom alone does not invalidate, because setScale, setAxisType and setZeroOrigin
    // invalidate themselves; here nothing else would bring the scales back.
    endZoom();
    invalidate();
}

void Chart::endZoom() {
    if (!isZoomed())
        return;
    zoomStack_.clear();
    updateMenu();
    emit zoomChanged(false);
}

// --- mouse

QWidget* Chart::canvas() const {
    return plot_;
}

QRect Chart::plotArea() const {
    return plot_->axisRect()->rect();
}

QPointF Chart::toPixel(double x, double y, Axis yAxis) const {
    // X always maps through the bottom axis; any yAxis but Y2 maps through the left one.
    return {plot_->xAxis->coordToPixel(x),
            shownAxis(yAxis == Axis::Y2 ? Axis::Y2 : Axis::Y)->coordToPixel(y)};
}

QPointF Chart::pixelOf(int curve, int point) const {
    const QPointF at = this->point(curve, point);
    return toPixel(at.x(), at.y(), curveAxis(curve));
}

void Chart::onMousePress(QMouseEvent* event) {
    // pressed_ is set only for the left button, so a release counts as a click only after a left
    // press.
    pressPos_ = event->pos();
    pressed_ = event->button() == Qt::LeftButton;
}

// A double click arrives as press, release, double click, release: the first release is a
// click, the double click event the double click, and the last release nothing.
void Chart::onMouseRelease(QMouseEvent* event) {
    // Manhattan distance: a move of 2 px across and 1 down gives 3 and still clicks, one of 2 and
    // 2 gives 4 and does not. pressed_ is cleared so a later release without a press is never a
    // click.
    const bool click = pressed_ && event->button() == Qt::LeftButton &&
                       (event->pos() - pressPos_).manhattanLength() <= kClickSlack_px;
    pressed_ = false;
    if (click)
        pick(event->position(), false);
}

void Chart::onMouseDoubleClick(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        pick(event->position(), true);
}

void Chart::pick(const QPointF& pixel, bool doubleClick) {
    // Clicks outside the axis rect, on the axes, titles or legend, pick nothing.
    if (!plot_->axisRect()->rect().contains(pixel.toPoint()))
        return;
    int bestCurve = -1;
    // Starts at infinite distance and replaces only on a strictly smaller squared distance, so on
    // a tie the lower-numbered curve wins; no hit within kClickReach_px emits nothing.
    RecordCurve::Hit best{0, std::numeric_limits<double>::infinity()};
    for (int i = 0; i < curveCount(); ++i) {
        const std::optional<RecordCurve::Hit> hit =
            entry(i).plot->nearestPoint(pixel, kClickReach_px);
        if (hit && hit->distance2_px < best.distance2_px) {
            best = *hit;
            bestCurve = i;
        }
    }
    if (bestCurve >= 0)
        emit pointClicked(bestCurve, static_cast<int>(best.index), doubleClick);
}

// --- menu

void Chart::buildMenu() {
    // actions_ is filled in enum order; the separator follows, so actions owners add sit below the
    // chart's own.
    for (std::size_t i = 0; i < actions_.size(); ++i)
        actions_[i] = menu_->addAction(kActionTexts[i]);
    for (ChartAction checkable : {ChartAction::ZeroOrigin, ChartAction::LogX, ChartAction::LogY})
        action(checkable)->setCheckable(true);
    connect(action(ChartAction::UndoZoom), &QAction::triggered, this, &Chart::undoZoom);
    // triggered passes the checked state, which becomes the new zero origin or axis type directly.
    connect(action(ChartAction::ZeroOrigin), &QAction::triggered, this, &Chart::setZeroOrigin);
    connect(action(ChartAction::LogX), &QAction::triggered, this,
            [this](bool log) { setAxisType(Axis::X, log ? AxisType::Log : AxisType::Linear); });
    connect(action(ChartAction::LogY), &QAction::triggered, this,
            [this](bool log) { setAxisType(Axis::Y, log ? AxisType::Log : AxisType::Linear); });
    connect(action(ChartAction::Print), &QAction::triggered, this, [this] { print(this); });
    menu_->addSeparator();
    connect(menu_, &QMenu::aboutToShow, this, &Chart::updateMenu);
    updateMenu();
}

void Chart::updateMenu() {
    // Also run on aboutToShow, so the checks and enabled states match the chart whoever opens the
    // menu.
    action(ChartAction::UndoZoom)->setEnabled(isZoomed());
    action(ChartAction::ZeroOrigin)->setChecked(zeroOrigin_);
    action(ChartAction::LogX)->setChecked(axisType(Axis::X) == AxisType::Log);
    action(ChartAction::LogX)->setEnabled(canChangeAxisType(Axis::X));
    action(ChartAction::LogY)->setChecked(axisType(Axis::Y) == AxisType::Log);
    action(ChartAction::LogY)->setEnabled(canChangeAxisType(Axis::Y));
}

QAction* Chart::action(ChartAction which) const {
    return actions_[static_cast<std::size_t>(which)];
}

void Chart::showMenu(const QPoint& globalPos) {
    updateMenu();
    menu_->popup(globalPos);
}

// --- output

bool Chart::print(QWidget* parent) {
    // Landscape at high resolution; without a parent the chooser's dialog is parented to the
    // chart.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    if (!choosePrinter(printer, parent ? parent : this))
        return false;
    printTo(printer);
    return true;
}

void Chart::printTo(QPrinter& printer) {
    // The target is the whole printable page in the printer's device pixels.
    QPainter painter(&printer);
    render(painter, QRectF(0, 0, printer.width(), printer.height()));
}

bool Chart::savePdf(const QString& path) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageOrientation(QPageLayout::Landscape);
    writer.setTitle(title_);
    QPainter painter;
    // begin fails when the file cannot be opened for writing; the result of end is returned too.
    if (!painter.begin(&writer))
        return false;
    render(painter, QRectF(0, 0, writer.width(), writer.height()));
    return painter.end();
}

// Drawn as a recorded picture, since the target painter is someone else's (a report's page),
// at the size the target has on a 96-dpi screen and scaled onto it. A picture plays itself
// scaled by the device's resolution over its own, so that part of the scale is left to it.
void Chart::render(QPainter& painter, const QRectF& target) {
    // Pending scale changes are applied so the output matches what the screen would show. A target
    // 11000 units wide on a 1200-dpi device is laid out 880 px wide, as on a 96-dpi screen; max
    // keeps a tiny target from giving a zero size.
    refreshRanges();
    const QPaintDevice& device = *painter.device();
    const int width =
        std::max(1, int(std::lround(target.width() * kLayoutDpi / device.logicalDpiX())));
    const int height =
        std::max(1, int(std::lround(target.height() * kLayoutDpi / device.logicalDpiY())));
    QPicture picture;
    QCPPainter recorder;
    recorder.begin(&picture);
    recorder.setMode(QCPPainter::pmVectorized);
    plot_->toPainter(&recorder, width, height);
    recorder.end();

    // The picture plays itself scaled by the device's dpi over its own, so that share is divided
    // out of the scale, leaving the factor from layout pixels to target units.
    const double playedX = double(device.logicalDpiX()) / picture.logicalDpiX();
    const double playedY = double(device.logicalDpiY()) / picture.logicalDpiY();
    painter.save();
    painter.translate(target.topLeft());
    painter.scale(target.width() / width / playedX, target.height() / height / playedY);
    painter.drawPicture(0, 0, picture);
    painter.restore();
    queueRedraw(); // lays the screen out again
}

} // namespace qdx::chart
