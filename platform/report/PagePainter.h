#pragma once
// Paints one laid-out page: the texts read during layout, page numbers, lines, frames, and the
// charts through their owners' callbacks.

#include "platform/report/ReportLayout.h"

class QFont;
class QPainter;

namespace qdx::report {

class PageGeometry;

struct PageNumbering {
    int page = 1; // from 1
    int pageCount = 1;
};

void paintPage(QPainter& painter, const LaidOutPage& page, PageNumbering numbering,
               const QFont& font, const PageGeometry& geometry);

} // namespace qdx::report
