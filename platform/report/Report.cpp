/*
 * Holds the report's bands, page layout and font, and drives output. render lays out every page
 * through layOut, then opens one painter and paints each page with its number and the total.
 * writePdf and the preview both go through render after giving their device the report's page
 * layout.
 */
#include "platform/report/Report.h"

#include "platform/report/PageGeometry.h"
#include "platform/report/PagePainter.h"
#include "platform/report/ReportError.h"
#include "platform/report/ReportLayout.h"

#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSaveFile>

#include <exception>

namespace qdx::report {

namespace {

constexpr double kMargin_mm = 10;
constexpr double kFontSize_pt = 10;

QFont defaultFont() {
    QFont font(QStringLiteral("Sans Serif"), int(kFontSize_pt));
    font.setStyleHint(QFont::SansSerif);
    return font;
}

// A preview must not be left half-built by an exception: a report that cannot be laid out
// shows why on its one page instead.
void renderOrExplain(const Report& report, QPrinter& printer) {
    // Layout runs before render begins painting, so after a layout failure the printer is
    // untouched and a fresh painter can write the message.
    try {
        report.render(printer);
    } catch (const std::exception& error) {
        QPainter painter(&printer);
        painter.setFont(styledFont(report.font(), {}));
        painter.drawText(painter.viewport(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                         QStringLiteral("The report cannot be printed: %1")
                             .arg(QString::fromStdString(error.what())));
    }
}

} // namespace

Report::Report()
    : pageLayout_(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                  QMarginsF(kMargin_mm, kMargin_mm, kMargin_mm, kMargin_mm),
                  QPageLayout::Millimeter),
      font_(defaultFont()), pageHeader_(QStringLiteral("PageHeader"), 0),
      title_(QStringLiteral("Title"), 0), detail_(QStringLiteral("Detail"), 0),
      summary_(QStringLiteral("Summary"), 0), pageFooter_(QStringLiteral("PageFooter"), 0) {}

Report::~Report() = default;

// An empty headerName names the header of a group "Orders" "OrdersHeader". Groups are held by
// unique_ptr, so the returned reference stays valid as more groups are added.
SubDetail& Report::addSubDetail(const QString& name, double height_mm, const QString& headerName) {
    subDetails_.push_back(std::make_unique<SubDetail>(
        name, height_mm, headerName.isEmpty() ? name + QStringLiteral("Header") : headerName));
    return *subDetails_.back();
}

// The fixed bands are searched first, then each group's header before its band; the first match
// wins, so a repeated name in a later band is not returned.
Band* Report::findBand(const QString& name) {
    for (Band* band : {&pageHeader_, &title_, &detail_, &summary_, &pageFooter_}) {
        if (Band* found = band->find(name))
            return found;
    }
    for (const auto& group : subDetails_) {
        if (Band* found = group->header().find(name))
            return found;
        if (Band* found = group->band().find(name))
            return found;
    }
    return nullptr;
}

int Report::render(QPagedPaintDevice& device) const {
    const PageGeometry geometry(device);
    // Every value is read here, before the painter begins on the device.
    const std::vector<LaidOutPage> pages = layOut(*this, geometry);
    QPainter painter;
    if (!painter.begin(&device))
        throw ReportError(QStringLiteral("The report \"%1\" cannot be printed on this device")
                              .arg(documentName_));
    const int pageCount = int(pages.size());
    for (int i = 0; i < pageCount; ++i) {
        // The first page is the one begin opened, so newPage comes only between pages.
        if (i > 0)
            device.newPage();
        paintPage(painter, pages[size_t(i)], {i + 1, pageCount}, font_, geometry);
    }
    painter.end();
    return pageCount;
}

void Report::writePdf(const QString& fileName) const {
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw ReportError(QStringLiteral("Cannot write the report to \"%1\": %2")
                              .arg(fileName, file.errorString()));
    {
        // The writer is destroyed before commit. If render throws, commit is never reached and an
        // existing file is left as it was.
        QPdfWriter writer(&file);
        writer.setPageLayout(pageLayout_);
        writer.setTitle(documentName_);
        render(writer);
    }
    if (!file.commit())
        throw ReportError(QStringLiteral("Cannot write the report to \"%1\": %2")
                              .arg(fileName, file.errorString()));
}

std::unique_ptr<QPrintPreviewDialog> Report::createPreview(QPrinter& printer,
                                                           QWidget* parent) const {
    printer.setPageLayout(pageLayout_);
    printer.setDocName(documentName_);
    auto dialog = std::make_unique<QPrintPreviewDialog>(&printer, parent);
    if (!documentName_.isEmpty())
        dialog->setWindowTitle(documentName_);
    // The lambda captures this, so the report must outlive the dialog; the dialog is the
    // connection's context, so the connection ends with it.
    QObject::connect(dialog.get(), &QPrintPreviewDialog::paintRequested, dialog.get(),
                     [this](QPrinter* target) { renderOrExplain(*this, *target); });
    return dialog;
}

int Report::preview(QWidget* parent) const {
    // The dialog returned by createPreview is destroyed when this statement ends, before the
    // printer it points to.
    QPrinter printer(QPrinter::HighResolution);
    return createPreview(printer, parent)->exec();
}

} // namespace qdx::report
