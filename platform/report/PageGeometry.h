#pragma once
// Millimetres of the report on the pixels of one paged device. The painter is never scaled, so
// fonts keep their point sizes on every device; positions are converted instead.

#include "platform/report/Band.h"

#include <QFont>
#include <QRectF>
#include <QSizeF>

class QPagedPaintDevice;
class QPaintDevice;

namespace qdx::report {

class PageGeometry {
public:
    // The device's page layout gives the printable area; painting starts at its top-left.
    explicit PageGeometry(QPagedPaintDevice& device);

    QPaintDevice& device() const { return *device_; }
    const QSizeF& content_px() const { return content_px_; }
    double x_px(double x_mm) const { return x_mm * pxPerMmX_; }
    double y_px(double y_mm) const { return y_mm * pxPerMmY_; }
    // A band's rectangle or point on a band whose top is at bandTop_px.
    QRectF toPx(const QRectF& rect_mm, double bandTop_px) const;
    QPointF toPx(const QPointF& point_mm, double bandTop_px) const;

private:
    QPaintDevice* device_;
    double pxPerMmX_;
    double pxPerMmY_;
    QSizeF content_px_;
};

// The report's base font with a text element's style.
QFont styledFont(const QFont& base, const TextStyle& style);
// The QPainter::drawText flags of a style: long single lines run past their box rather than
// being cut, so no value is ever lost from the page.
int textFlags(const TextStyle& style);

} // namespace qdx::report
