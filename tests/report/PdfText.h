#pragma once
// What a reader of a PDF file sees: its text page by page, read by pdftotext (poppler-utils)
// in reading layout, as UTF-8.

#include "tests/report/PrintedPage.h"

#include <QString>
#include <QStringList>

namespace qdx::report::testing {

class PdfText {
public:
    explicit PdfText(const QString& fileName) {
        // Each page ends with a form feed.
        pages_ = pdftotext({QStringLiteral("-layout")}, fileName).split(QChar('\f'));
        if (!pages_.isEmpty() && pages_.back().trimmed().isEmpty())
            pages_.removeLast();
    }

    int pageCount() const { return int(pages_.size()); }
    const QString& page(int number) const { return pages_[number - 1]; } // from 1
    QString all() const { return pages_.join(QChar('\f')); }
    int count(const QString& text) const { return int(all().count(text)); }
    // Where a text first stands in reading order; -1 when absent.
    int position(const QString& text) const { return int(all().indexOf(text)); }

private:
    QStringList pages_;
};

} // namespace qdx::report::testing
