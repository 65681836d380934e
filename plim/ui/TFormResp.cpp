#include "plim/ui/TFormResp.h"

#include "platform/chart/Chart.h"
#include "platform/events/MessageEvent.h"
#include "plim/ThreadProxy.h"

#include <QVBoxLayout>

namespace qdx::plimui {

namespace {
// The count of a plot message is a 16-bit number.
constexpr std::uintptr_t kCountMask = 0xFFFF;
} // namespace

TFormResp::TFormResp(QWidget* parent) : QDialog(parent), chart_(new chart::Chart(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(chart_);
    resize(520, 360);
    chart_->setTitle("Plate Frequency Response");
    chart_->setAxisLabel(chart::Axis::X, "Frequency");
    chart_->setAxisLabel(chart::Axis::Y, "Amplitude");
    curve_ = chart_->addCurve();
    chart::CurveStyle style;
    style.plotting = chart::Plotting::Line;
    style.colour = Qt::red;
    chart_->setCurveStyle(curve_, style);
}

TFormResp::~TFormResp() = default;

void TFormResp::showResponse(const std::vector<std::pair<double, double>>& points) {
    std::vector<double> x;
    std::vector<double> y;
    x.reserve(points.size());
    y.reserve(points.size());
    for (const auto& [frequency, magnitude] : points) {
        x.push_back(frequency);
        y.push_back(magnitude);
    }
    chart_->setPoints(curve_, std::move(x), std::move(y));
    show();
    chart_->setTitle("Plate Frequency Response");
    chart_->setAxisLabel(chart::Axis::X, "Frequency [Hz]");
}

void TFormResp::plotStep(const double* values, int count) {
    if (!values || count == 0)
        return;
    std::vector<double> x(static_cast<std::size_t>(count), 0.0);
    std::vector<double> y(values, values + count);
    for (int i = 0; i < count; ++i)
        x[std::size_t(i)] = i / kStepBlocksPerSecond;
    chart_->setPoints(curve_, std::move(x), std::move(y));
    show();
    if (stepPlotted_)
        stepPlotted_();
}

bool TFormResp::event(QEvent* event) {
    const std::uint32_t message = postedMessage(event);
    if (message != plim::kChartTitle && message != plim::kChartAxisTitle &&
        message != plim::kChartPlot)
        return QDialog::event(event);
    const auto* posted = static_cast<const MessageEvent*>(event);
    if (message == plim::kChartPlot) {
        plotStep(reinterpret_cast<const double*>(posted->lParam()),
                 int(posted->wParam() & kCountMask));
        return true;
    }
    const auto* text = reinterpret_cast<const QString*>(posted->lParam());
    if (!text)
        return true;
    if (message == plim::kChartTitle)
        chart_->setTitle(*text);
    else
        chart_->setAxisLabel(chart::Axis::X, *text);
    return true;
}

} // namespace qdx::plimui
