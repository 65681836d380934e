#pragma once
// The response chart: the plate's frequency response after a resonance search, and the step
// responses the measuring generator records, which it posts from its worker thread as the
// messages kChartTitle, kChartAxisTitle and kChartPlot.

#include <QDialog>

#include <functional>
#include <utility>
#include <vector>

namespace qdx::chart {
class Chart;
}

namespace qdx::plimui {

class TFormResp : public QDialog {
    Q_OBJECT
public:
    // Step responses come one value per block, about 22 blocks a second.
    static constexpr double kStepBlocksPerSecond = 22.0;

    explicit TFormResp(QWidget* parent = nullptr);
    ~TFormResp() override;

    chart::Chart& chart() { return *chart_; }
    // Told when a step response has been plotted: the main window's items may ask again.
    void setStepPlotted(std::function<void()> plotted) { stepPlotted_ = std::move(plotted); }

    // The resonance search's spectrum: the points, the titles, and the window shown.
    void showResponse(const std::vector<std::pair<double, double>>& points);

protected:
    bool event(QEvent* event) override;

private:
    void plotStep(const double* values, int count);

    chart::Chart* chart_;
    int curve_ = 0;
    std::function<void()> stepPlotted_;
};

} // namespace qdx::plimui
