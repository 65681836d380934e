#include "analysis/forms/TLBReport.h"

#include "analysis/data/TDMExp.h"
#include "platform/chart/Chart.h"

#include <QPainter>

namespace qdx::analysisforms {

namespace {

using report::Band;
using report::TextStyle;
using report::Value;

constexpr double kRow_mm = 5;
constexpr double kLabel_mm = 38;
constexpr double kField_mm = 24;
constexpr double kColumn_mm = 63;

TextStyle bold() {
    TextStyle style;
    style.bold = true;
    return style;
}

TextStyle heading() {
    TextStyle style;
    style.bold = true;
    style.pointSize = 14;
    style.alignment = Qt::AlignCenter;
    return style;
}

void label(Band& band, double x, double y, const QString& text, double width = kLabel_mm) {
    band.addLabel(QRectF(x, y, width, kRow_mm), text);
}

void pair(Band& band, double x, double y, const QString& text, Value value) {
    label(band, x, y, text);
    band.addField(QRectF(x + kLabel_mm, y, kField_mm, kRow_mm), std::move(value));
}

void groupTitle(Band& band, double x, double y, const QString& text) {
    band.addLabel(QRectF(x, y, kColumn_mm - 2, kRow_mm), text, bold());
}

// A line chart of (x, y) series read from tables when the band prints.
struct Series {
    const db::Table* table;
    QString x;
    QString y;
};

void drawChart(QPainter& painter, const QRectF& rect, const QString& title, const QString& xLabel,
               const QString& yLabel, const std::vector<Series>& series) {
    chart::Chart chart;
    chart.setTitle(title);
    chart.setAxisLabel(chart::Axis::X, xLabel);
    chart.setAxisLabel(chart::Axis::Y, yLabel);
    for (const Series& s : series) {
        const int curve = chart.addCurve();
        if (!s.table->isActive())
            continue;
        std::vector<double> xs;
        std::vector<double> ys;
        s.table->forEachRecord([&](const db::Record& r) {
            const QVariant x = r.value(s.x);
            const QVariant y = r.value(s.y);
            xs.push_back(x.isNull() ? chart::kNullValue : x.toDouble());
            ys.push_back(y.isNull() ? chart::kNullValue : y.toDouble());
        });
        chart.setPoints(curve, std::move(xs), std::move(ys));
    }
    chart.resize(rect.size().toSize());
    chart.render(painter, rect);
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
    Band& brr0 = report_.detail().addChild(QStringLiteral("QRCBBrr0"), 0);
    buildBarrierBand(brr0, data_.TblTr0Par, QStringLiteral(" Barrier1 Control Parameters "));
    Band& brr1 = brr0.addChild(QStringLiteral("QRCBBrr1"), 0);
    buildBarrierBand(brr1, data_.TblTr1Par, QStringLiteral(" Barrier2 Control Parameters "));
    Band& iso = brr1.addChild(QStringLiteral("QRCBIsoGraph"), 95);
    buildIsothermChart(iso);
    Band& single = iso.addChild(QStringLiteral("QRCBSingleDip"), 0);
    buildSingleDip(single);
    Band& repeat = single.addChild(QStringLiteral("QRCBAltRepeat"), 0);
    buildAltRepeat(repeat);
    Band& manual = repeat.addChild(QStringLiteral("QRCBAltMan"), 2 * kRow_mm + 2);
    groupTitle(manual, 0, 1, QStringLiteral(" Dipping Parameters "));
    label(manual, 0, 1 + kRow_mm, QStringLiteral("Manual Alternate dipping"), 80);
    Band& automatic = manual.addChild(QStringLiteral("QRCBAltAuto"), 2 * kRow_mm + 2);
    groupTitle(automatic, 0, 1, QStringLiteral(" Dipping Parameters "));
    label(automatic, 0, 1 + kRow_mm, QStringLiteral("Alternate  dipping based on file :"), 60);
    automatic.addField(QRectF(60, 1 + kRow_mm, 120, kRow_mm),
                       field(data_.TblAltPar, QStringLiteral("AutoFile")));
    Band& dipGraph = automatic.addChild(QStringLiteral("QRCBDipGraph"), 95);
    buildDipGraph(dipGraph);
    buildGroups();
}

Value TLBReport::field(db::Table& table, const QString& column) const {
    return Value::of([t = &table, column]() -> QVariant {
        if (!t->isActive() || t->isEmpty())
            return {};
        return t->fieldByName(column).displayText();
    });
}

void TLBReport::buildHeader() {
    Band& header = report_.pageHeader();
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
    double y = 0;
    pair(d, 0, y, QStringLiteral("Name :"), f("Name"));
    pair(d, kColumn_mm, y, QStringLiteral("User :"), f("User"));
    pair(d, 2 * kColumn_mm, y, QStringLiteral("Date :"), f("ExpDate"));
    y += kRow_mm + 2;
    const double x0 = 0;
    const double x1 = kColumn_mm;
    const double x2 = 2 * kColumn_mm;
    groupTitle(d, x0, y, QStringLiteral(" Probe for Balance1 "));
    groupTitle(d, x1, y, QStringLiteral(" Probe for Balance2 "));
    groupTitle(d, x2, y, QStringLiteral(" Trough "));
    y += kRow_mm;
    pair(d, x0, y, QStringLiteral("Probe :"), f("Bal0Probe"));
    pair(d, x1, y, QStringLiteral("Probe :"), f("Bal1Probe"));
    pair(d, x2, y, QStringLiteral("Trough :"), f("Trough"));
    y += kRow_mm;
    pair(d, x0, y, QStringLiteral("Perim. [mm] :"), f("Bal0Wetted_length"));
    pair(d, x1, y, QStringLiteral("Perim. [mm] :"), f("Bal1Wetted_length"));
    pair(d, x2, y, QStringLiteral("Width [mm] :"), f("Trough_width"));
    y += kRow_mm;
    pair(d, x2, y, QStringLiteral("Area [mm2] :"), f("Trough_area"));
    y += kRow_mm + 2;
    groupTitle(d, x0, y, QStringLiteral(" Subphase "));
    groupTitle(d, x1, y, QStringLiteral(" Substance1 "));
    groupTitle(d, x2, y, QStringLiteral(" Substance2 "));
    y += kRow_mm;
    const double top = y;
    pair(d, x0, y, QStringLiteral("Subphase :"), f("Subphase"));
    pair(d, x0, y += kRow_mm, QStringLiteral("ST [mN/m] :"), f("Subphase_ST"));
    pair(d, x0, y += kRow_mm, QStringLiteral("T [C] :"), f("Subphase_temperature"));
    pair(d, x0, y += kRow_mm, QStringLiteral("pH :"), f("Subphase_pH"));
    pair(d, x0, y += kRow_mm, QStringLiteral("Mixed with :"), f("Addition"));
    pair(d, x0, y += kRow_mm, QStringLiteral("Conc :"), f("Addition_conc"));
    y += kRow_mm;
    d.addField(QRectF(x0 + kLabel_mm, y, kField_mm, kRow_mm), f("Addition_ctype"));
    for (int s = 1; s <= 2; ++s) {
        const double x = s == 1 ? x1 : x2;
        const QString prefix = QStringLiteral("Substance%1").arg(s);
        double ys = top;
        pair(d, x, ys, QStringLiteral("Name :"), field(e, prefix));
        pair(d, x, ys += kRow_mm, QStringLiteral("Conc :"), field(e, prefix + "_conc"));
        d.addField(QRectF(x + kLabel_mm, ys += kRow_mm, kField_mm, kRow_mm),
                   field(e, prefix + "_ctype"));
        pair(d, x, ys += kRow_mm, QStringLiteral("MW :"), field(e, prefix + "_MW"));
        pair(d, x, ys += kRow_mm, QStringLiteral("Volume [ul] :"), field(e, prefix + "_volume"));
    }
    y += kRow_mm + 2;
    groupTitle(d, x0, y, QStringLiteral(" Substrate "));
    groupTitle(d, x1, y, QStringLiteral(" Comments "));
    y += kRow_mm;
    pair(d, x0, y, QStringLiteral("Substrate :"), f("Substrate"));
    TextStyle wrap;
    wrap.wordWrap = true;
    wrap.alignment = Qt::AlignLeft | Qt::AlignTop;
    d.addField(QRectF(x1, y, 2 * kColumn_mm, kRow_mm), f("Comments"), {}, wrap);
    pair(d, x0, y += kRow_mm, QStringLiteral("Shape :"), f("SubstrateShape"));
    pair(d, x0, y += kRow_mm, QStringLiteral("Height [mm] :"), f("Substrate_height"));
    d.addField(QRectF(x0, y += kRow_mm, kLabel_mm, kRow_mm), f("SubstrateHdr1"));
    d.addField(QRectF(x0 + kLabel_mm, y, kField_mm, kRow_mm), f("Substrate_par1"));
    d.addField(QRectF(x0, y += kRow_mm, kLabel_mm, kRow_mm), f("SubstrateHdr2"));
    d.addField(QRectF(x0 + kLabel_mm, y, kField_mm, kRow_mm), f("Substrate_par2"));
    d.setHeight_mm(y + kRow_mm + 2);
}

void TLBReport::buildBarrierBand(Band& band, db::Table& par, const QString& title) {
    auto f = [&](const char* column) {
        return field(par, QString::fromLatin1(column));
    };
    double y = 1;
    groupTitle(band, 0, y, title);
    y += kRow_mm;
    pair(band, 0, y, QStringLiteral("Compression Method :"), f("CompTypeAsText"));
    pair(band, 2 * kColumn_mm - 20, y, QStringLiteral("Target Options :"), f("TargetTypeAsText"));
    y += kRow_mm;
    const double c1 = kLabel_mm + 4;
    const double c2 = c1 + kField_mm;
    band.addLabel(QRectF(c1, y, kField_mm, kRow_mm), QStringLiteral("Compression"), bold());
    band.addLabel(QRectF(c2, y, kField_mm, kRow_mm), QStringLiteral("Expansion"), bold());
    const double right = 2 * kColumn_mm - 20;
    pair(band, right, y, QStringLiteral("No of Cycles :"), f("NoOfCycles"));
    auto line = [&](Value header, Value compression, Value expansion) {
        y += kRow_mm;
        band.addField(QRectF(0, y, c1, kRow_mm), std::move(header));
        band.addField(QRectF(c1, y, kField_mm, kRow_mm), std::move(compression));
        band.addField(QRectF(c2, y, kField_mm, kRow_mm), std::move(expansion));
    };
    line(f("CTargetHdr"), f("CTarget"), f("ETarget"));
    pair(band, right, y, QStringLiteral("Gain :"), f("Gain"));
    line(f("RateHdr"), f("CRate"), f("ERate"));
    pair(band, right, y, QStringLiteral("After Target Max. Rate Fwd :"), f("RateMaxFwd"));
    line(f("Par1Hdr"), f("CPar1"), f("EPar1"));
    pair(band, right, y, QStringLiteral("After Target Max. Rate Bwd :"), f("RateMaxBwd"));
    line(Value::of([] { return QStringLiteral("Wait time [s] :"); }), f("DelayFwd"), f("DelayBwd"));
    band.setHeight_mm(y + kRow_mm + 2);
}

void TLBReport::buildIsothermChart(Band& band) {
    const db::Table* tr0 = &data_.TblTr0Res;
    const db::Table* tr1 = &data_.TblTr1Res;
    band.addChart(QRectF(10, 2, 170, 90), [tr0, tr1](QPainter& painter, const QRectF& rect) {
        drawChart(painter, rect, QStringLiteral("Isotherm"), QStringLiteral("Area [cm²]"),
                  QStringLiteral("Surface pressure [mN/m]"),
                  {{tr0, QStringLiteral("Trough_area_cm"), QStringLiteral("Surface_pressure0")},
                   {tr1, QStringLiteral("Trough_area_cm"), QStringLiteral("Surface_pressure0")}});
    });
}

void TLBReport::buildSingleDip(Band& band) {
    auto f = [&](const char* column) {
        return field(data_.TblDipPar, QString::fromLatin1(column));
    };
    double y = 1;
    groupTitle(band, 0, y, QStringLiteral(" Dipping Parameters "));
    const double x1 = kColumn_mm;
    const double x2 = 2 * kColumn_mm;
    y += kRow_mm;
    pair(band, 0, y, QStringLiteral("Upper Limit [mm] :"), f("UpperLimit"));
    pair(band, x1, y, QStringLiteral("Speed Up [mm/min] :"), f("SpdUp"));
    pair(band, x2, y, QStringLiteral("Wait when Up [s] :"), f("UpperDelay"));
    y += kRow_mm;
    pair(band, 0, y, QStringLiteral("Lower Limit [mm] :"), f("LowerLimit"));
    pair(band, x1, y, QStringLiteral("Speed Down [mm/min] :"), f("SpdDown"));
    pair(band, x2, y, QStringLiteral("Wait when Down [s] :"), f("LowerDelay"));
    y += kRow_mm;
    pair(band, 0, y, QStringLiteral("No of Layers :"), f("NoOfLayers"));
    pair(band, x1, y, QStringLiteral("Ignore First [mm] :"), f("IgnoreFirst"));
    pair(band, x2, y, QStringLiteral("Averaging [mm] :"), f("Averaging"));
    band.setHeight_mm(y + kRow_mm + 2);
}

void TLBReport::buildAltRepeat(Band& band) {
    auto f = [&](const QString& column) {
        return field(data_.TblAltPar, column);
    };
    double y = 1;
    groupTitle(band, 0, y, QStringLiteral(" Dipping Parameters "));
    label(band, kColumn_mm, y, QStringLiteral("Alt Repeat :"));
    y += kRow_mm;
    const QStringList columns = {"TroughDown", "SpdDown", "WaitDown",  "TroughUp",
                                 "SpdUp",      "WaitUp",  "NoOfCycles"};
    const double w = 22;
    for (int c = 0; c < columns.size(); ++c)
        band.addLabel(QRectF(20 + c * w, y, w, kRow_mm), columns[c], bold());
    for (int part = 1; part <= 2; ++part) {
        y += kRow_mm;
        label(band, 0, y, QStringLiteral("Part %1 :").arg(part), 20);
        for (int c = 0; c < columns.size(); ++c)
            band.addField(QRectF(20 + c * w, y, w, kRow_mm), f(columns[c] + QString::number(part)));
    }
    y += kRow_mm;
    pair(band, 0, y, QStringLiteral("Ignore First [mm] :"), f(QStringLiteral("IgnoreFirst")));
    pair(band, kColumn_mm, y, QStringLiteral("Averaging [mm] :"), f(QStringLiteral("Averaging")));
    band.setHeight_mm(y + kRow_mm + 2);
}

void TLBReport::buildDipGraph(Band& band) {
    const db::Table* lu = &data_.TblLU2DipRes;
    band.addChart(QRectF(10, 2, 170, 90), [lu](QPainter& painter, const QRectF& rect) {
        drawChart(painter, rect, QStringLiteral("Barrier Position versus Layer"),
                  QStringLiteral("Layer"), QStringLiteral("Barrier position [mm]"),
                  {{lu, QStringLiteral("Layer"), QStringLiteral("Barrier0_mm")},
                   {lu, QStringLiteral("Layer"), QStringLiteral("Barrier1_mm")}});
    });
}

void TLBReport::buildGroups() {
    const QStringList titles = {"LayerNo",          "Direction",        "Total TR",
                                "Upper Limit [mm]", "Lower Limit [mm]", "Trough"};
    const QStringList columns = {"LayerNoCalc", "DirAsTxt",   "TotalTR",
                                 "UpperLimit",  "LowerLimit", "Trough"};
    const double w = 30;
    report::SubDetail& dip = report_.addSubDetail(QStringLiteral("QRSDDipRes"), kRow_mm,
                                                  QStringLiteral("QRGroupDirRes"));
    dip.setRows(&dipLayRows_);
    dip.header().setHeight_mm(2 * kRow_mm + 3);
    groupTitle(dip.header(), 0, 1, QStringLiteral("Dipping Results"));
    for (int c = 0; c < titles.size(); ++c) {
        dip.header().addLabel(QRectF(c * w, 1 + kRow_mm, w, kRow_mm), titles[c], bold());
        dip.band().addField(QRectF(c * w, 0, w, kRow_mm), Value::column(columns[c]));
    }
    report::SubDetail& calc =
        report_.addSubDetail(QStringLiteral("QRSDCalc"), kRow_mm, QStringLiteral("QRGroupCalc"));
    calc.setRows(&calcRows_);
    calc.header().setHeight_mm(2 * kRow_mm + 3);
    groupTitle(calc.header(), 0, 1, QStringLiteral("Calculated Values"));
    calc.header().addLabel(QRectF(0, 1 + kRow_mm, 90, kRow_mm), QStringLiteral("Header"), bold());
    calc.header().addLabel(QRectF(90, 1 + kRow_mm, 40, kRow_mm), QStringLiteral("Value"), bold());
    calc.band().addField(QRectF(0, 0, 90, kRow_mm), Value::column(QStringLiteral("Header")));
    calc.band().addField(QRectF(90, 0, 40, kRow_mm), Value::column(QStringLiteral("Value")));
}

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
    if (c.altPar) {
        const QVariant method = data_.TblAltPar.value(QStringLiteral("Method_ID"));
        if (!method.isNull())
            c.methodId = method.toInt();
    }
    return c;
}

ReportBands TLBReport::chooseBands() {
    const ReportBands bands = chooseReportBands(content());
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
    return band && band->isEnabled();
}

void TLBReport::writePdf(const QString& fileName) {
    chooseBands();
    report_.writePdf(fileName);
}

int TLBReport::preview(QWidget* parent) {
    chooseBands();
    return report_.preview(parent);
}

} // namespace qdx::analysisforms
