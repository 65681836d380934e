#pragma once
// A band report: page header (every page), title (first page), detail (once, or once per row
// of a data source) with its child bands, groups of a header over a sub-detail band per row of
// their own rows, summary (at the end) and page footer (every page). Bands are laid out top
// down at their heights; a band that does not fit starts a new page below the page header.
// Values are read while the report is laid out, before anything is painted, so a failing
// value provider spoils no output. Output: any paged device (QPdfWriter, QPrinter), a PDF
// file, or the print preview.

#include "platform/report/Band.h"
#include "platform/report/SubDetail.h"

#include <QFont>
#include <QPageLayout>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QPagedPaintDevice;
class QPrinter;
class QPrintPreviewDialog;
class QWidget;

namespace qdx::report {

class RowSource;

class Report {
public:
    Report();
    ~Report();
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    // The name of the document (the PDF's title, the print job's name).
    const QString& documentName() const { return documentName_; }
    void setDocumentName(const QString& name) { documentName_ = name; }
    // A4 portrait with 10 mm margins unless set.
    const QPageLayout& pageLayout() const { return pageLayout_; }
    void setPageLayout(const QPageLayout& layout) { pageLayout_ = layout; }
    // The base font of every text (the system's sans-serif, 10 pt, unless set).
    const QFont& font() const { return font_; }
    void setFont(const QFont& font) { font_ = font; }
    bool pageHeaderOnFirstPage() const { return headerOnFirstPage_; }
    void setPageHeaderOnFirstPage(bool print) { headerOnFirstPage_ = print; }
    bool pageFooterOnLastPage() const { return footerOnLastPage_; }
    void setPageFooterOnLastPage(bool print) { footerOnLastPage_ = print; }

    // The bands start with no height; give each one used a height.
    Band& pageHeader() { return pageHeader_; }
    Band& titleBand() { return title_; }
    Band& detail() { return detail_; }
    Band& summary() { return summary_; }
    Band& pageFooter() { return pageFooter_; }
    const Band& pageHeader() const { return pageHeader_; }
    const Band& titleBand() const { return title_; }
    const Band& detail() const { return detail_; }
    const Band& summary() const { return summary_; }
    const Band& pageFooter() const { return pageFooter_; }

    // The detail band, its children and the groups print once per row of `rows` (not owned);
    // without rows, once.
    void setDataSource(const RowSource* rows) { dataSource_ = rows; }
    const RowSource* dataSource() const { return dataSource_; }
    // Called before each row of the data source is laid out, so an owner can move the cursors
    // that the groups' rows follow.
    void setRowHook(std::function<void(int row)> hook) { rowHook_ = std::move(hook); }
    const std::function<void(int row)>& rowHook() const { return rowHook_; }

    // A group printed after the detail band and its children, after the groups added before
    // it. The header is named headerName, or name + "Header".
    SubDetail& addSubDetail(const QString& name, double height_mm, const QString& headerName = {});
    const std::vector<std::unique_ptr<SubDetail>>& subDetails() const { return subDetails_; }

    // Any band by name (groups' headers and sub-detail bands included); nullptr when none.
    Band* findBand(const QString& name);

    // Lays out and paints every page on a device whose painting has not begun, in the
    // device's own page layout; returns the number of pages. To print with the report's
    // layout, give the device pageLayout() first.
    int render(QPagedPaintDevice& device) const;
    // Writes the report as a PDF file in the report's page layout; an existing file is
    // replaced only by a complete report. A file that cannot be written is a ReportError.
    void writePdf(const QString& fileName) const;
    // A print preview of the report on `printer` (in the report's page layout), not yet shown;
    // the user prints from it.
    std::unique_ptr<QPrintPreviewDialog> createPreview(QPrinter& printer,
                                                       QWidget* parent = nullptr) const;
    // Shows the print preview modally; returns the dialog's result.
    int preview(QWidget* parent = nullptr) const;

private:
    QString documentName_;
    QPageLayout pageLayout_;
    QFont font_;
    bool headerOnFirstPage_ = true;
    bool footerOnLastPage_ = true;
    Band pageHeader_;
    Band title_;
    Band detail_;
    Band summary_;
    Band pageFooter_;
    const RowSource* dataSource_ = nullptr;
    std::function<void(int row)> rowHook_;
    std::vector<std::unique_ptr<SubDetail>> subDetails_;
};

} // namespace qdx::report
