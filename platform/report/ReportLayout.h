#pragma once
// A report laid out on the pages of one device: which bands print where, with the texts of
// their labels and fields already read. Page numbers are filled in when painting, once the
// number of pages is known.

#include "platform/report/Band.h"

#include <QString>

#include <vector>

namespace qdx::report {

class PageGeometry;
class Report;

struct PlacedBand {
    const Band* band = nullptr;
    double top_px = 0;
    double height_px = 0;
    std::vector<QString> texts;   // per element: the text of a label or field, else empty
    std::vector<QRectF> rects_mm; // per element: where a label or field stands, else empty
};

struct LaidOutPage {
    std::vector<PlacedBand> bands;
};

// Reads every value of the report and places its bands; at least one page.
std::vector<LaidOutPage> layOut(const Report& report, const PageGeometry& geometry);

} // namespace qdx::report
