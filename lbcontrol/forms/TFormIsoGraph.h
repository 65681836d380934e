#pragma once
// The live isotherm graph of one trough: "Trough1 Isotherm Data" plots the rows of LBTr0Res,
// its twin "Trough2 Isotherm Data" those of LBTr1Res. The trough monitor reuses the trough-1
// window.

#include "lbcontrol/forms/GraphWindow.h"

namespace qdx::lbforms {

// What differs between the two troughs' windows.
struct IsoGraphTrough {
    const char* caption;
};

extern const IsoGraphTrough kIsoGraphTroughs[2];

class TFormIsoGraph : public GraphWindow {
    Q_OBJECT
public:
    // trough 0 or 1
    TFormIsoGraph(lbdata::TDMExp& exp, int trough, QWidget* parent = nullptr);

    int trough() const { return trough_; }

private:
    int trough_;
};

} // namespace qdx::lbforms
