// Timings of the browser's graph of a 1,000,000-row isotherm, against its goal:
// - build_s: "Graph" on the loaded experiment (the rows walked with their calculated fields,
//   the curve handed to the chart), shown beside the redraw;
// - redraw_ms: the chart drawing that graph again, goal <= 100 ms.
// Each is run three times; the best and the worst are printed.
// Run: build/bench-bin/bench_browser_graph (it works in a temporary folder of its own, offscreen;
// writing and loading the run first takes a few seconds and is not timed).

#include "analysis/browser/QuorlanBrowseWindows.h"
#include "bench/analysis/BigIsotherm.h"
#include "bench/support/BestWorst.h"
#include "platform/chart/Chart.h"
#include "platform/prompt/ScriptedPrompt.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>

using namespace qdx;

namespace {

constexpr int kRepeats = 3;

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir root;
    qputenv("QDX_COMMON_APPDATA", root.path().toUtf8());
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    ScriptedPrompt prompt;
    fixtures::ensureCommonData();
    const QString path = bench::writeBigIsotherm();

    analysisbrowser::QuorlanBrowseWindows windows;
    windows.FormBrw->FormShow();
    windows.DMExp->TblExpBrw.locate(QStringLiteral("FileName"), path);
    windows.FormBrw->DBGExpDblClick();
    chart::Chart& chart = *windows.FormGraph->PESGraph1;
    chart.resize(1024, 768);

    bench::BestWorst build;
    bench::BestWorst redraw;
    for (int repeat = 0; repeat < kRepeats; ++repeat) {
        QElapsedTimer timer;
        timer.start();
        windows.FormBrw->GraphClick();
        build.add(double(timer.nsecsElapsed()) * 1e-9);
        timer.restart();
        chart.redrawNow();
        redraw.add(double(timer.nsecsElapsed()) * 1e-6);
    }
    std::printf("graph of %d points, best (worst) of %d:\n", chart.pointCount(0), kRepeats);
    std::printf("  build_s %.3f (%.3f)  redraw_ms %.1f (%.1f), goal <= 100 ms\n", build.best,
                build.worst, redraw.best, redraw.worst);
    return EXIT_SUCCESS;
}
