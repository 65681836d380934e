/*
 * Lays out a report into pages before anything is painted. BandReader turns a band and a row into
 * a PlacedBand: it reads each label and field text, places cell texts after measuring their
 * columns' labels, and raises the band's height to the bottom of any wrapped text. Paginator walks
 * the title, then the detail chain and groups per row, then the summary, stacking bands down the
 * page. A band that would cross the body bottom, which is the page height less the footer, starts
 * a new page.
 */
#include "platform/report/ReportLayout.h"

#include "platform/report/PageGeometry.h"
#include "platform/report/Report.h"
#include "platform/report/RowSource.h"

#include <QFontMetricsF>

#include <algorithm>
#include <optional>

namespace qdx::report {

namespace {

// Room between a column's longest label and its values.
constexpr double kLabelGap_mm = 1.5;

// What a label and a field have in common.
struct TextElement {
    const TextStyle& style;
    const QRectF& rect_mm;
    const std::optional<Cell>& cell;
};

std::optional<TextElement> asText(const Element& element) {
    if (const auto* label = std::get_if<LabelElement>(&element))
        return TextElement{label->style, label->rect_mm, label->cell};
    if (const auto* field = std::get_if<FieldElement>(&element))
        return TextElement{field->style, field->rect_mm, field->cell};
    return std::nullopt;
}

// Which text an element prints for a row, where it stands and how far down a wrapped text
// reaches.
class BandReader {
public:
    BandReader(const QFont& font, const PageGeometry& geometry)
        : font_(font), geometry_(geometry) {}

    // The band read for a row, placed at the top of a page.
    PlacedBand read(const Band& band, const RowContext& row) const {
        // The height starts at the band's own height and only grows, so a band is never shorter
        // than it was set.
        PlacedBand placed;
        placed.band = &band;
        placed.height_px = geometry_.y_px(band.height_mm());
        for (const Element& element : band.elements())
            placed.texts.push_back(textOf(element, row));
        placed.rects_mm = place(band, placed.texts);
        for (size_t i = 0; i < placed.texts.size(); ++i) {
            placed.height_px =
                std::max(placed.height_px,
                         wrappedBottom_px(band.elements()[i], placed.rects_mm[i], placed.texts[i]));
        }
        return placed;
    }

private:
    static QString textOf(const Element& element, const RowContext& row) {
        if (const auto* label = std::get_if<LabelElement>(&element))
            return label->text;
        if (const auto* field = std::get_if<FieldElement>(&element))
            return field->format(field->value.read(row));
        return {};
    }

    // Each text's rectangle: its own, or its cell's once the column's labels are measured.
    std::vector<QRectF> place(const Band& band, const std::vector<QString>& texts) const {
        const std::vector<Column>& columns = band.columns();
        // rooms[c] is the widest non-empty index-0 text of column c plus kLabelGap_mm, so labels
        // of 18 mm and 22.5 mm give 24 mm. A column with no such text keeps 0.
        std::vector<double> rooms(columns.size(), 0);
        for (size_t i = 0; i < texts.size(); ++i) {
            const auto text = asText(band.elements()[i]);
            if (text && text->cell && text->cell->index == 0 && !texts[i].isEmpty()) {
                double& room = rooms.at(size_t(text->cell->column));
                room = std::max(room, width_mm(text->style, texts[i]) + kLabelGap_mm);
            }
        }
        std::vector<QRectF> rects;
        for (const Element& element : band.elements()) {
            const auto text = asText(element);
            if (!text) {
                rects.emplace_back();
                continue;
            }
            QRectF rect = text->rect_mm;
            if (text->cell) {
                const Cell& cell = *text->cell;
                const Column& column = columns.at(size_t(cell.column));
                const double room = rooms[size_t(cell.column)];
                const double right = column.x_mm + column.width_mm;
                // Index 0 is the label cell, exactly as wide as the room. With fixed cell widths,
                // cell n starts n-1 widths after the room and spans span widths, or runs to the
                // column's right edge when span is not positive. Without cell widths it runs from
                // the room to the right edge. With x 20, room 24 and width 15, cell 2 starts at 59
                // mm.
                if (cell.index == 0) {
                    rect.setLeft(column.x_mm);
                    rect.setWidth(room);
                } else if (column.cellWidth_mm > 0) {
                    rect.setLeft(column.x_mm + room + (cell.index - 1) * column.cellWidth_mm);
                    rect.setWidth(cell.span > 0 ? cell.span * column.cellWidth_mm
                                                : right - rect.left());
                } else {
                    rect.setLeft(column.x_mm + room);
                    rect.setWidth(right - rect.left());
                }
            }
            rects.push_back(rect);
        }
        return rects;
    }

    double width_mm(const TextStyle& style, const QString& text) const {
        const QFontMetricsF metrics(styledFont(font_, style), &geometry_.device());
        return metrics.horizontalAdvance(text) / geometry_.x_px(1);
    }

    double wrappedBottom_px(const Element& element, const QRectF& rect_mm,
                            const QString& text) const {
        const auto textElement = asText(element);
        if (!textElement || !textElement->style.wordWrap)
            return 0;
        const TextStyle& style = textElement->style;
        const QRectF box = geometry_.toPx(rect_mm, 0);
        const QFontMetricsF metrics(styledFont(font_, style), &geometry_.device());
        // The measuring box is as tall as the page's content, so the full wrapped height is found
        // rather than cut at the element's height.
        const QRectF page(box.x(), box.y(), box.width(), geometry_.content_px().height());
        const QRectF needed = metrics.boundingRect(page, textFlags(style), text);
        // The result is relative to the band's top; a text shorter than its box keeps the box's
        // own bottom.
        return box.y() + std::max(box.height(), needed.height());
    }

    const QFont& font_;
    const PageGeometry& geometry_;
};

// A band with no height and no elements is skipped; a zero-height band with elements still prints.
bool isBlank(const Band& band) {
    return band.height_mm() <= 0 && band.elements().empty();
}

class Paginator {
public:
    Paginator(const Report& report, const PageGeometry& geometry)
        : report_(report), reader_(report.font(), geometry),
          pageHeight_px_(geometry.content_px().height()) {}

    std::vector<LaidOutPage> run() {
        // The first page opens before the title, so the title follows a page header printed there.
        startPage();
        placeChain(report_.titleBand(), {});
        if (const RowSource* rows = report_.dataSource()) {
            for (int row = 0; row < rows->rowCount(); ++row) {
                // The hook runs before the row's bands are read, so groups that follow the owner's
                // cursors see this row.
                if (report_.rowHook())
                    report_.rowHook()(row);
                placeRecord({rows, row});
            }
        } else {
            placeRecord({});
        }
        placeChain(report_.summary(), {});
        // Earlier pages got their footer through newPage; the last gets one only when
        // pageFooterOnLastPage is set.
        finishPage(true);
        return std::move(pages_);
    }

private:
    void placeRecord(const RowContext& row) {
        placeChain(report_.detail(), row);
        for (const auto& group : report_.subDetails())
            placeGroup(*group, row);
    }

    // A band when it is on, then its children in order whether it is on or not.
    void placeChain(const Band& band, const RowContext& row) {
        if (band.isEnabled() && !isBlank(band))
            placeBody(reader_.read(band, row));
        for (const auto& child : band.children())
            placeChain(*child, row);
    }

    void placeGroup(const SubDetail& group, const RowContext& master) {
        if (!group.band().isEnabled())
            return;
        const RowSource* rows = group.rows();
        const int count = rows ? rows->rowCount() : 0;
        if (count == 0 && !group.printIfEmpty())
            return;
        std::optional<PlacedBand> header;
        if (group.header().isEnabled() && !isBlank(group.header()))
            header = reader_.read(group.header(), master);
        std::optional<PlacedBand> first;
        if (count > 0)
            first = reader_.read(group.band(), {rows, 0});
        // Titles never stay alone at the foot of a page.
        const double keep_px = (header ? header->height_px : 0) + (first ? first->height_px : 0);
        // The header and first row are measured together so they move to a new page as a pair. A
        // page with no body yet never breaks, because nothing would be gained.
        if (!fits(keep_px) && bodyOnPage_)
            newPage();
        if (header)
            placeBody(*header);
        // This is set only after the header is placed, so a break just before does not repeat it.
        // It is reset after the rows so later bands don't get it.
        repeatedHeader_ = group.repeatHeader() ? header : std::nullopt;
        for (int row = 0; row < count; ++row) {
            // Row 0 reuses the band read for the keep test, so its values are read once.
            placeBody(row == 0 ? std::move(*first) : reader_.read(group.band(), {rows, row}));
            for (const auto& child : group.band().children())
                placeChain(*child, {rows, row});
        }
        repeatedHeader_.reset();
    }

    bool fits(double height_px) const { return y_px_ + height_px <= bodyBottom_px_; }

    void placeBody(PlacedBand band) {
        // A band too tall for the space left still goes onto a page that has no body yet, rather
        // than breaking again.
        if (!fits(band.height_px) && bodyOnPage_)
            newPage();
        put(std::move(band));
        bodyOnPage_ = true;
    }

    void put(PlacedBand band) {
        band.top_px = y_px_;
        y_px_ += band.height_px;
        pages_.back().bands.push_back(std::move(band));
    }

    void newPage() {
        finishPage(false);
        startPage();
        // The repeated header is put rather than placed, so bodyOnPage_ stays false and the next
        // row goes onto this page even when it doesn't fit.
        if (repeatedHeader_)
            put(*repeatedHeader_);
    }

    void startPage() {
        pages_.emplace_back();
        y_px_ = 0;
        bodyOnPage_ = false;
        // The footer is read for each page and its height is reserved before any band is placed.
        footer_.reset();
        const Band& footer = report_.pageFooter();
        bodyBottom_px_ = pageHeight_px_;
        if (footer.isEnabled() && !isBlank(footer)) {
            footer_ = reader_.read(footer, {});
            bodyBottom_px_ -= footer_->height_px;
        }
        const Band& header = report_.pageHeader();
        const bool firstPage = pages_.size() == 1;
        if (header.isEnabled() && !isBlank(header) &&
            (!firstPage || report_.pageHeaderOnFirstPage()))
            put(reader_.read(header, {}));
    }

    void finishPage(bool lastPage) {
        if (!footer_ || (lastPage && !report_.pageFooterOnLastPage()))
            return;
        // The footer sits at the body bottom, directly above the page's end, not below the last
        // band.
        footer_->top_px = bodyBottom_px_;
        pages_.back().bands.push_back(std::move(*footer_));
    }

    const Report& report_;
    BandReader reader_;
    double pageHeight_px_;
    std::vector<LaidOutPage> pages_;
    double y_px_ = 0;
    double bodyBottom_px_ = 0;
    bool bodyOnPage_ = false;
    std::optional<PlacedBand> footer_;
    std::optional<PlacedBand> repeatedHeader_;
};

} // namespace

std::vector<LaidOutPage> layOut(const Report& report, const PageGeometry& geometry) {
    return Paginator(report, geometry).run();
}

} // namespace qdx::report
