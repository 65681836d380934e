#pragma once
// Where a report's texts stand on its pages, and the check that none is printed over another or
// off the printable area. It reads drawn boxes, not the order pdftotext puts overlapping words
// in, so an overprint is seen whatever font draws it: the PDF's words as poppler-utils finds
// them (charts included), and each text whole as the layout places it and its font draws it,
// for poppler joins letters that run into each other into one word. StandInFont says which
// installed family prints a family the machine lacks ("Arial" here), so that a report's layout
// is checked with each font a Linux machine may give it.

#include <QRectF>
#include <QString>
#include <QStringList>

#include <vector>

namespace qdx::report {
class Report;
}

namespace qdx::report::testing {

// What pdftotext makes of a PDF file with these options, as UTF-8; a failure fails the test.
QString pdftotext(const QStringList& options, const QString& fileName);

// The names of the fonts a PDF file embeds (pdffonts), such as "LiberationSans-Bold".
QStringList fontsOf(const QString& fileName);

struct PrintedWord {
    int page = 1; // from 1
    QString text;
    QRectF box_mm; // from the page's top-left corner
};

class PdfWords {
public:
    explicit PdfWords(const QString& fileName);

    const std::vector<PrintedWord>& words() const { return words_; }
    // The first word with this text; nullptr when none.
    const PrintedWord* find(const QString& text) const;

private:
    std::vector<PrintedWord> words_;
};

// Each text of the report whole, where the layout places it on a PDF writer and as wide as its
// font draws it there.
std::vector<PrintedWord> textsOf(const Report& report);

// Each pair of boxes that overlap, or on one line stand too close to read apart, and each box
// that leaves `printable_mm`, as lines for a failure message; empty when the pages are clean.
QStringList overprints(const std::vector<PrintedWord>& boxes, const QRectF& printable_mm);
// Both checks on a report and the PDF file written from it, in the report's printable area.
QStringList overprints(const Report& report, const QString& pdfFile);

// While it lives, `family` prints what asks for `asked`. A family the machine does not have is
// a test failure, never a silent test of another font.
class StandInFont {
public:
    StandInFont(const QString& asked, const QString& family);
    ~StandInFont();
    StandInFont(const StandInFont&) = delete;
    StandInFont& operator=(const StandInFont&) = delete;

private:
    QString asked_;
};

// The families that may print "Arial" on a Linux machine: DejaVu Sans where nothing of its
// metrics is installed, Liberation Sans (fonts-liberation2) and Nimbus Sans (fonts-urw-base35).
const QStringList& arialStandIns();

} // namespace qdx::report::testing
