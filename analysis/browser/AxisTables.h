#pragma once
// The axis choices of the browser's data pages: each row pairs the list item (the graph's axis
// label) with the title used in the graph's main title and curve labels, and the column read.
// The lists offer rows by position; which positions a list holds is a row of kAxisLists.

#include "analysis/data/ClipboardText.h"

#include <QStringList>

#include <span>

namespace qdx::analysisbrowser {

using analysisdata::kDippingDataPage;
using analysisdata::kDippingResultsPage;
using analysisdata::kIsotherm1Page;
using analysisdata::kIsotherm2Page;

inline bool isIsothermPage(int page) {
    return page == kIsotherm1Page || page == kIsotherm2Page;
}

struct AxisItem {
    const char* item;
    const char* title;
    const char* column; // "none": no curve on that axis
};

// Positions the browser chooses by itself: the isotherm pages' defaults and calculate-mode
// axes, and the "Dipping Data" defaults.
enum IsothermAxis { kAreaCm2 = 4, kMmaA2 = 6, kSurfacePressure = 8, kIsothermNone = 22 };
enum DippingDataAxis { kLayerNo = 2, kTransferRatio = 3, kTransfer = 5, kDippingNone = 17 };

// The isotherm pages (both troughs), "Dipping Data" and "Dipping Results".
std::span<const AxisItem> isothermAxes();
std::span<const AxisItem> dippingDataAxes();
std::span<const AxisItem> dippingResultsAxes();

// The axis table of a data page (0-3).
std::span<const AxisItem> pageAxes(int page);

// The items one list offers: the first `count` rows of its table, with the list's own quirks
// (trough 1's Y2 list ends with an empty item; the dipping Y1 list's last item has a blank).
enum class AxisList {
    Trough1X,
    Trough2X,
    IsothermY1,
    Trough1Y2,
    Trough2Y2,
    DippingDataX,
    DippingDataY1,
    DippingDataY2,
    DippingResultsX,
    DippingResultsY1,
    DippingResultsY2,
};
QStringList axisListItems(AxisList list);

// The column of a position of a page's table; empty for "None", no selection or a position
// outside the table.
QString axisColumn(int page, int position);
// The title of a position; empty outside the table.
QString axisTitle(int page, int position);

} // namespace qdx::analysisbrowser
