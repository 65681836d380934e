/*
 * Adapts QCustomPlot's curve to CurveData. Each draw compares a snapshot of the data version, axis
 * ranges and kinds, plot rectangle, output kind, line presence and mark size with the last one.
 * Only on a change does it rerun the thinning and reload QCPCurve's data with the chosen line
 * points, keyed by record index. QCPCurve then draws the line. The marks follow from their own
 * index list: as separate vector shapes for vector output, or as one cached pixmap stamped per
 * point on screen. nearestPoint scans every drawable point against the current axes, independent
 * of thinning.
 */
#include "platform/chart/RecordCurve.h"

#include "platform/chart/Thinning.h"

#include <cmath>

namespace qdx::chart {

namespace {

// A vector output (PDF, printer) is looked at closer than a screen: thin on finer grids.
constexpr double kScreenCell_px = 1.0;
constexpr double kVectorCell_px = 0.25;
// Marks closer than this share of their size to a drawn one add nothing to be seen.
constexpr double kScreenMarkShare = 0.5;
// Example: a mark of size 8 gets a 4 px mark cell on screen (max(1, 8 x 0.5)) and a 1 px cell in
// vector output (max(0.25, 8 x 0.125)).
constexpr double kVectorMarkShare = 0.125;

bool isLog(const QCPAxis& axis) {
    return axis.scaleType() == QCPAxis::stLogarithmic;
}

AxisMap mapOf(const QCPAxis& axis) {
    const bool log = isLog(axis);
    const QCPRange range = axis.range();
    const double lower = log ? std::log10(range.lower) : range.lower;
    const double upper = log ? std::log10(range.upper) : range.upper;
    const double from = axis.coordToPixel(range.lower);
    const double to = axis.coordToPixel(range.upper);
    // Scale is derived from the pixel positions of the range's two ends. Example: range 0..10
    // drawn from pixel 400 up to pixel 100 gives scale -30, so value 5 maps to 250.
    return {log, lower, from, (to - from) / (upper - lower)};
}

} // namespace

RecordCurve::RecordCurve(QCPAxis* keyAxis, QCPAxis* valueAxis)
    : QCPCurve(keyAxis, valueAxis), markStyle_(QCPScatterStyle::ssNone) {
    setSelectable(QCP::stNone);
}

void RecordCurve::setMarkStyle(const QCPScatterStyle& style) {
    markStyle_ = style;
    // Clearing the image makes markImage redraw with the new shape, and dropping the snapshot
    // forces a rethinning, since the mark size or its absence may have changed.
    markImage_ = QPixmap();
    drawn_.reset();
}

void RecordCurve::draw(QCPPainter* painter) {
    const bool vectorized = painter->modes().testFlag(QCPPainter::pmVectorized);
    // Must run before QCPCurve::draw, so the line is drawn from data thinned for this frame's axes
    // and size.
    refresh(vectorized);
    QCPCurve::draw(painter);
    drawMarks(painter, vectorized);
}

void RecordCurve::refresh(bool vectorized) {
    const QCPAxis& key = *keyAxis();
    const QCPAxis& value = *valueAxis();
    const Drawn wanted{
        points_.version(), key.range(),           value.range(),
        isLog(key),        isLog(value),          key.axisRect()->rect(),
        vectorized,        lineStyle() != lsNone, markStyle_.isNone() ? 0.0 : markStyle_.size()};
    // A repaint with nothing changed reuses both index lists as they are.
    if (drawn_ == wanted)
        return;
    drawn_ = wanted;

    const double lineCell = vectorized ? kVectorCell_px : kScreenCell_px;
    const double markShare = vectorized ? kVectorMarkShare : kScreenMarkShare;
    const QRect& rect = wanted.rect;
    // A cell of 0 switches that kind of thinning off entirely, so a curve without marks builds no
    // mark grid.
    const DrawView view{double(rect.left()),
                        double(rect.top()),
                        double(rect.right()),
                        double(rect.bottom()),
                        wanted.line ? lineCell : 0.0,
                        wanted.markSize > 0 ? std::max(lineCell, wanted.markSize * markShare)
                                            : 0.0};
    PointsToDraw picked = pointsToDraw(points_, mapOf(key), mapOf(value), view);
    QVector<QCPCurveData> line;
    line.reserve(static_cast<qsizetype>(picked.line.size()));
    for (std::size_t i : picked.line)
        line.append(QCPCurveData(double(i), points_.xs()[i], points_.ys()[i]));
    // The second argument tells QCP the data is already sorted by key, which holds since thinning
    // emits indices in ascending order.
    data()->set(line, true);
    marks_ = std::move(picked.marks);
}

void RecordCurve::drawMarks(QCPPainter* painter, bool vectorized) {
    if (markStyle_.isNone() || marks_.empty())
        return;
    if (vectorized) {
        applyScattersAntialiasingHint(painter);
        markStyle_.applyTo(painter, mPen);
        for (std::size_t i : marks_)
            markStyle_.drawShape(painter, coordsToPixels(points_.xs()[i], points_.ys()[i]));
        return;
    }
    const QPixmap& image = markImage(painter->device()->devicePixelRatioF());
    // Offsets by half the image's logical size so each stamped image is centred on its point.
    const QPointF centre(image.width() / image.devicePixelRatioF() / 2,
                         image.height() / image.devicePixelRatioF() / 2);
    for (std::size_t i : marks_)
        painter->drawPixmap(coordsToPixels(points_.xs()[i], points_.ys()[i]) - centre, image);
}

const QPixmap& RecordCurve::markImage(double pixelRatio) {
    // Leaves room for the pen width plus a pixel on each side for antialiased edges; size 6 with
    // pen 1 gives 9. The image is rebuilt only when none exists or the pixel ratio changed.
    const double side = std::ceil(markStyle_.size() + mPen.widthF() + 2);
    if (markImage_.isNull() || markImage_.devicePixelRatioF() != pixelRatio) {
        // Physical size grows with the ratio while the logical size stays `side`.
        QPixmap image(QSize(int(side * pixelRatio), int(side * pixelRatio)));
        image.setDevicePixelRatio(pixelRatio);
        image.fill(Qt::transparent);
        QCPPainter painter(&image);
        painter.setAntialiasing(true);
        markStyle_.applyTo(&painter, mPen);
        markStyle_.drawShape(&painter, QPointF(side / 2, side / 2));
        painter.end();
        markImage_ = image;
    }
    return markImage_;
}

void RecordCurve::drawLegendIcon(QCPPainter* painter, const QRectF& rect) const {
    QCPCurve::drawLegendIcon(painter, rect);
    if (markStyle_.isNone())
        return;
    applyScattersAntialiasingHint(painter);
    markStyle_.applyTo(painter, mPen);
    markStyle_.drawShape(painter, rect.center());
}

std::optional<RecordCurve::Hit> RecordCurve::nearestPoint(const QPointF& pixel,
                                                          double reach_px) const {
    const AxisMap x = mapOf(*keyAxis());
    const AxisMap y = mapOf(*valueAxis());
    std::optional<Hit> best;
    // Starting from the reach squared rejects points beyond reach with no separate test.
    double bestDistance2 = reach_px * reach_px;
    const std::vector<double>& xs = points_.xs();
    const std::vector<double>& ys = points_.ys();
    for (std::size_t i = 0; i < xs.size(); ++i) {
        if (!isDrawable(xs[i], ys[i], x.log, y.log))
            continue;
        const double dx = x.pixel(xs[i]) - pixel.x();
        const double dy = y.pixel(ys[i]) - pixel.y();
        const double distance2 = dx * dx + dy * dy;
        // Once a best exists, bestDistance2 equals its distance, so an equally near later point
        // fails the strict test and the earliest record index wins a tie.
        if (distance2 <= bestDistance2 && (!best || distance2 < best->distance2_px)) {
            best = Hit{i, distance2};
            bestDistance2 = distance2;
        }
    }
    return best;
}

} // namespace qdx::chart
