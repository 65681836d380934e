#include "platform/report/PageGeometry.h"
#include "platform/report/Report.h"
#include "tests/report/PrintedPage.h"
#include "tests/report/SampleReport.h"

#include <QFontMetricsF>
#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace qdx::report;
using namespace qdx::report::testing;

namespace {

constexpr double kRow_mm = 5;
// A4 with the report's 10 mm margins.
const QRectF kPrintable_mm(10, 10, 190, 277);

// The base font as the programs' reports ask for it, which a stand-in family prints.
void askArial(Report& report) {
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(9);
    report.setFont(font);
}

// A report as written to its PDF file: its words, and what both checks find wrong.
struct Printed {
    PdfWords words;
    QStringList overprints;
};

Printed printed(const Report& report) {
    const QString file = scratchFile("columns.pdf");
    report.writePdf(file);
    return {PdfWords(file), overprints(report, file)};
}

const PrintedWord& word(const PdfWords& pdf, const QString& text) {
    static const PrintedWord missing;
    const PrintedWord* found = pdf.find(text);
    EXPECT_NE(found, nullptr) << text.toStdString();
    return found ? *found : missing;
}

// How wide a text prints in the report's font, styled as the report styles it, at the PDF
// writer's resolution.
double printedWidth_mm(const QString& text, bool bold = false) {
    QImage device(1, 1, QImage::Format_RGB32);
    const int dotsPerMetre = int(1200 / 0.0254);
    device.setDotsPerMeterX(dotsPerMetre);
    device.setDotsPerMeterY(dotsPerMetre);
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(9);
    TextStyle style;
    style.bold = bold;
    return QFontMetricsF(styledFont(font, style), &device).horizontalAdvance(text) * 25.4 / 1200;
}

} // namespace

// The values of a column stand in line just after its longest label, whichever family prints
// "Arial"; a second column keeps its own room.
TEST(ReportColumns, ValuesStandInLineAfterTheWidestLabelInEachFont) {
    for (const QString& family : arialStandIns()) {
        SCOPED_TRACE(family.toStdString());
        const StandInFont standIn(QStringLiteral("Arial"), family);
        Report report;
        askArial(report);
        Band& band = report.detail();
        band.setHeight_mm(3 * kRow_mm);
        const int left = band.addColumn({0, 95, kRow_mm, 0});
        const int right = band.addColumn({95, 95, kRow_mm, 0});
        band.addLabel({left, 0}, 0, QStringLiteral("Gain :"));
        band.addField({left, 1}, 0, Value::of([] { return QStringLiteral("first"); }));
        band.addLabel({left, 0}, kRow_mm, QStringLiteral("After Target Max. Rate Bwd :"));
        band.addField({left, 1}, kRow_mm, Value::of([] { return QStringLiteral("second"); }));
        band.addLabel({right, 0}, 0, QStringLiteral("pH :"));
        band.addField({right, 1}, 0, Value::of([] { return QStringLiteral("third"); }));
        const Printed p = printed(report);
        const PdfWords& pdf = p.words;
        EXPECT_EQ(p.overprints, QStringList());

        const double labelEnd = word(pdf, QStringLiteral("Bwd")).box_mm.right();
        const double first = word(pdf, QStringLiteral("first")).box_mm.left();
        EXPECT_NEAR(word(pdf, QStringLiteral("second")).box_mm.left(), first, 0.05);
        EXPECT_GT(first, labelEnd + 1);
        EXPECT_LT(first, labelEnd + 4);
        const double third = word(pdf, QStringLiteral("third")).box_mm.left();
        EXPECT_GT(third, word(pdf, QStringLiteral("pH")).box_mm.right() + 1);
        EXPECT_LT(third, 95 + 10 + 12);
    }
}

// Cells of a fixed width follow the labels' room one after the other; a span covers several,
// or reaches the column's right edge; a right-aligned label ends where the values begin; a
// column without labels starts its values at its own left edge.
TEST(ReportColumns, CellsFollowTheRoomOneAfterTheOtherAndASpanCoversSeveral) {
    const StandInFont standIn(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
    Report report;
    askArial(report);
    Band& band = report.detail();
    band.setHeight_mm(7 * kRow_mm);
    // Not a text: the texts after it keep their own places.
    band.addLine({0, 0}, {190, 0});
    const int table = band.addColumn({0, 100, kRow_mm, 30});
    const int free = band.addColumn({100, 90, kRow_mm, 0});
    auto text = [](const char* t) {
        return Value::of([t] { return QString::fromLatin1(t); });
    };
    TextStyle right;
    right.alignment = Qt::AlignRight | Qt::AlignVCenter;
    band.addLabel({table, 0}, 0, QStringLiteral("Rate [mm/min] :"));
    band.addField({table, 1}, 0, text("11"));
    band.addField({table, 2}, 0, text("22"), {}, right);
    band.addField({table, 3}, 4 * kRow_mm, text("33"));
    band.addField({table, 1, 2}, kRow_mm, text("wide"), {}, right);
    band.addField({table, 2, 0}, 2 * kRow_mm, text("edge"), {}, right);
    band.addLabel({table, 0}, 3 * kRow_mm, QStringLiteral("Wait"), right);
    band.addField({free, 1}, 3 * kRow_mm, text("free"));
    band.addField({free, 1}, 4 * kRow_mm, text("last"), {}, right);
    band.addLabel({0, 5 * kRow_mm, 100, kRow_mm}, QStringLiteral("middle"), right);
    band.addLabel({100, 6 * kRow_mm, 40, kRow_mm}, QStringLiteral("anchor"));
    band.addLabel({150, 6 * kRow_mm, 40, kRow_mm}, QStringLiteral("end"), right);
    const Printed p = printed(report);
    const PdfWords& pdf = p.words;
    EXPECT_EQ(p.overprints, QStringList());
    auto left = [&](const char* t) {
        return word(pdf, QString::fromLatin1(t)).box_mm.left();
    };
    auto rightOf = [&](const char* t) {
        return word(pdf, QString::fromLatin1(t)).box_mm.right();
    };
    const double cell1 = left("11");
    EXPECT_GT(cell1, rightOf(":") + 1);
    EXPECT_NEAR(rightOf("22"), cell1 + 60, 0.05);
    EXPECT_NEAR(left("33"), cell1 + 60, 0.05);
    // Right-aligned across two cells: it ends where the second cell ends.
    EXPECT_NEAR(rightOf("wide"), cell1 + 60, 0.05);
    // Span 0 and a one-cell column reach the column's right edge.
    EXPECT_NEAR(rightOf("edge"), rightOf("middle"), 0.05);
    EXPECT_NEAR(rightOf("last"), rightOf("end"), 0.05);
    EXPECT_NEAR(rightOf("Wait"), cell1, 0.05);
    EXPECT_NEAR(left("free"), left("anchor"), 0.05);
}

// A wrapped text makes its band tall enough wherever it stands among the band's elements.
TEST(ReportColumns, AWrappedFirstTextPushesTheNextBandBelowItsLastLine) {
    const StandInFont standIn(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
    Report report;
    askArial(report);
    TextStyle wrap;
    wrap.wordWrap = true;
    wrap.alignment = Qt::AlignLeft | Qt::AlignTop;
    report.detail().setHeight_mm(kRow_mm);
    report.detail().addField({0, 0, 40, kRow_mm}, Value::of([] {
                                 QStringList words;
                                 for (int i = 1; i <= 30; ++i)
                                     words << QStringLiteral("w%1").arg(i);
                                 return words.join(' ');
                             }),
                             {}, wrap);
    report.detail()
        .addChild(QStringLiteral("Next"), kRow_mm)
        .addLabel({0, 0, 40, kRow_mm}, QStringLiteral("next"));
    const Printed p = printed(report);
    const PdfWords& pdf = p.words;
    EXPECT_EQ(p.overprints, QStringList());
    EXPECT_GT(word(pdf, QStringLiteral("next")).box_mm.top(),
              word(pdf, QStringLiteral("w30")).box_mm.bottom());
}

// The check sees a label one word longer than a fixed room over the value after it, a bold title
// running into the next one (which poppler reads as one word), and a text that runs off the
// printable area; the same label in a column is clean.
TEST(PrintedPage, ALabelOneWordLongerThanItsRoomIsSeenOverItsValue) {
    for (const QString& family : arialStandIns()) {
        SCOPED_TRACE(family.toStdString());
        const StandInFont standIn(QStringLiteral("Arial"), family);
        const QString fits = QStringLiteral("After Target Max. Rate :");
        const QString longer = QStringLiteral("After Target Max. Rate Fwd :");
        const double room_mm = printedWidth_mm(fits) + 1;
        auto fixedRooms = [&](const QString& label) {
            Report report;
            askArial(report);
            report.detail().setHeight_mm(2 * kRow_mm);
            report.detail().addLabel({0, 0, room_mm, kRow_mm}, label);
            report.detail().addField({room_mm, 0, 30, kRow_mm},
                                     Value::of([] { return QStringLiteral("36.0"); }));
            return printed(report);
        };
        EXPECT_EQ(fixedRooms(fits).overprints, QStringList());
        const Printed runsOver = fixedRooms(longer);
        EXPECT_EQ(runsOver.overprints.filter("\"" + longer + "\" on page 1").size(), 1)
            << runsOver.overprints.join('\n').toStdString();
        EXPECT_FALSE(
            overprints(runsOver.words.words(), kPrintable_mm)
                .filter(QRegularExpression("^\"Fwd\" on page 1 .* over \"36.0\" on page 1"))
                .isEmpty())
            << runsOver.overprints.join('\n').toStdString();

        Report titles;
        askArial(titles);
        TextStyle bold;
        bold.bold = true;
        const QString title = QStringLiteral("ST0 [mN/m]");
        const double titleRoom_mm = printedWidth_mm(title, true) - 0.5;
        titles.detail().setHeight_mm(kRow_mm);
        titles.detail().addLabel({0, 0, titleRoom_mm, kRow_mm}, title, bold);
        titles.detail().addLabel({titleRoom_mm, 0, 20, kRow_mm}, QStringLiteral("Aa"), bold);
        const QStringList joined = overprints(textsOf(titles), kPrintable_mm);
        ASSERT_EQ(joined.size(), 1);
        EXPECT_TRUE(joined[0].startsWith("\"ST0 [mN/m]\" on page 1")) << joined[0].toStdString();
        EXPECT_TRUE(joined[0].contains("over \"Aa\" on page 1")) << joined[0].toStdString();

        Report column;
        askArial(column);
        column.detail().setHeight_mm(kRow_mm);
        const int c = column.detail().addColumn({0, 190, kRow_mm, 0});
        column.detail().addLabel({c, 0}, 0, longer);
        column.detail().addField({c, 1}, 0, Value::of([] { return QStringLiteral("36.0"); }));
        EXPECT_EQ(printed(column).overprints, QStringList());

        Report offPage;
        askArial(offPage);
        offPage.detail().setHeight_mm(kRow_mm);
        offPage.detail().addLabel({175, 0, 15, kRow_mm}, longer);
        const QStringList off = printed(offPage).overprints;
        ASSERT_FALSE(off.isEmpty());
        EXPECT_TRUE(off[0].startsWith("\"" + longer + "\" on page 1")) << off[0].toStdString();
        EXPECT_TRUE(off[0].endsWith("leaves the printable area")) << off[0].toStdString();
    }
}
