/*
 * Converts report millimetres to device pixels with a separate ratio per axis, taken from the
 * device's logical DPI and measured from the printable area's top-left. It also turns a text style
 * into a font and drawText flags.
 */
#include "platform/report/PageGeometry.h"

#include <QPagedPaintDevice>

namespace qdx::report {

namespace {

constexpr double kMmPerInch = 25.4;

} // namespace

// At 300 dpi a ratio is 300 / 25.4, about 11.81 px per mm, so 10 mm becomes about 118 px.
PageGeometry::PageGeometry(QPagedPaintDevice& device)
    : device_(&device), pxPerMmX_(device.logicalDpiX() / kMmPerInch),
      pxPerMmY_(device.logicalDpiY() / kMmPerInch),
      content_px_(device.pageLayout().paintRectPixels(device.logicalDpiY()).size()) {}

QRectF PageGeometry::toPx(const QRectF& rect_mm, double bandTop_px) const {
    return {x_px(rect_mm.x()), bandTop_px + y_px(rect_mm.y()), x_px(rect_mm.width()),
            y_px(rect_mm.height())};
}

QPointF PageGeometry::toPx(const QPointF& point_mm, double bandTop_px) const {
    return {x_px(point_mm.x()), bandTop_px + y_px(point_mm.y())};
}

QFont styledFont(const QFont& base, const TextStyle& style) {
    QFont font = base;
    if (style.pointSize > 0)
        font.setPointSizeF(style.pointSize);
    font.setBold(style.bold);
    font.setItalic(style.italic);
    // Without ligatures a report's "fi" stays two letters that a reader can search and copy.
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
    return font;
}

int textFlags(const TextStyle& style) {
    if (!style.wordWrap)
        return int(style.alignment) | Qt::TextDontClip;
    // Word wrap keeps only the horizontal alignment and pins the text to the top of its box.
    return int(style.alignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop | Qt::TextWordWrap;
}

} // namespace qdx::report
