/*
 * Checks the ways a Report leaves the program. It can write a PDF file, which is checked with
 * pdfinfo for page size and title. It can print through a QPrinter set to PDF output, which is
 * read back with PdfText. It can open a print preview dialog, whose QPrintPreviewWidget is asked
 * for its page count. Every report comes from SampleReport, and every file goes to the test
 * scratch directory.
 */
#include "platform/report/Report.h"
#include "platform/report/ReportError.h"
#include "tests/report/PdfText.h"
#include "tests/report/SampleReport.h"

#include <QApplication>
#include <QFile>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace qdx::report;
using namespace qdx::report::testing;

TEST(ReportOutput, APdfIsA4PortraitUnlessSetOtherwise) {
    SampleReport sample;
    const QString file = scratchFile("a4.pdf");
    sample.report.writePdf(file);
    QProcess pdfinfo;
    pdfinfo.start("pdfinfo", {file});
    // pdfinfo is an outside program; if it fails to start or to finish within 60 seconds, the test
    // stops here instead of reading empty output.
    ASSERT_TRUE(pdfinfo.waitForFinished(60000));
    const QString info = QString::fromUtf8(pdfinfo.readAllStandardOutput());
    EXPECT_TRUE(info.contains("(A4)")) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Title:\\s+Sample Report\n")))
        << info.toStdString();

    // pdfinfo reports the page in points, and A4 turned to landscape is 842 points wide by 595
    // high.
    sample.report.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10)));
    sample.report.writePdf(file);
    // The same QProcess runs again after the first run has finished and its output has been read,
    // so this output describes only the second file.
    pdfinfo.start("pdfinfo", {file});
    ASSERT_TRUE(pdfinfo.waitForFinished(60000));
    EXPECT_TRUE(QString::fromUtf8(pdfinfo.readAllStandardOutput()).contains("842 x 595"));
}

TEST(ReportOutput, APdfIntoAMissingFolderIsAnErrorNamingTheFile) {
    SampleReport sample;
    const QString file = scratchFile("missing") + "/report.pdf";
    try {
        sample.report.writePdf(file);
        FAIL() << "no error";
    } catch (const ReportError& error) {
        EXPECT_TRUE(QString(error.what()).startsWith("Cannot write the report to \"" + file))
            << error.what();
    }
    // Failing at the missing folder must leave nothing behind at that path.
    EXPECT_FALSE(QFile::exists(file));
}

TEST(ReportOutput, APrinterPrintsTheReportInItsPageLayout) {
    SampleReport sample(runsNamed(90));
    const QString file = scratchFile("printer.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    printer.setPageLayout(sample.report.pageLayout());
    // With 90 runs the sample report takes three pages, and the count that render returns must
    // match the pages in the file.
    EXPECT_EQ(sample.report.render(printer), 3);
    const PdfText text(file);
    ASSERT_EQ(text.pageCount(), 3);
    EXPECT_TRUE(text.page(3).contains("Page 3 of 3"));
    EXPECT_TRUE(text.page(3).contains("E versus Frequency"));
}

TEST(ReportOutput, ThePreviewShowsEveryPage) {
    SampleReport sample(runsNamed(90));
    QPrinter printer(QPrinter::HighResolution);
    const auto dialog = sample.report.createPreview(printer);
    EXPECT_EQ(dialog->windowTitle(), "Sample Report");
    dialog->show();
    // The dialog gets one turn of the event loop after show, before its preview widget is asked
    // for pages.
    QApplication::processEvents();
    const auto* preview = dialog->findChild<QPrintPreviewWidget*>();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->pageCount(), 3);
    // Opening the preview leaves the printer in the report's own layout, A4 portrait by default.
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Portrait);
    EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::A4);
    dialog->close();
}

TEST(ReportOutput, APreviewOfAReportThatCannotBeLaidOutShowsOnePage) {
    SampleReport sample;
    // The same column field makes writePdf throw in ReportTest; here the preview must still open,
    // with a single page.
    sample.report.titleBand().addField({0, 0, 50, 6}, Value::column("Name"));
    QPrinter printer(QPrinter::HighResolution);
    const auto dialog = sample.report.createPreview(printer);
    dialog->show();
    QApplication::processEvents();
    EXPECT_EQ(dialog->findChild<QPrintPreviewWidget*>()->pageCount(), 1);
    dialog->close();
}
