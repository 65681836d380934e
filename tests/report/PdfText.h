#pragma once
// What a reader of a PDF file sees: its text page by page, read by pdftotext (poppler-utils)
// in reading layout, as UTF-8.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace qdx::report::testing {

class PdfText {
public:
    explicit PdfText(const QString& fileName) {
        QProcess pdftotext;
        pdftotext.start(QStringLiteral("pdftotext"),
                        {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                         fileName, QStringLiteral("-")});
        EXPECT_TRUE(pdftotext.waitForFinished(60000)) << "pdftotext did not end";
        EXPECT_EQ(pdftotext.exitCode(), 0) << pdftotext.readAllStandardError().toStdString();
        // Each page ends with a form feed.
        pages_ = QString::fromUtf8(pdftotext.readAllStandardOutput()).split(QChar('\f'));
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
