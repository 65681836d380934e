#pragma once
// The text the browser puts on the clipboard for the loaded experiment: a block of set-up
// lines (label, TAB, value, TAB, CR LF) and the rows of the active data page under a line of
// column titles, ready to paste into a spreadsheet. Pure: the Exp record, the page's table as
// the page shows it (filter, current layer) and a locale (decimal separator, short date) in,
// text out.

#include "platform/db/Record.h"

#include <QLocale>
#include <QString>

namespace qdx::db {
class Table;
}

namespace qdx::analysisdata {

// The data pages of the browser by index.
enum DataPage {
    kIsotherm1Page = 0,
    kIsotherm2Page = 1,
    kDippingResultsPage = 2,
    kDippingDataPage = 3
};

// The class library's fixed format: the value rounded to `precision` significant digits and
// at most `digits` decimals, shown with `digits` decimals; scientific when its integer part
// has more than `precision` digits.
QString fixedText(double value, int precision, int digits, const QLocale& locale);

// The set-up block of an Exp record.
QString setupText(const db::Record& exp, const QLocale& locale);
// The header line and the rows of a data page's table, as the page shows them.
QString pageText(int page, const db::Table& table, const QLocale& locale);
// Both; empty for a page outside 0-3.
QString clipboardText(const db::Record& exp, int page, const db::Table& table,
                      const QLocale& locale);

} // namespace qdx::analysisdata
