#pragma once
// Where a PDF's words stand on their pages (pdftotext -bbox of poppler-utils), and the check
// that no word is printed over another or off the printable area. It reads the drawn boxes, not
// the order pdftotext puts overlapping words in, so an overprint is seen whatever font draws it.
// StandInFont says which installed family prints a family the machine lacks ("Arial" here), so
// that a report's layout is checked with each font a Linux machine may give it.

#include <QRectF>
#include <QString>
#include <QStringList>

#include <vector>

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

// Each pair of words whose boxes overlap and each word that leaves `printable_mm`, as lines
// for a failure message; empty when the pages are clean.
QStringList overprints(const PdfWords& pdf, const QRectF& printable_mm);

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
