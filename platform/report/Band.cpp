/*
 * Builds a band's tree: the element adders append to elements_ in call order and return the band
 * for chaining, columns are kept by index for the cells of later texts, and child bands are held
 * through unique_ptr, so the reference addChild returns stays valid as more children are added.
 */
#include "platform/report/Band.h"

#include <utility>

namespace qdx::report {

Band::Band(QString name, double height_mm) : name_(std::move(name)), height_mm_(height_mm) {}

Band& Band::addLabel(const QRectF& rect_mm, const QString& text, const TextStyle& style) {
    elements_.push_back(LabelElement{rect_mm, text, style, std::nullopt});
    return *this;
}

Band& Band::addField(const QRectF& rect_mm, Value value, Format format, const TextStyle& style) {
    // An empty format takes plainText, so no field element is stored without one.
    if (!format)
        format = plainText;
    elements_.push_back(
        FieldElement{rect_mm, std::move(value), std::move(format), style, std::nullopt});
    return *this;
}

int Band::addColumn(const Column& column) {
    columns_.push_back(column);
    // The index of the column just added, which Cell::column names.
    return int(columns_.size()) - 1;
}

QRectF Band::cellRow(const Cell& cell, double top_mm) const {
    // Left edge and height come from the column; the width stays 0 until layout places the text in
    // its cell.
    return {columns_.at(size_t(cell.column)).x_mm, top_mm, 0,
            columns_.at(size_t(cell.column)).row_mm};
}

Band& Band::addLabel(const Cell& cell, double top_mm, const QString& text, const TextStyle& style) {
    elements_.push_back(LabelElement{cellRow(cell, top_mm), text, style, cell});
    return *this;
}

Band& Band::addField(const Cell& cell, double top_mm, Value value, Format format,
                     const TextStyle& style) {
    if (!format)
        format = plainText;
    elements_.push_back(
        FieldElement{cellRow(cell, top_mm), std::move(value), std::move(format), style, cell});
    return *this;
}

Band& Band::addPageNumber(const QRectF& rect_mm, const QString& pattern, const TextStyle& style) {
    elements_.push_back(PageNumberElement{rect_mm, pattern, style});
    return *this;
}

Band& Band::addLine(const QPointF& from_mm, const QPointF& to_mm, double width_mm) {
    elements_.push_back(LineElement{from_mm, to_mm, width_mm});
    return *this;
}

Band& Band::addFrame(const QRectF& rect_mm, double width_mm) {
    elements_.push_back(FrameElement{rect_mm, width_mm});
    return *this;
}

Band& Band::addChart(const QRectF& rect_mm, ChartPainter paint) {
    elements_.push_back(ChartElement{rect_mm, std::move(paint)});
    return *this;
}

Band& Band::addChild(const QString& name, double height_mm) {
    children_.push_back(std::make_unique<Band>(name, height_mm));
    return *children_.back();
}

Band* Band::find(const QString& name) {
    // Depth-first in child order, this band first: the first band with that name wins.
    if (name_ == name)
        return this;
    for (const auto& child : children_) {
        if (Band* found = child->find(name))
            return found;
    }
    return nullptr;
}

} // namespace qdx::report
