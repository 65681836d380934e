#pragma once
// The axis-scale dialog of the live graphs: each end of one axis automatic or manual, with the
// manual values typed as numbers (locale-free). OK applies the scale to the axis and the chart
// redraws; a text that is no number keeps the dialog open.

#include "platform/chart/AxisScale.h"

#include <QDialog>

#include <memory>
#include <optional>

namespace qdx::chart {
class Chart;
}

namespace qdx::lbforms {

namespace Ui {
class TFormGraphScale;
}

class TFormGraphScale : public QDialog {
    Q_OBJECT
public:
    explicit TFormGraphScale(QWidget* parent = nullptr);
    ~TFormGraphScale() override;

    // Targets the axis, shows its scale and runs the dialog modally.
    int Execute(chart::Chart& graph, chart::Axis axis);

    // The steps of Execute, for callers that do not run the modal loop.
    void setTarget(chart::Chart& graph, chart::Axis axis);
    void FormShow();
    // OK: applies the scale and accepts; false (and an "ERROR !" box) for a text that is no
    // number.
    bool BtOKClick();

private:
    std::optional<double> readValue(bool minimum);

    std::unique_ptr<Ui::TFormGraphScale> ui_;
    chart::Chart* graph_ = nullptr;
    chart::Axis axis_ = chart::Axis::X;
};

} // namespace qdx::lbforms
