#pragma once
// "Dipping Data": the live graph of the dipping rows (LBDipRes) beside a grid of the strokes
// (LBDipLay). Unlike the isotherm graphs, a new experiment also clears its right Y choice.

#include "lbcontrol/forms/GraphWindow.h"

namespace qdx::dbwidgets {
class DbGrid;
}

namespace qdx::lbforms {

class TFormDipGraph : public GraphWindow {
    Q_OBJECT
public:
    explicit TFormDipGraph(lbdata::TDMExp& exp, QWidget* parent = nullptr);

    dbwidgets::DbGrid* layerGrid() const { return grid_; }

private:
    dbwidgets::DbGrid* grid_;
};

} // namespace qdx::lbforms
