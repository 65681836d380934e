/*
 * Builds a banded report over the data module's tables once, in the constructor, then switches its
 * optional bands each time before output. The set-up fills the detail band, and each optional band
 * is added as the child of the one before it, from the first barrier band down to the
 * barrier-versus-layer chart. Two sub-details then list the layer rows and the calculated values.
 * Field values and charts are closures evaluated when the report prints, so the output shows
 * whatever experiment is loaded at that moment, not at construction. writePdf and preview both
 * call chooseBands first, so the band choice follows that same experiment.
 */
#include "analysis/forms/TLBReport.h"

#include "analysis/data/TDMExp.h"
#include "platform/chart/Chart.h"

#include <QPainter>

#include <array>
#include <functional>
#include <memory>

namespace qdx::analysisforms {

namespace {

using report::Band;
using report::ChartPainter;
using report::TextStyle;
using report::Value;

// All layout is in millimetres on a 190 mm wide page, and every text row is 5 mm high.
constexpr double kRow_mm = 5;
constexpr double kColumn_mm = 63;
constexpr double kPage_mm = 190;
// The value cells of the compression/expansion table and of the alternate-dipping parts.
constexpr double kDirectionCell_mm = 28;
constexpr double kPartCell_mm = 24;
// The chart sits 10 mm from the left and 2 mm from the top and is 170 by 90 mm, so it ends at 92
// mm, inside the 95 mm chart bands.
const QRectF kChart_mm(10, 2, 170, 90);

TextStyle bold() {
    TextStyle style;
    style.bold = true;
    return style;
}

// Used for the page header's centred titles, bold at 14 pt or, after a change of size, at 11 pt.
TextStyle heading() {
    TextStyle style;
    style.bold = true;
    style.pointSize = 14;
    style.alignment = Qt::AlignCenter;
    return style;
}

// A single-row label at a fixed position, used for text that belongs to no column.
void label(Band& band, double x, double y, const QString& text, double width) {
    band.addLabel(QRectF(x, y, width, kRow_mm), text);
}

// Label-and-value rows whose values start after the column's longest label as printed.
int column(Band& band, double x, double width, double cellWidth = 0) {
    // The returned index identifies the column in the band's cell addresses; callers pass a cell
    // width only for tables with several value cells.
    return band.addColumn({x, width, kRow_mm, cellWidth});
}

// The three columns of a set-up or parameter band.
std::array<int, 3> thirds(Band& band) {
    // The third column takes the remainder of the page: it starts at 126 mm and is 64 mm wide.
    return {column(band, 0, kColumn_mm), column(band, kColumn_mm, kColumn_mm),
            column(band, 2 * kColumn_mm, kPage_mm - 2 * kColumn_mm)};
}

// The label goes in cell 0 and the value in cell 1 of the same column, on the same row.
void pair(Band& band, int column, double y, const QString& text, Value value) {
    band.addLabel({column, 0}, y, text);
    band.addField({column, 1}, y, std::move(value));
}

void groupTitle(Band& band, double x, double y, const QString& text) {
    // A group title is 2 mm narrower than a column, which leaves a gap before the next column's
    // title.
    band.addLabel(QRectF(x, y, kColumn_mm - 2, kRow_mm), text, bold());
}

// A line chart of (x, y) series read from tables when the band prints.
struct Series {
    const db::Table* table;
    QString x;
    QString y;
};

std::unique_ptr<chart::Chart> lineChart(const QString& title, const QString& xLabel,
                                        const QString& yLabel, const std::vector<Series>& series) {
    auto chart = std::make_unique<chart::Chart>();
    chart->setTitle(title);
    chart->setAxisLabel(chart::Axis::X, xLabel);
    chart->setAxisLabel(chart::Axis::Y, yLabel);
    for (const Series& s : series) {
        // The curve is added before the table is checked, so series i is always curve i, even when
        // an earlier table is closed and its curve stays empty.
        const int curve = chart->addCurve();
        if (!s.table->isActive())
            continue;
        std::vector<double> xs;
        std::vector<double> ys;
        s.table->forEachRecord([&](const db::Record& r) {
            const QVariant x = r.value(s.x);
            const QVariant y = r.value(s.y);
            // A null value becomes kNullValue instead of being skipped, so later points keep their
            // row positions.
            xs.push_back(x.isNull() ? chart::kNullValue : x.toDouble());
            ys.push_back(y.isNull() ? chart::kNullValue : y.toDouble());
        });
        chart->setPoints(curve, std::move(xs), std::move(ys));
    }
    return chart;
}

// A chart band draws its chart as built when the report prints.
ChartPainter printed(std::function<std::unique_ptr<chart::Chart>()> build) {
    // The chart is rebuilt on every paint, so it shows the tables as they are at print time, and
    // it is sized to the target rectangle before it renders into it.
    return [build = std::move(build)](QPainter& painter, const QRectF& rect) {
        const std::unique_ptr<chart::Chart> chart = build();
        chart->resize(rect.size().toSize());
        chart->render(painter, rect);
    };
}

} // namespace

TLBReport::TLBReport(analysisdata::TDMExp& data)
    : data_(data), dipLayRows_(data.TblDipLay), calcRows_(data.TblCalc) {
    report_.setDocumentName(QStringLiteral("QDX ULDO LB Report"));
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(9);
    report_.setFont(font);
    buildHeader();
    buildSetup();
    // Each optional band is a child of the previous one and is named so that chooseBands can find
    // it; a height of 0 is replaced by the builder's setHeight_mm.
    Band& brr0 = report_.detail().addChild(QStringLiteral("QRCBBrr0"), 0);
    buildBarrierBand(brr0, data_.TblTr0Par, QStringLiteral(" Barrier1 Control Parameters "));
    Band& brr1 = brr0.addChild(QStringLiteral("QRCBBrr1"), 0);
    buildBarrierBand(brr1, data_.TblTr1Par, QStringLiteral(" Barrier2 Control Parameters "));
    Band& iso = brr1.addChild(QStringLiteral("QRCBIsoGraph"), 95);
    // The lambda captures this, so the chart reads data_ only when the band prints.
    iso.addChart(kChart_mm, printed([this] { return isothermChart(); }));
    Band& single = iso.addChild(QStringLiteral("QRCBSingleDip"), 0);
    buildSingleDip(single);
    Band& repeat = single.addChild(QStringLiteral("QRCBAltRepeat"), 0);
    buildAltRepeat(repeat);
    // Two rows plus 2 mm hold the title at 1 mm and the text at 6 mm, which ends at 11 mm inside a
    // 12 mm band.
    Band& manual = repeat.addChild(QStringLiteral("QRCBAltMan"), 2 * kRow_mm + 2);
    groupTitle(manual, 0, 1, QStringLiteral(" Dipping Parameters "));
    label(manual, 0, 1 + kRow_mm, QStringLiteral("Manual Alternate dipping"), kPage_mm);
    Band& automatic = manual.addChild(QStringLiteral("QRCBAltAuto"), 2 * kRow_mm + 2);
    groupTitle(automatic, 0, 1, QStringLiteral(" Dipping Parameters "));
    // This band's one column spans the whole page, leaving room for a long file name after the
    // label.
    pair(automatic, column(automatic, 0, kPage_mm), 1 + kRow_mm,
         QStringLiteral("Alternate  dipping based on file :"),
         field(data_.TblAltPar, QStringLiteral("AutoFile")));
    Band& dipGraph = automatic.addChild(QStringLiteral("QRCBDipGraph"), 95);
    dipGraph.addChart(kChart_mm, printed([this] { return dipChart(); }));
    buildGroups();
}

// Evaluated at print time: an inactive or empty table gives a null value; otherwise the value is
// the current record's display text. The table is captured by address, so it is read as it is
// then.
Value TLBReport::field(db::Table& table, const QString& column) const {
    return Value::of([t = &table, column]() -> QVariant {
        if (!t->isActive() || t->isEmpty())
            return {};
        return t->fieldByName(column).displayText();
    });
}

void TLBReport::buildHeader() {
    Band& header = report_.pageHeader();
    // The header is 16 mm: an 8 mm title, a 6 mm subtitle below it, and a rule at 15 mm.
    header.setHeight_mm(16);
    header.addLabel(QRectF(0, 0, 190, 8), QStringLiteral("QDX ULDO"), heading());
    TextStyle sub = heading();
    sub.pointSize = 11;
    header.addLabel(QRectF(0, 8, 190, 6), QStringLiteral("LB measurement report"), sub);
    header.addLine(QPointF(0, 15), QPointF(190, 15));
    Band& title = report_.titleBand();
    title.setHeight_mm(9);
    TextStyle t = bold();
    t.pointSize = 12;
    title.addLabel(QRectF(0, 1, 190, 7), QStringLiteral("Experimental Setup"), t);
}

void TLBReport::buildSetup() {
    Band& d = report_.detail();
    db::Table& e = data_.TblExp;
    auto f = [&](const char* column) {
        return field(e, QString::fromLatin1(column));
    };
    const auto [c0, c1, c2] = thirds(d);
    double y = 0;
    pair(d, c0, y, QStringLiteral("Name :"), f("Name"));
    pair(d, c1, y, QStringLiteral("User :"), f("User"));
    pair(d, c2, y, QStringLiteral("Date :"), f("ExpDate"));
    y += kRow_mm + 2;
    const double x1 = kColumn_mm;
    const double x2 = 2 * kColumn_mm;
    groupTitle(d, 0, y, QStringLiteral(" Probe for Balance1 "));
    groupTitle(d, x1, y, QStringLiteral(" Probe for Balance2 "));
    groupTitle(d, x2, y, QStringLiteral(" Trough "));
    y += kRow_mm;
    pair(d, c0, y, QStringLiteral("Probe :"), f("Bal0Probe"));
    pair(d, c1, y, QStringLiteral("Probe :"), f("Bal1Probe"));
    pair(d, c2, y, QStringLiteral("Trough :"), f("Trough"));
    y += kRow_mm;
    pair(d, c0, y, QStringLiteral("Perim. [mm] :"), f("Bal0Wetted_length"));
    pair(d, c1, y, QStringLiteral("Perim. [mm] :"), f("Bal1Wetted_length"));
    pair(d, c2, y, QStringLiteral("Width [mm] :"), f("Trough_width"));
    y += kRow_mm;
    pair(d, c2, y, QStringLiteral("Area [mm2] :"), f("Trough_area"));
    y += kRow_mm + 2;
    groupTitle(d, 0, y, QStringLiteral(" Subphase "));
    groupTitle(d, x1, y, QStringLiteral(" Substance1 "));
    groupTitle(d, x2, y, QStringLiteral(" Substance2 "));
    y += kRow_mm;
    // The row where the subphase list starts is kept, so both substance columns run down beside it
    // from that same row.
    const double top = y;
    pair(d, c0, y, QStringLiteral("Subphase :"), f("Subphase"));
    pair(d, c0, y += kRow_mm, QStringLiteral("ST [mN/m] :"), f("Subphase_ST"));
    pair(d, c0, y += kRow_mm, QStringLiteral("T [C] :"), f("Subphase_temperature"));
    pair(d, c0, y += kRow_mm, QStringLiteral("pH :"), f("Subphase_pH"));
    pair(d, c0, y += kRow_mm, QStringLiteral("Mixed with :"), f("Addition"));
    pair(d, c0, y += kRow_mm, QStringLiteral("Conc :"), f("Addition_conc"));
    // The concentration type goes in the value cell under "Conc" with no label of its own.
    d.addField({c0, 1}, y += kRow_mm, f("Addition_ctype"));
    for (int s = 1; s <= 2; ++s) {
        const int c = s == 1 ? c1 : c2;
        const QString prefix = QStringLiteral("Substance%1").arg(s);
        double ys = top;
        pair(d, c, ys, QStringLiteral("Name :"), field(e, prefix));
        pair(d, c, ys += kRow_mm, QStringLiteral("Conc :"), field(e, prefix + "_conc"));
        // The substance columns use field names built from the substance number, for example
        // "Substance2_ctype"; their last row, at top plus 20 mm, ends above the subphase column's
        // last row.
        d.addField({c, 1}, ys += kRow_mm, field(e, prefix + "_ctype"));
        pair(d, c, ys += kRow_mm, QStringLiteral("MW :"), field(e, prefix + "_MW"));
        pair(d, c, ys += kRow_mm, QStringLiteral("Volume [ul] :"), field(e, prefix + "_volume"));
    }
    y += kRow_mm + 2;
    groupTitle(d, 0, y, QStringLiteral(" Substrate "));
    groupTitle(d, x1, y, QStringLiteral(" Comments "));
    y += kRow_mm;
    pair(d, c0, y, QStringLiteral("Substrate :"), f("Substrate"));
    TextStyle wrap;
    wrap.wordWrap = true;
    wrap.alignment = Qt::AlignLeft | Qt::AlignTop;
    // The comments field starts in the second column and spans the remaining 127 mm, wrapping its
    // words from the top left.
    d.addField(QRectF(x1, y, kPage_mm - x1, kRow_mm), f("Comments"), {}, wrap);
    pair(d, c0, y += kRow_mm, QStringLiteral("Shape :"), f("SubstrateShape"));
    pair(d, c0, y += kRow_mm, QStringLiteral("Height [mm] :"), f("Substrate_height"));
    // The shape's own names for its two sizes, read from the experiment.
    d.addField({c0, 0}, y += kRow_mm, f("SubstrateHdr1"));
    d.addField({c0, 1}, y, f("Substrate_par1"));
    d.addField({c0, 0}, y += kRow_mm, f("SubstrateHdr2"));
    d.addField({c0, 1}, y, f("Substrate_par2"));
    // Tracing y through the rows gives a last row at 96 mm, so the set-up band is 103 mm tall.
    d.setHeight_mm(y + kRow_mm + 2);
}

void TLBReport::buildBarrierBand(Band& band, db::Table& par, const QString& title) {
    auto f = [&](const char* column) {
        return field(par, QString::fromLatin1(column));
    };
    // The compression/expansion table on the left; its row titles are read from the run's
    // compression method and target, so their room is measured when the report prints.
    const double split = 100;
    // The table is 100 mm wide and has fixed-width cells for its compression and expansion values;
    // the options column takes the other 90 mm.
    const int table = column(band, 0, split, kDirectionCell_mm);
    const int options = column(band, split, kPage_mm - split);
    double y = 1;
    groupTitle(band, 0, y, title);
    y += kRow_mm;
    band.addLabel({table, 0}, y, QStringLiteral("Compression Method :"));
    band.addField({table, 1, 0}, y, f("CompTypeAsText"));
    pair(band, options, y, QStringLiteral("Target Options :"), f("TargetTypeAsText"));
    y += kRow_mm;
    band.addLabel({table, 1}, y, QStringLiteral("Compression"), bold());
    band.addLabel({table, 2}, y, QStringLiteral("Expansion"), bold());
    pair(band, options, y, QStringLiteral("No of Cycles :"), f("NoOfCycles"));
    // The lambda advances y before it places a row, so each pair called after it lands on that
    // same new row.
    auto line = [&](Value header, Value compression, Value expansion) {
        y += kRow_mm;
        band.addField({table, 0}, y, std::move(header));
        band.addField({table, 1}, y, std::move(compression));
        band.addField({table, 2}, y, std::move(expansion));
    };
    line(f("CTargetHdr"), f("CTarget"), f("ETarget"));
    pair(band, options, y, QStringLiteral("Gain :"), f("Gain"));
    line(f("RateHdr"), f("CRate"), f("ERate"));
    pair(band, options, y, QStringLiteral("After Target Max. Rate Fwd :"), f("RateMaxFwd"));
    line(f("Par1Hdr"), f("CPar1"), f("EPar1"));
    pair(band, options, y, QStringLiteral("After Target Max. Rate Bwd :"), f("RateMaxBwd"));
    // This row's title is fixed text, unlike the other row titles, which are read from the table.
    line(Value::of([] { return QStringLiteral("Wait time [s] :"); }), f("DelayFwd"), f("DelayBwd"));
    // Rows sit at y = 1, 6, 11, 16, 21, 26 and 31 mm, so the band is 38 mm tall.
    band.setHeight_mm(y + kRow_mm + 2);
}

// Both troughs' isotherms share one chart and use the same column names, each from its own result
// table.
std::unique_ptr<chart::Chart> TLBReport::isothermChart() const {
    return lineChart(
        QStringLiteral("Isotherm"), QStringLiteral("Area [cm²]"),
        QStringLiteral("Surface pressure [mN/m]"),
        {{&data_.TblTr0Res, QStringLiteral("Trough_area_cm"), QStringLiteral("Surface_pressure0")},
         {&data_.TblTr1Res, QStringLiteral("Trough_area_cm"),
          QStringLiteral("Surface_pressure0")}});
}

// Both barrier curves come from the one layer table, plotted against its Layer column.
std::unique_ptr<chart::Chart> TLBReport::dipChart() const {
    const db::Table* layers = &data_.TblLU2DipRes;
    return lineChart(QStringLiteral("Barrier Position versus Layer"), QStringLiteral("Layer"),
                     QStringLiteral("Barrier position [mm]"),
                     {{layers, QStringLiteral("Layer"), QStringLiteral("Barrier0_mm")},
                      {layers, QStringLiteral("Layer"), QStringLiteral("Barrier1_mm")}});
}

void TLBReport::buildSingleDip(Band& band) {
    auto f = [&](const char* column) {
        return field(data_.TblDipPar, QString::fromLatin1(column));
    };
    const auto [c0, c1, c2] = thirds(band);
    double y = 1;
    groupTitle(band, 0, y, QStringLiteral(" Dipping Parameters "));
    y += kRow_mm;
    pair(band, c0, y, QStringLiteral("Upper Limit [mm] :"), f("UpperLimit"));
    pair(band, c1, y, QStringLiteral("Speed Up [mm/min] :"), f("SpdUp"));
    pair(band, c2, y, QStringLiteral("Wait when Up [s] :"), f("UpperDelay"));
    y += kRow_mm;
    pair(band, c0, y, QStringLiteral("Lower Limit [mm] :"), f("LowerLimit"));
    pair(band, c1, y, QStringLiteral("Speed Down [mm/min] :"), f("SpdDown"));
    pair(band, c2, y, QStringLiteral("Wait when Down [s] :"), f("LowerDelay"));
    y += kRow_mm;
    pair(band, c0, y, QStringLiteral("No of Layers :"), f("NoOfLayers"));
    pair(band, c1, y, QStringLiteral("Ignore First [mm] :"), f("IgnoreFirst"));
    pair(band, c2, y, QStringLiteral("Averaging [mm] :"), f("Averaging"));
    // Title at 1 mm and three rows of pairs down to 16 mm give a 23 mm band.
    band.setHeight_mm(y + kRow_mm + 2);
}

void TLBReport::buildAltRepeat(Band& band) {
    auto f = [&](const QString& column) {
        return field(data_.TblAltPar, column);
    };
    double y = 1;
    groupTitle(band, 0, y, QStringLiteral(" Dipping Parameters "));
    // The "Alt Repeat" label shares the title row, placed in the second column.
    label(band, kColumn_mm, y, QStringLiteral("Alt Repeat :"), kColumn_mm);
    y += kRow_mm;
    const QStringList columns = {"TroughDown", "SpdDown", "WaitDown",  "TroughUp",
                                 "SpdUp",      "WaitUp",  "NoOfCycles"};
    // Cell 0 holds the part label and cells 1 to 7 hold the values, under headers that are the raw
    // field names.
    const int parts = column(band, 0, kPage_mm, kPartCell_mm);
    for (int c = 0; c < columns.size(); ++c)
        band.addLabel({parts, c + 1}, y, columns[c], bold());
    for (int part = 1; part <= 2; ++part) {
        y += kRow_mm;
        band.addLabel({parts, 0}, y, QStringLiteral("Part %1 :").arg(part));
        for (int c = 0; c < columns.size(); ++c)
            band.addField({parts, c + 1}, y, f(columns[c] + QString::number(part)));
    }
    y += kRow_mm;
    const auto [c0, c1, c2] = thirds(band);
    pair(band, c0, y, QStringLiteral("Ignore First [mm] :"), f(QStringLiteral("IgnoreFirst")));
    pair(band, c1, y, QStringLiteral("Averaging [mm] :"), f(QStringLiteral("Averaging")));
    // With rows at 1, 6, 11, 16 and 21 mm, the band is 28 mm tall.
    band.setHeight_mm(y + kRow_mm + 2);
}

void TLBReport::buildGroups() {
    // Title, field and width; each wide enough for its bold title in every sans-serif that may
    // stand in for the report's font.
    const struct {
        const char* title;
        const char* field;
        double width_mm;
    } columns[] = {{"LayerNo", "LayerNoCalc", 22},
                   {"Direction", "DirAsTxt", 24},
                   {"Total TR", "TotalTR", 24},
                   {"Upper Limit [mm]", "UpperLimit", 36},
                   {"Lower Limit [mm]", "LowerLimit", 36},
                   {"Trough", "Trough", 24}};
    // The layer sub-detail prints one 5 mm band per row; its header is 13 mm, with the title at 1
    // mm and the column titles from 6 to 11 mm.
    report::SubDetail& dip = report_.addSubDetail(QStringLiteral("QRSDDipRes"), kRow_mm,
                                                  QStringLiteral("QRGroupDirRes"));
    dip.setRows(&dipLayRows_);
    dip.header().setHeight_mm(2 * kRow_mm + 3);
    groupTitle(dip.header(), 0, 1, QStringLiteral("Dipping Results"));
    double x = 0;
    // Each header label and its data field share the same x and width, so the columns line up; the
    // six widths add up to 166 mm.
    for (const auto& c : columns) {
        dip.header().addLabel(QRectF(x, 1 + kRow_mm, c.width_mm, kRow_mm),
                              QString::fromLatin1(c.title), bold());
        dip.band().addField(QRectF(x, 0, c.width_mm, kRow_mm),
                            Value::column(QString::fromLatin1(c.field)));
        x += c.width_mm;
    }
    report::SubDetail& calc =
        report_.addSubDetail(QStringLiteral("QRSDCalc"), kRow_mm, QStringLiteral("QRGroupCalc"));
    calc.setRows(&calcRows_);
    calc.header().setHeight_mm(2 * kRow_mm + 3);
    groupTitle(calc.header(), 0, 1, QStringLiteral("Calculated Values"));
    calc.header().addLabel(QRectF(0, 1 + kRow_mm, 90, kRow_mm), QStringLiteral("Header"), bold());
    calc.header().addLabel(QRectF(90, 1 + kRow_mm, 40, kRow_mm), QStringLiteral("Value"), bold());
    // Value::column reads the sub-detail's current row, whereas field reads a table's current
    // record.
    calc.band().addField(QRectF(0, 0, 90, kRow_mm), Value::column(QStringLiteral("Header")));
    calc.band().addField(QRectF(90, 0, 40, kRow_mm), Value::column(QStringLiteral("Value")));
}

// Each flag is true only when its table is active and holds records.
ReportContent TLBReport::content() const {
    auto holds = [](const db::Table& t) {
        return t.isActive() && !t.isEmpty();
    };
    ReportContent c;
    c.programId =
        holds(data_.TblExp) ? data_.TblExp.value(QStringLiteral("Program_ID")).toInt() : 0;
    c.tr0Par = holds(data_.TblTr0Par);
    c.tr1Par = holds(data_.TblTr1Par);
    c.tr0Res = holds(data_.TblTr0Res);
    c.tr1Res = holds(data_.TblTr1Res);
    c.dipPar = holds(data_.TblDipPar);
    c.dipLay = holds(data_.TblDipLay);
    c.altPar = holds(data_.TblAltPar);
    // methodId is set only when the alternate-dipping table holds a non-null Method_ID; otherwise
    // it keeps ReportContent's default.
    if (c.altPar) {
        const QVariant method = data_.TblAltPar.value(QStringLiteral("Method_ID"));
        if (!method.isNull())
            c.methodId = method.toInt();
    }
    return c;
}

ReportBands TLBReport::chooseBands() {
    const ReportBands bands = chooseReportBands(content());
    // The choice itself is made by chooseReportBands; this maps its flags onto the bands by name.
    // findBand's result is used without a null check, so each name must be one given at
    // construction. The calculated-values sub-detail is not listed, so its state is never changed
    // here.
    const std::pair<const char*, bool> states[] = {
        {"QRCBBrr0", bands.QRCBBrr0},           {"QRCBBrr1", bands.QRCBBrr1},
        {"QRCBIsoGraph", bands.QRCBIsoGraph},   {"QRCBSingleDip", bands.QRCBSingleDip},
        {"QRCBAltRepeat", bands.QRCBAltRepeat}, {"QRCBAltMan", bands.QRCBAltMan},
        {"QRCBAltAuto", bands.QRCBAltAuto},     {"QRCBDipGraph", bands.QRCBDipGraph},
        {"QRSDDipRes", bands.QRSDDipRes}};
    for (const auto& [name, on] : states)
        report_.findBand(QString::fromLatin1(name))->setEnabled(on);
    return bands;
}

bool TLBReport::isBandEnabled(const QString& name) {
    const Band* band = report_.findBand(name);
    // An unknown name gives false.
    return band && band->isEnabled();
}

void TLBReport::writePdf(const QString& fileName) {
    // Bands are chosen right before output, so they follow the experiment loaded at that moment.
    chooseBands();
    report_.writePdf(fileName);
}

int TLBReport::preview(QWidget* parent) {
    chooseBands();
    return report_.preview(parent);
}

} // namespace qdx::analysisforms
