// How long the chart takes to show what the graph windows give it: a redraw of a
// 1,000,000-row analysis graph (goal <= 100 ms), the bulk hand-over of those rows, and a live
// graph's cost per sample (one appended point, and one point with its redraw).

#include "platform/chart/Chart.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

using namespace qdx::chart;

namespace {

constexpr int kAnalysisRows = 1'000'000;
constexpr int kLiveRows = 2000;

// An isotherm recorded at one row per 0.2 s for days: compressed and expanded three times,
// the pressure rising as the area shrinks, with the balance's noise on it.
struct Rows {
    std::vector<double> area;
    std::vector<double> pressure;
};

Rows isotherm(int rows) {
    std::mt19937 random(1);
    std::normal_distribution<double> noise(0, 0.05);
    Rows data;
    data.area.resize(std::size_t(rows));
    data.pressure.resize(std::size_t(rows));
    for (int i = 0; i < rows; ++i) {
        const double phase = std::fmod(6.0 * i / rows, 2.0);
        const double area = 100 + 700 * std::abs(1.0 - phase);
        data.area[std::size_t(i)] = area;
        data.pressure[std::size_t(i)] = 70 * std::exp(-area / 150) + noise(random);
    }
    return data;
}

struct ShownChart {
    ShownChart() {
        chart.resize(1024, 768);
        chart.setTitle("Surface pressure versus Trough area");
        chart.setAxisLabel(Axis::X, "Area [cm²]");
        chart.setAxisLabel(Axis::Y, "SP [mN/m]");
        chart.show();
    }
    Chart chart;
};

// New rows handed over, then drawn: the drawing thins the million rows for the screen.
void RedrawMillionRowGraph(benchmark::State& state) {
    ShownChart shown;
    const int curve = shown.chart.addCurve("Surface pressure");
    const Rows rows = isotherm(kAnalysisRows);
    for (auto _ : state) {
        state.PauseTiming();
        shown.chart.setPoints(curve, rows.area, rows.pressure);
        state.ResumeTiming();
        shown.chart.redrawNow();
    }
    state.counters["rows"] = kAnalysisRows;
}
BENCHMARK(RedrawMillionRowGraph)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same graph drawn again after a zoom to a tenth of its area.
void RedrawMillionRowGraphZoomed(benchmark::State& state) {
    ShownChart shown;
    const int curve = shown.chart.addCurve("Surface pressure");
    const Rows rows = isotherm(kAnalysisRows);
    shown.chart.setPoints(curve, rows.area, rows.pressure);
    bool narrow = false;
    for (auto _ : state) {
        narrow = !narrow;
        shown.chart.setScale(Axis::X, {ScaleControl::ManualMinMax, 100, narrow ? 170.0 : 800.0});
        shown.chart.redrawNow();
    }
}
BENCHMARK(RedrawMillionRowGraphZoomed)->Unit(benchmark::kMillisecond)->UseRealTime();

// The browser's hand-over of a million rows (copied, nulls turned into gaps).
void HandOverMillionRows(benchmark::State& state) {
    ShownChart shown;
    const int curve = shown.chart.addCurve();
    const Rows rows = isotherm(kAnalysisRows);
    for (auto _ : state)
        shown.chart.setPoints(curve, rows.area, rows.pressure);
}
BENCHMARK(HandOverMillionRows)->Unit(benchmark::kMillisecond)->UseRealTime();

// One sample of a live graph: the point appended (the redraw is queued, not run).
void AppendLivePoint(benchmark::State& state) {
    ShownChart shown;
    const int curve = shown.chart.addCurve();
    const Rows rows = isotherm(kLiveRows);
    int i = 0;
    for (auto _ : state) {
        if (i == kLiveRows) {
            state.PauseTiming();
            shown.chart.clearPoints(curve);
            i = 0;
            state.ResumeTiming();
        }
        shown.chart.appendPoint(curve, rows.area[std::size_t(i)], rows.pressure[std::size_t(i)]);
        ++i;
    }
}
BENCHMARK(AppendLivePoint)->Unit(benchmark::kMicrosecond);

// One sample of a live graph of 2000 points, with the redraw the event loop then runs.
void AppendLivePointAndRedraw(benchmark::State& state) {
    ShownChart shown;
    const int curve = shown.chart.addCurve();
    const Rows rows = isotherm(kLiveRows);
    for (int i = 0; i < kLiveRows - 1; ++i)
        shown.chart.appendPoint(curve, rows.area[std::size_t(i)], rows.pressure[std::size_t(i)]);
    for (auto _ : state) {
        shown.chart.appendPoint(curve, rows.area.back(), rows.pressure.back());
        shown.chart.redrawNow();
        state.PauseTiming();
        shown.chart.setPoints(curve, {rows.area.begin(), rows.area.end() - 1},
                              {rows.pressure.begin(), rows.pressure.end() - 1});
        state.ResumeTiming();
    }
}
BENCHMARK(AppendLivePointAndRedraw)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
