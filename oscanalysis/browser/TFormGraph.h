#pragma once
// "Graph": the graph window of the set browser. It shows a run's area and pressure over time
// or the moduli of a whole set, and gives the operator zero origin, log axes, zoom undo, the
// chart's menu and printing.

#include "oscanalysis/browser/SetGraphs.h"

#include <QWidget>

#include <memory>

namespace qdx::chart {
class Chart;
}

namespace qdx::oscbrowser {

namespace Ui {
class TFormGraph;
}

class TFormGraph : public QWidget {
    Q_OBJECT
public:
    explicit TFormGraph(QWidget* parent = nullptr);
    ~TFormGraph() override;

    // Replaces what the chart shows: both curves, their points, titles and labels.
    void showContent(const GraphContent& content);
    chart::Chart& chart() const;

    void BtClearClick();
    void BtCloseClick();
    void BtZeroClick();
    void BtLogXClick();
    void BtLogYClick();
    void BtPrintClick();
    void BtShowMenuClick();
    void BtUndoZoomClick();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void clearCurves();

    std::unique_ptr<Ui::TFormGraph> ui_;
};

} // namespace qdx::oscbrowser
