/*
 * Lays out the set report once, in the constructor, as bands over the graph module's tables. There
 * is a page header and title, a detail band with the header fields of TblOscExp, a sub-detail with
 * one line per run of TblOscSrExp through runs_, and a summary holding the moduli chart. Field
 * values and the chart are read through closures when the report renders, so each output shows the
 * tables as they are at that moment. writePdf and preview only run the built report.
 */
#include "oscanalysis/browser/TOmbriskReport.h"

#include "oscanalysis/data/TDMGraph.h"
#include "platform/chart/Chart.h"
#include "platform/db/FieldValue.h"

#include <QPainter>

#include <algorithm>

namespace qdx::oscbrowser {

namespace {

using report::Band;
using report::TextStyle;
using report::Value;

// Layout units are millimetres; 190 mm is the width every band fills.
constexpr double kRow_mm = 5;
constexpr double kLabel_mm = 22;
constexpr double kPageWidth_mm = 190;

TextStyle bold(double pointSize = 0) {
    TextStyle style;
    style.bold = true;
    style.pointSize = pointSize;
    return style;
}

// A field of the table's current record as the grids show it (its display format).
Value shown(const db::Table& table, const QString& column) {
    // The closure holds the table's address, so the value is read at render time from whatever
    // record is current; an inactive or empty table prints blank.
    return Value::of([t = &table, column]() -> QVariant {
        if (!t->isActive() || t->isEmpty())
            return {};
        const int i = t->fields().indexOf(column);
        return db::displayText(t->fields().at(i), t->value(column));
    });
}

// The run columns: title, field, width; each wide enough for its bold title in every
// sans-serif that may stand in for the report's font.
struct RunColumn {
    const char* title;
    const char* field;
    double width_mm;
};
// The widths add up to 190 mm, the page width, so widening one column means another must shrink by
// as much.
constexpr RunColumn kRunColumns[] = {
    {"Name", "Name", 30},
    {"A0 [mm2]", "Area_Mean", 20},
    {"ST0 [mN/m]", "SP_Mean", 24},
    {"Aa [mm2]", "Area_Amplitude", 20},
    {"STa [mN/m]", "ST_Amplitude", 24},
    {"|E|", "G", 18},
    {"E'", "Gr", 18},
    {"E''", "Gi", 18},
    {"Phase", "Phase_Diff", 18},
};

// E versus frequency over the runs by rising frequency.
void drawModuli(QPainter& painter, const QRectF& rect, const db::Table& runs) {
    chart::Chart chart;
    chart.setTitle(QStringLiteral("E versus Frequency"));
    chart.setAxisLabel(chart::Axis::X, QStringLiteral("Frequency [Hz]"));
    chart.setAxisLabel(chart::Axis::Y, QStringLiteral("mN/m"));
    const std::pair<const char*, const char*> series[] = {
        {"|E|", "G"}, {"E'", "Gr"}, {"E''", "Gi"}};
    // Rows are paired with their frequency, a null frequency becoming chart::kNullValue.
    // stable_sort keeps stored order among equal frequencies, and the three curves share these x
    // values.
    std::vector<std::pair<double, db::Record>> rows;
    if (runs.isActive())
        runs.forEachRecord([&](const db::Record& r) {
            rows.emplace_back(r.isNull(QStringLiteral("Frequency"))
                                  ? chart::kNullValue
                                  : r.asDouble(QStringLiteral("Frequency")),
                              r);
        });
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [name, field] : series) {
        const int curve = chart.addCurve(QString::fromUtf8(name));
        std::vector<double> xs;
        std::vector<double> ys;
        for (const auto& [x, r] : rows) {
            xs.push_back(x);
            ys.push_back(r.isNull(QLatin1String(field)) ? chart::kNullValue
                                                        : r.asDouble(QLatin1String(field)));
        }
        chart.setPoints(curve, std::move(xs), std::move(ys));
    }
    // The temporary chart is sized to the target rectangle before rendering, so its layout matches
    // the band's area.
    chart.resize(rect.size().toSize());
    chart.render(painter, rect);
}

} // namespace

TOmbriskReport::TOmbriskReport(oscdata::TDMGraph& graph) : graph_(graph), runs_(graph.TblOscSrExp) {
    report_.setDocumentName(QStringLiteral("Oscillating Barrier Measurement Report"));
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(9);
    report_.setFont(font);
    report_.setPageHeaderOnFirstPage(true);
    report_.setPageFooterOnLastPage(true);
    buildHeader();
    buildDetail();
    buildRuns();
    buildSummary();
}

void TOmbriskReport::buildHeader() {
    Band& header = report_.pageHeader();
    header.setHeight_mm(12);
    TextStyle big = bold(14);
    big.alignment = Qt::AlignCenter;
    header.addLabel(QRectF(0, 0, kPageWidth_mm, 9),
                    QStringLiteral("Oscillating Barrier Measurement Report"), big);
    header.addLine(QPointF(0, 11), QPointF(kPageWidth_mm, 11));
    Band& title = report_.titleBand();
    title.setHeight_mm(9);
    title.addLabel(QRectF(0, 1, kPageWidth_mm, 7), QStringLiteral("Experimental Setup"), bold(12));
}

void TOmbriskReport::buildDetail() {
    Band& d = report_.detail();
    const db::Table& header = graph_.TblOscExp;
    // Each pair is a 22 mm label and a 40 mm field, 62 mm wide; pairs at 0, 63 and 126 mm leave 1
    // mm between them and end at 188 mm.
    auto pair = [&](double x, double y, const char* text, const char* field) {
        d.addLabel(QRectF(x, y, kLabel_mm, kRow_mm), QString::fromUtf8(text));
        d.addField(QRectF(x + kLabel_mm, y, 40, kRow_mm), shown(header, QLatin1String(field)));
    };
    pair(0, 0, "Name :", "Name");
    pair(63, 0, "User :", "User");
    pair(126, 0, "Date :", "ExpDate");
    d.addLabel(QRectF(0, kRow_mm + 2, 60, kRow_mm), QStringLiteral("Subphase"), bold());
    d.addLabel(QRectF(63, kRow_mm + 2, 60, kRow_mm), QStringLiteral("Substance"), bold());
    pair(0, 2 * kRow_mm + 2, "Name :", "Subphase");
    pair(63, 2 * kRow_mm + 2, "Name :", "Substance1");
    // Three 5 mm rows plus a 2 mm gap under the first: the last pair sits at 12 mm and ends at 17,
    // leaving 2 mm of the 19 mm band.
    d.setHeight_mm(3 * kRow_mm + 4);
}

void TOmbriskReport::buildRuns() {
    report::SubDetail& runs = report_.addSubDetail(QStringLiteral("QRSubDetailSrExp"), kRow_mm,
                                                   QStringLiteral("QRGroupSrExp"));
    // runs_ is a member, so the sub-detail's rows live as long as the report they feed.
    runs.setRows(&runs_);
    Band& header = runs.header();
    // Thirteen millimetres hold the title at 1 mm and the column titles from 6 to 11 mm.
    header.setHeight_mm(2 * kRow_mm + 3);
    header.addLabel(QRectF(0, 1, 80, kRow_mm), QStringLiteral("Original Experiments"), bold());
    const db::Table* table = &graph_.TblOscSrExp;
    double x = 0;
    for (const RunColumn& c : kRunColumns) {
        const QString field = QString::fromLatin1(c.field);
        header.addLabel(QRectF(x, 1 + kRow_mm, c.width_mm, kRow_mm), QString::fromUtf8(c.title),
                        bold());
        // The field's index is looked up once here, so TblOscSrExp must already have its columns
        // when the report is built; each printed value then uses that field's display format.
        const int i = table->fields().indexOf(field);
        runs.band().addField(
            QRectF(x, 0, c.width_mm, kRow_mm), Value::column(field),
            [table, i](const QVariant& v) { return db::displayText(table->fields().at(i), v); });
        x += c.width_mm;
    }
}

void TOmbriskReport::buildSummary() {
    Band& summary = report_.summary();
    // The 170 by 92 mm chart at (10, 4) is centred in the 190 mm width, with 4 mm above and below
    // inside the 100 mm band.
    summary.setHeight_mm(100);
    const db::Table* runs = &graph_.TblOscSrExp;
    summary.addChart(QRectF(10, 4, 170, 92), [runs](QPainter& painter, const QRectF& rect) {
        drawModuli(painter, rect, *runs);
    });
}

void TOmbriskReport::writePdf(const QString& fileName) {
    report_.writePdf(fileName);
}

int TOmbriskReport::preview(QWidget* parent) {
    return report_.preview(parent);
}

} // namespace qdx::oscbrowser
