#pragma once
// A group: a header band (titles) over a sub-detail band printed once per row of a row source,
// in the source's order. Switching the sub-detail band off drops the whole group. Without rows
// the group prints nothing unless asked to print its header anyway. On a new page the header
// is printed again above the rows that continue there.

#include "platform/report/Band.h"

namespace qdx::report {

class RowSource;

class SubDetail {
public:
    // The header starts with no height; give it one when it has titles.
    SubDetail(const QString& name, double height_mm, const QString& headerName);

    Band& header() { return header_; }
    const Band& header() const { return header_; }
    // The band printed per row; its name is the group's.
    Band& band() { return band_; }
    const Band& band() const { return band_; }

    // Not owned; nullptr means no rows.
    void setRows(const RowSource* rows) { rows_ = rows; }
    const RowSource* rows() const { return rows_; }

    bool printIfEmpty() const { return printIfEmpty_; }
    void setPrintIfEmpty(bool print) { printIfEmpty_ = print; }
    bool repeatHeader() const { return repeatHeader_; }
    void setRepeatHeader(bool repeat) { repeatHeader_ = repeat; }

private:
    Band header_;
    Band band_;
    const RowSource* rows_ = nullptr;
    bool printIfEmpty_ = false;
    bool repeatHeader_ = true;
};

} // namespace qdx::report
