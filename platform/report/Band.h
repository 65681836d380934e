#pragma once
// One band of a report: a strip of the page's width, a height in millimetres and what is drawn
// on it (labels, fields, page numbers, lines, frames, charts), placed in millimetres from the
// band's top-left corner. A band can be switched off at run time; its child bands follow it
// and print whether or not it does, so a chain of optional bands keeps its order.
// Texts that stand in a column of label-and-value rows are placed when the band is laid out,
// once the font that prints them is known.

#include "platform/report/Value.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class QPainter;

namespace qdx::report {

// How a text element is written. A point size of 0 takes the report's font size.
struct TextStyle {
    double pointSize = 0;
    bool bold = false;
    bool italic = false;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    // Breaks long text into lines inside the element's width from its top; the band grows to
    // hold them.
    bool wordWrap = false;
};

// Label-and-value rows that share their values' left edge. The labels' room is the widest label
// of the column as the device prints it, and a gap: whatever font stands in for the one asked
// for, no value runs under its label and the values stay in line. The values follow in cells of
// a fixed width, or in one cell reaching to the column's right edge.
struct Column {
    double x_mm = 0;
    double width_mm = 0;
    double row_mm = 0;       // the height of a text in the column
    double cellWidth_mm = 0; // 0: one value cell to the right edge
};

// A text's place in a column: cell 0 is the labels' room, cells 1, 2, ... the values'. A value
// may span several cells, or (span 0) reach to the column's right edge.
struct Cell {
    int column = 0;
    int index = 0;
    int span = 1;
};

// Draws a chart into its rectangle (device pixels) with the report's painter, clipped to it.
using ChartPainter = std::function<void(QPainter&, const QRectF&)>;

// A text in a column takes its left edge and width from the column when laid out; its rect
// gives the top and height.
struct LabelElement {
    QRectF rect_mm;
    QString text;
    TextStyle style;
    std::optional<Cell> cell;
};

struct FieldElement {
    QRectF rect_mm;
    Value value;
    Format format;
    TextStyle style;
    std::optional<Cell> cell;
};

// "%1" is the page number, "%2" the number of pages.
struct PageNumberElement {
    QRectF rect_mm;
    QString pattern;
    TextStyle style;
};

struct LineElement {
    QPointF from_mm;
    QPointF to_mm;
    double width_mm;
};

struct FrameElement {
    QRectF rect_mm;
    double width_mm;
};

struct ChartElement {
    QRectF rect_mm;
    ChartPainter paint;
};

using Element = std::variant<LabelElement, FieldElement, PageNumberElement, LineElement,
                             FrameElement, ChartElement>;

class Band {
public:
    static constexpr double kPen_mm = 0.2;

    Band(QString name, double height_mm);
    Band(const Band&) = delete;
    Band& operator=(const Band&) = delete;

    const QString& name() const { return name_; }
    double height_mm() const { return height_mm_; }
    void setHeight_mm(double height_mm) { height_mm_ = height_mm; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }

    Band& addLabel(const QRectF& rect_mm, const QString& text, const TextStyle& style = {});
    // Without a format the value prints as plainText().
    Band& addField(const QRectF& rect_mm, Value value, Format format = {},
                   const TextStyle& style = {});
    Band& addPageNumber(const QRectF& rect_mm, const QString& pattern = QStringLiteral("Page %1"),
                        const TextStyle& style = {});
    Band& addLine(const QPointF& from_mm, const QPointF& to_mm, double width_mm = kPen_mm);
    Band& addFrame(const QRectF& rect_mm, double width_mm = kPen_mm);
    Band& addChart(const QRectF& rect_mm, ChartPainter paint);

    // A column of label-and-value rows; returns its number for the cells of its texts.
    int addColumn(const Column& column);
    const std::vector<Column>& columns() const { return columns_; }
    // A text in a cell of a column, at top_mm from the band's top.
    Band& addLabel(const Cell& cell, double top_mm, const QString& text,
                   const TextStyle& style = {});
    Band& addField(const Cell& cell, double top_mm, Value value, Format format = {},
                   const TextStyle& style = {});

    // A band printed right after this one (after the children added before it), with the same
    // row.
    Band& addChild(const QString& name, double height_mm);

    const std::vector<Element>& elements() const { return elements_; }
    const std::vector<std::unique_ptr<Band>>& children() const { return children_; }
    // This band or one of its descendants by name; nullptr when none has it.
    Band* find(const QString& name);

private:
    // The row of a text in a cell, before the column places it; a cell of an unknown column is
    // an std::out_of_range.
    QRectF cellRow(const Cell& cell, double top_mm) const;

    QString name_;
    double height_mm_;
    bool enabled_ = true;
    std::vector<Element> elements_;
    std::vector<Column> columns_;
    std::vector<std::unique_ptr<Band>> children_;
};

} // namespace qdx::report
