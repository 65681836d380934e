/*
 * Paints a laid-out page band by band. BandPainter walks each placed band's elements alongside the
 * texts and millimetre rectangles that layout stored for each element, and dispatches on the
 * element's variant type. Texts, lines and frames are drawn in black at positions that
 * PageGeometry converts relative to the band's top. Charts draw themselves into a clipped
 * rectangle, and page numbers are formatted from the numbering given for the page.
 */
#include "platform/report/PagePainter.h"

#include "platform/report/PageGeometry.h"

#include <QPainter>

#include <algorithm>

namespace qdx::report {

namespace {

class BandPainter {
public:
    BandPainter(QPainter& painter, const QFont& font, const PageGeometry& geometry,
                PageNumbering numbering)
        : painter_(painter), font_(font), geometry_(geometry), numbering_(numbering) {}

    // Index i addresses elements, texts and rects_mm together, so layout must have produced one
    // text and one rectangle per element, in the band's element order.
    void paint(const PlacedBand& placed) {
        const std::vector<Element>& elements = placed.band->elements();
        for (size_t i = 0; i < elements.size(); ++i)
            paintElement(elements[i], placed.texts[i], placed.rects_mm[i], placed);
    }

private:
    void paintElement(const Element& element, const QString& text, const QRectF& placed_mm,
                      const PlacedBand& band) {
        const double top_px = band.top_px;
        // Labels and fields use the rectangle layout placed, which a column cell may have moved. A
        // page number keeps its own rectangle and fills its pattern's first placeholder with the
        // page and the next with the page count.
        if (const auto* label = std::get_if<LabelElement>(&element))
            paintText(placed_mm, label->style, text, band);
        else if (const auto* field = std::get_if<FieldElement>(&element))
            paintText(placed_mm, field->style, text, band);
        else if (const auto* number = std::get_if<PageNumberElement>(&element))
            paintText(number->rect_mm, number->style,
                      number->pattern.arg(numbering_.page).arg(numbering_.pageCount), band);
        else if (const auto* line = std::get_if<LineElement>(&element))
            paintLine(*line, top_px);
        else if (const auto* frame = std::get_if<FrameElement>(&element))
            paintFrame(*frame, top_px);
        else if (const auto* chart = std::get_if<ChartElement>(&element))
            paintChart(*chart, top_px);
    }

    // Wrapped text may reach down to the foot of its band, which layout made tall enough.
    void paintText(const QRectF& rect_mm, const TextStyle& style, const QString& text,
                   const PlacedBand& band) {
        QRectF box = geometry_.toPx(rect_mm, band.top_px);
        // When layout raised the band's height_px to a wrapped text's bottom, this stretches the
        // box that far so no line is cut.
        if (style.wordWrap)
            box.setBottom(std::max(box.bottom(), band.top_px + band.height_px));
        painter_.setFont(styledFont(font_, style));
        painter_.setPen(Qt::black);
        painter_.drawText(box, textFlags(style), text);
    }

    void paintLine(const LineElement& line, double top_px) {
        painter_.setPen(pen(line.width_mm));
        painter_.drawLine(geometry_.toPx(line.from_mm, top_px), geometry_.toPx(line.to_mm, top_px));
    }

    void paintFrame(const FrameElement& frame, double top_px) {
        painter_.setPen(pen(frame.width_mm));
        painter_.setBrush(Qt::NoBrush);
        painter_.drawRect(geometry_.toPx(frame.rect_mm, top_px));
    }

    void paintChart(const ChartElement& chart, double top_px) {
        const QRectF rect = geometry_.toPx(chart.rect_mm, top_px);
        // save and restore keep the clip and chart font from reaching later elements.
        painter_.save();
        painter_.setClipRect(rect);
        painter_.setFont(styledFont(font_, {}));
        chart.paint(painter_, rect);
        painter_.restore();
    }

    QPen pen(double width_mm) const {
        // The width is scaled by the vertical ratio; flat caps end the line exactly at its end
        // points.
        QPen pen(Qt::black, geometry_.y_px(width_mm));
        pen.setCapStyle(Qt::FlatCap);
        return pen;
    }

    QPainter& painter_;
    const QFont& font_;
    const PageGeometry& geometry_;
    PageNumbering numbering_;
};

} // namespace

void paintPage(QPainter& painter, const LaidOutPage& page, PageNumbering numbering,
               const QFont& font, const PageGeometry& geometry) {
    BandPainter bandPainter(painter, font, geometry, numbering);
    for (const PlacedBand& placed : page.bands)
        bandPainter.paint(placed);
}

} // namespace qdx::report
