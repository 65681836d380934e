#pragma once
// One band of a report: a strip of the page's width, a height in millimetres and what is drawn
// on it (labels, fields, page numbers, lines, frames, charts), placed in millimetres from the
// band's top-left corner. A band can be switched off at run time; its child bands follow it
// and print whether or not it does, so a chain of optional bands keeps its order.

#include "platform/report/Value.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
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

// Draws a chart into its rectangle (device pixels) with the report's painter, clipped to it.
using ChartPainter = std::function<void(QPainter&, const QRectF&)>;

struct LabelElement {
    QRectF rect_mm;
    QString text;
    TextStyle style;
};

struct FieldElement {
    QRectF rect_mm;
    Value value;
    Format format;
    TextStyle style;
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

    // A band printed right after this one (after the children added before it), with the same
    // row.
    Band& addChild(const QString& name, double height_mm);

    const std::vector<Element>& elements() const { return elements_; }
    const std::vector<std::unique_ptr<Band>>& children() const { return children_; }
    // This band or one of its descendants by name; nullptr when none has it.
    Band* find(const QString& name);

private:
    QString name_;
    double height_mm_;
    bool enabled_ = true;
    std::vector<Element> elements_;
    std::vector<std::unique_ptr<Band>> children_;
};

} // namespace qdx::report
