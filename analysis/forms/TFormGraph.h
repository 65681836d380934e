#pragma once
// "Graph": shows the graphs the browser builds, with zoom and its undo, zero-origin scaling,
// printing and the chart's menu. In calculate mode (an isotherm page's "Graph to Calculate")
// the operator double-clicks two points of the one curve and fits a least-squares line
// through the points between them; the line is drawn and, on an isotherm page, its critical
// area and slope are stored in the loaded experiment's Calc table and the file is saved.

#include "analysis/forms/GraphCurves.h"

#include <QDialog>

#include <functional>
#include <memory>

namespace qdx::chart {
class Chart;
}

namespace qdx::analysisdata {
class TDMExp;
}

namespace qdx::analysisforms {

namespace Ui {
class TFormGraph;
}

class TFormGraph : public QDialog {
    Q_OBJECT
public:
    explicit TFormGraph(analysisdata::TDMExp& module, QWidget* parent = nullptr);
    ~TFormGraph() override;

    // The browser's active data page, read when a fit is stored.
    void setActivePage(std::function<int()> page) { activePage_ = std::move(page); }

    // Hands the buffer to the chart (the Y curves first, then the Y2 curves), back at
    // automatic scaling without zoom.
    void showCurveBuffer();

    void BtClearClick();
    void BtCloseClick();
    void BtSwapGraphClick();
    void BtShowMenuClick();
    void BtPrintClick();
    void BtUndoZoomClick();
    void BtLinRegClick();
    void PESGraph1DataPointClick(bool doubleClick, int point, int curve);
    void PESGraph1ZoomIn();

    bool CalcMode = false;
    int PickCount = 0;
    int Picks[2] = {0, 0};
    double FitIntercept = 0;
    double FitSlope = 0;
    GraphCurves CurveBuffer;
    chart::Chart* PESGraph1;

signals:
    // The graph was emptied: the browser may no longer add to it.
    void graphCleared();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void drawFit();
    void storeFit(int page);
    void setZoomButtons(bool zoomed);

    std::unique_ptr<Ui::TFormGraph> ui_;
    analysisdata::TDMExp& module_;
    std::function<int()> activePage_;
};

} // namespace qdx::analysisforms
