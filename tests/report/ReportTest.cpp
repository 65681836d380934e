/*
 * Checks how a Report lays out its bands by reading the text of the PDF it writes through PdfText.
 * The tests cover the order the bands print in, formats and Unicode, bands switched off and on,
 * groups over rows and their page breaks, the summary, wrapping text and the page header and
 * footer options. They also cover a detail over its own rows with a nested group, and the error
 * for a column field outside a band with rows. Most tests build a SampleReport, change one thing,
 * write it and compare texts or their positions.
 */
#include "platform/report/Report.h"
#include "platform/report/ReportError.h"
#include "platform/report/RowSource.h"
#include "tests/report/PdfText.h"
#include "tests/report/SampleReport.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>

#include <gtest/gtest.h>

using namespace qdx::report;
using namespace qdx::report::testing;

namespace {

// Every call writes the shared scratch file report.pdf and reads its text back; errors from
// writePdf reach the calling test.
PdfText written(const Report& report) {
    const QString file = scratchFile("report.pdf");
    report.writePdf(file);
    return PdfText(file);
}

// The rows' texts, in the order a reader meets them.
std::vector<int> positionsOf(const PdfText& text, const std::vector<SampleRun>& runs) {
    // One position per run, kept in the runs' own order, so a run printed out of place makes the
    // vector unsorted.
    std::vector<int> positions;
    for (const SampleRun& run : runs)
        positions.push_back(text.position(run.name));
    return positions;
}

} // namespace

TEST(Report, TheFirstPageHoldsHeaderTitleDetailGroupAndSummaryInOrder) {
    SampleReport sample;
    const PdfText text = written(sample.report);
    ASSERT_EQ(text.pageCount(), 1);
    const QStringList inOrder = {"Oscillating Barrier Measurement Report",
                                 "Experimental Setup",
                                 "DPPC on water",
                                 "Barrier1 Control Parameters",
                                 "Isotherm",
                                 "Original Experiments",
                                 "run-001",
                                 "run-003",
                                 "E versus Frequency",
                                 "Page 1 of 1"};
    // Starting at -1, the first text needs only a position above -1; each later text must come
    // after the one before it.
    int previous = -1;
    for (const QString& expected : inOrder) {
        const int at = text.position(expected);
        EXPECT_GT(at, previous) << expected.toStdString();
        previous = at;
    }
}

TEST(Report, FieldsPrintThroughTheirFormat) {
    SampleReport sample({{"run-a", 0.0125, 10.26}});
    const PdfText text = written(sample.report);
    // With three decimals, 0.0125 prints as 0.013 and 10.26 as 10.260, so the match shows that the
    // field's Format ran.
    EXPECT_TRUE(text.all().contains(QRegularExpression("run-a\\s+0.013\\s+10.260")))
        << text.all().toStdString();
}

TEST(Report, UnicodeTextsPrintAsWritten) {
    SampleReport sample;
    sample.name = QStringLiteral("Ångström film at 21 °C, 5 µl");
    const PdfText text = written(sample.report);
    // Each text must appear exactly once: the four column labels of the detail band and the name
    // field. A count of 0 means a character changed on its way into the PDF.
    for (const char* expected :
         {"Area [cm²]", "Mma [Å²]", "T [°C]", "Volume [µl]", "Ångström film at 21 °C, 5 µl"})
        EXPECT_EQ(text.count(QString::fromUtf8(expected)), 1) << expected;
}

TEST(Report, BandsSwitchedOffAreLeftOutAndTheChainGoesOn) {
    // For each band, the texts only it prints must vanish and texts of other bands must still
    // print once. Switching off Barrier also keeps IsoGraph, its child. Switching off Runs drops
    // the group's titles along with its rows, while switching off RunsTitle keeps the rows and
    // drops only the titles.
    struct Case {
        const char* band;
        QStringList gone;
        QStringList kept;
    } cases[] = {
        {"Barrier", {"Barrier1 Control Parameters"}, {"Isotherm", "DPPC on water"}},
        {"IsoGraph", {"Isotherm"}, {"Barrier1 Control Parameters", "Original Experiments"}},
        {"Detail", {"DPPC on water", "Area [cm²]"}, {"Barrier1 Control Parameters", "Isotherm"}},
        {"Runs", {"Original Experiments", "run-001", "f [Hz]"}, {"E versus Frequency"}},
        {"RunsTitle", {"Original Experiments", "f [Hz]"}, {"run-001", "run-003"}},
        {"Title", {"Experimental Setup"}, {"Oscillating Barrier Measurement Report"}},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh sample, so only its own band is switched off.
        SampleReport sample;
        Band* band = sample.report.findBand(c.band);
        ASSERT_NE(band, nullptr) << c.band;
        band->setEnabled(false);
        const PdfText text = written(sample.report);
        for (const QString& gone : c.gone)
            EXPECT_EQ(text.count(gone), 0) << c.band << ": " << gone.toStdString();
        for (const QString& kept : c.kept)
            EXPECT_EQ(text.count(kept), 1) << c.band << ": " << kept.toStdString();
    }
}

TEST(Report, ABandSwitchedBackOnPrintsAgain) {
    SampleReport sample;
    Band* barrier = sample.report.findBand("Barrier");
    barrier->setEnabled(false);
    EXPECT_EQ(written(sample.report).count("Barrier1 Control Parameters"), 0);
    barrier->setEnabled(true);
    EXPECT_EQ(written(sample.report).count("Barrier1 Control Parameters"), 1);
}

TEST(Report, AGroupPrintsItsRowsInTheSourceOrder) {
    std::vector<SampleRun> runs = runsNamed(5);
    // The swap puts run-004 first and run-001 fourth; the rows must print in this vector order,
    // not sorted by name.
    std::swap(runs[0], runs[3]);
    SampleReport sample(runs);
    const PdfText text = written(sample.report);
    const std::vector<int> positions = positionsOf(text, runs);
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_GE(positions.front(), 0);
}

TEST(Report, ALongGroupGoesOnOverPagesUnderRepeatedHeaders) {
    // By the heights in SampleReport and 269 mm per page, page 1 holds 91 mm of bands and titles
    // and then 29 rows. Later pages begin with 29 mm of page header and group titles, so 90 rows
    // need three pages, with room on the last for the 90 mm summary.
    SampleReport sample(runsNamed(90));
    const PdfText text = written(sample.report);
    ASSERT_EQ(text.pageCount(), 3);
    // Each of the 90 run names appears exactly once across the pages, with none lost or repeated
    // at a page break.
    for (const SampleRun& run : sample.runs)
        EXPECT_EQ(text.count(run.name), 1) << run.name.toStdString();
    EXPECT_TRUE(std::ranges::is_sorted(positionsOf(text, sample.runs)));
    // The page header and the group's titles repeat on every page, the title band prints only on
    // page 1, and the footer numbers each page out of 3.
    for (int page = 1; page <= 3; ++page) {
        const QString& content = text.page(page);
        SCOPED_TRACE(page);
        EXPECT_TRUE(content.trimmed().startsWith("Oscillating Barrier Measurement Report"));
        EXPECT_EQ(content.count("Original Experiments"), 1);
        EXPECT_TRUE(content.contains(QStringLiteral("Page %1 of 3").arg(page)));
        EXPECT_EQ(content.count("Experimental Setup"), page == 1 ? 1 : 0);
    }
}

TEST(Report, TheSummaryFollowsTheLastRow) {
    SampleReport sample(runsNamed(90));
    const PdfText text = written(sample.report);
    // page() counts from 1, so pageCount() is the number of the last page.
    const QString& last = text.page(text.pageCount());
    // run-090 is the last name from runsNamed(90), and the chart text must follow it on the same
    // page.
    EXPECT_GE(last.indexOf("run-090"), 0);
    EXPECT_GT(last.indexOf("E versus Frequency"), last.indexOf("run-090"));
}

TEST(Report, ABandThatDoesNotFitStartsTheNextPage) {
    SampleReport sample;
    // Page 1 is filled down to 109 mm of its 269.
    sample.report.summary().setHeight_mm(200);
    const PdfText text = written(sample.report);
    // The 109 mm plus a 200 mm summary makes 309 mm, past 269, so the summary moves whole to page
    // 2; the sample's own 90 mm summary would end at 199 mm on page 1.
    ASSERT_EQ(text.pageCount(), 2);
    EXPECT_FALSE(text.page(1).contains("E versus Frequency"));
    EXPECT_TRUE(text.page(2).contains("E versus Frequency"));
    EXPECT_TRUE(text.page(2).contains("Page 2 of 2"));
}

TEST(Report, GroupTitlesMoveToTheNextPageWithTheirFirstRow) {
    SampleReport sample;
    // 277 mm of paper less the footer: 15 header + 12 title + 205 detail + 20 children
    // leaves 14 mm, room for the group's titles but not for its first row under them.
    sample.report.detail().setHeight_mm(205);
    const PdfText text = written(sample.report);
    // The group's 14 mm header and its 6 mm first row need 20 mm together, so the header is kept
    // with that row on page 2 instead of standing alone at the foot of page 1.
    ASSERT_EQ(text.pageCount(), 2);
    EXPECT_FALSE(text.page(1).contains("Original Experiments"));
    EXPECT_TRUE(text.page(2).contains("Original Experiments"));
    EXPECT_TRUE(text.page(2).contains("run-001"));
}

TEST(Report, TheChartCallbackDrawsInsideItsRectangle) {
    SampleReport sample;
    const QString file = scratchFile("chart.pdf");
    sample.report.writePdf(file);
    // chartRect is set only inside the chart callback, so an empty rectangle means the chart was
    // never drawn.
    ASSERT_FALSE(sample.chartRect.isEmpty());
    // 170 x 80 mm at the writer's 1200 dpi
    EXPECT_NEAR(sample.chartRect.width(), 170 / 25.4 * 1200, 1);
    // That comes to about 8031.5 by 3779.5 device units, checked within one unit.
    EXPECT_NEAR(sample.chartRect.height(), 80 / 25.4 * 1200, 1);
    EXPECT_EQ(PdfText(file).count("E versus Frequency"), 1);
}

TEST(Report, AnEmptyDataSourceLeavesTheGroupOutAndPrintsTheRest) {
    // With no runs the group's header is left out as well, and the summary still follows on page
    // 1.
    SampleReport sample(runsNamed(0));
    const PdfText text = written(sample.report);
    ASSERT_EQ(text.pageCount(), 1);
    EXPECT_EQ(text.count("Original Experiments"), 0);
    for (const char* kept :
         {"Experimental Setup", "DPPC on water", "Isotherm", "E versus Frequency", "Page 1 of 1"})
        EXPECT_EQ(text.count(kept), 1) << kept;
}

TEST(Report, AnEmptyGroupAskedToPrintShowsItsTitles) {
    SampleReport sample(runsNamed(0));
    // Asking the only sub-detail to print when empty brings back its header even though there are
    // no rows.
    sample.report.subDetails().front()->setPrintIfEmpty(true);
    EXPECT_EQ(written(sample.report).count("Original Experiments"), 1);
}

TEST(Report, ALongTextWrapsAndPushesTheNextBandDown) {
    SampleReport sample;
    QStringList words;
    // 120 words of five to seven letters are far wider than the 150 mm Comments field, so the
    // field has to wrap over several lines.
    for (int i = 1; i <= 120; ++i)
        words << QStringLiteral("word%1").arg(i);
    sample.comments = words.join(' ');
    const PdfText text = written(sample.report);
    EXPECT_EQ(text.count("word120"), 1);
    // The trailing space tells word1 apart from word10 through word120, so only word1 itself is
    // counted.
    EXPECT_EQ(text.count("word1 "), 1);
    // Barrier follows the detail, so it must print after the last wrapped word, which shows the
    // detail grew instead of being overprinted.
    EXPECT_GT(text.position("Barrier1 Control Parameters"), text.position("word120"));
}

TEST(Report, PageHeaderOnFirstPageAndFooterOnLastPageCanBeLeftOff) {
    SampleReport sample(runsNamed(40));
    sample.report.setPageHeaderOnFirstPage(false);
    sample.report.setPageFooterOnLastPage(false);
    const PdfText text = written(sample.report);
    ASSERT_EQ(text.pageCount(), 2);
    // The page header's text is missing from page 1 only because the header was turned off for the
    // first page.
    EXPECT_FALSE(text.page(1).contains("Oscillating Barrier Measurement Report"));
    EXPECT_TRUE(text.page(2).contains("Oscillating Barrier Measurement Report"));
    EXPECT_TRUE(text.page(1).contains("Page 1 of 2"));
    // With the footer off on the last page, page 2 has no page number, while page 1 still counts 2
    // pages.
    EXPECT_FALSE(text.page(2).contains("Page 2 of 2"));
}

TEST(Report, TheDetailPrintsOncePerRowOfItsDataSourceWithItsGroups) {
    const QStringList experiments = {"first", "second"};
    // The row hook sets current to each master row, and the layers source reads it, so each
    // experiment's group lists that experiment's layers.
    int current = -1;
    CallbackRows master([&] { return int(experiments.size()); },
                        [&](int row, const QString&) { return experiments[row]; });
    // Each experiment has two layers; the hook moves to the experiment's layers.
    CallbackRows layers([] { return 2; },
                        [&](int row, const QString&) {
                            // Layers must not be read before the hook has set current, because
                            // current starts at -1.
                            return QStringLiteral("%1-layer%2").arg(experiments[current]).arg(row);
                        });
    Report report;
    report.setDataSource(&master);
    report.setRowHook([&](int row) { current = row; });
    report.detail().setHeight_mm(8);
    report.detail().addField({0, 0, 100, 6}, Value::column("Name"));
    SubDetail& group = report.addSubDetail("Layers", 6);
    group.setRows(&layers);
    group.band().addField({10, 0, 100, 6}, Value::column("Layer"));
    const PdfText text = written(report);
    const QStringList inOrder = {"first",  "first-layer0",  "first-layer1",
                                 "second", "second-layer0", "second-layer1"};
    int previous = -1;
    for (const QString& expected : inOrder) {
        EXPECT_GT(text.position(expected), previous) << expected.toStdString();
        previous = text.position(expected);
    }
}

TEST(Report, AColumnFieldOutsideARowBandIsAnErrorThatLeavesTheFileAlone) {
    SampleReport sample;
    sample.report.titleBand().addField({0, 0, 50, 6}, Value::column("Name"));
    const QString file = scratchFile("kept.pdf");
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the last good report");
    }
    try {
        sample.report.writePdf(file);
        FAIL() << "a column outside a row band was read";
    } catch (const ReportError& error) {
        // The message names the column, and the old contents checked below show that the file was
        // not replaced.
        EXPECT_STREQ(error.what(), "The field of column \"Name\" is outside a band with rows");
    }
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "the last good report");
}
