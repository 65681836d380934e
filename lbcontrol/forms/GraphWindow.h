#pragma once
// What the three live graph windows share: three combo boxes choose the items on the X, left Y
// and right Y axes; every plotted point is kept as a row of all items, so a change of axes
// re-plots from memory; at most LBDev.MaxGraphPoints points, then the graph starts again.
// The engine adds a point after each recorded row; the chart queues its redraw.

#include "lbcontrol/engine/GraphView.h"
#include "lbcontrol/forms/GraphItems.h"
#include "platform/chart/AxisScale.h"

#include <QWidget>

#include <memory>
#include <span>
#include <vector>

class QComboBox;
class QPushButton;

namespace qdx::chart {
class Chart;
}

namespace qdx::db {
class Record;
}

namespace qdx::lbdata {
class TDMExp;
}

namespace qdx::lbforms {

namespace Ui {
class GraphWindow;
}

class TFormGraphScale;

class GraphWindow : public QWidget, public lbengine::GraphView {
    Q_OBJECT
public:
    // One plotted point: every item's value, -99999 for a null field.
    struct DataToGraph {
        std::vector<double> value;
    };

    static constexpr double kNullValue = -99999;
    static constexpr int kDefaultMaxPoints = 2000;

    ~GraphWindow() override;

    // lbengine::GraphView. A new experiment: no X or Y item, no titles, no data.
    void ResetGraph() override;
    // The axes of a run; X and Y keep an item the operator chose, the right axis follows.
    void SetAxes(const lbengine::GraphAxes& axes) override;
    // With clear: the buffer and both curves emptied, counting starts again.
    void ClearData(bool clear) override;
    // Plots a recorded row (with its calculated fields), posted or not.
    void AddPoint(const db::Record& row) override;
    int xChoice() const override;
    void clearXChoice() override;

    // The scale dialog the axis buttons open (created after the graphs).
    void setScaleDialog(TFormGraphScale* dialog) { scaleDialog_ = dialog; }

    chart::Chart* graph() const;
    QComboBox* xAxisBox() const;
    QComboBox* yAxisBox() const;
    QComboBox* y2AxisBox() const;
    QPushButton* axisButton(chart::Axis axis) const;
    int pointCount() const { return pointCount_; }
    bool hasData() const { return hasData_; }
    const std::vector<DataToGraph>& buffer() const { return buffer_; }
    // The right Y item, "None" (the item after the others) while the combo has no choice.
    int rightItem() const;
    int noneItem() const { return static_cast<int>(items_.size()); }

protected:
    // resetsRightAxis: ResetGraph also clears the right Y choice, and SetAxes first gives a
    // right Y combo without a choice "None".
    GraphWindow(lbdata::TDMExp& exp, std::span<const GraphItem> items, bool resetsRightAxis,
                QWidget* parent);

    Ui::GraphWindow* ui() const { return ui_.get(); }

private:
    void axisChanged();
    void chooseAxis(chart::Axis axis, int item, double min, double max);
    void updateSubsets();
    void plotPoint(int point, const DataToGraph& row);
    void replot();
    DataToGraph rowOf(const db::Record& record) const;
    QComboBox* box(chart::Axis axis) const;
    QString itemName(chart::Axis axis) const;
    int maxPoints() const;
    void openScaleDialog(chart::Axis axis);

    std::unique_ptr<Ui::GraphWindow> ui_;
    lbdata::TDMExp& exp_;
    std::span<const GraphItem> items_;
    bool resetsRightAxis_;
    TFormGraphScale* scaleDialog_ = nullptr;
    std::vector<DataToGraph> buffer_;
    int pointCount_ = 1;
    bool hasData_ = false;
};

} // namespace qdx::lbforms
