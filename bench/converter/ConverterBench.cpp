// The converter's two speeds on old tables written by the tests' fixtures: how fast the mirror
// takes in an old LBTr0Res (goal: at least 500,000 rows/s), and how long one experiment of
// 100,000 isotherm rows takes from the grid to its complete file (goal: at most 1 s).
// Run: build/bench-bin/bench_converter [isotherm rows, default 100000]

#include "converter/data/Mirror.h"
#include "converter/data/TDM.h"
#include "tests/converter/OldTables.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>

using namespace qdx::convdata;
using namespace qdx::convdata::testing;

namespace {

constexpr int kRuns = 3;

double seconds(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) * 1e-9;
}

// Best of a few loads of LBTr0Res into a fresh mirror, in rows per second.
double mirrorRate(const QString& folder, int rows) {
    double best = 0;
    for (int run = 0; run < kRuns; ++run) {
        Mirror mirror(folder);
        QElapsedTimer timer;
        timer.start();
        mirror.load(QStringLiteral("LBTr0Res"));
        best = std::max(best, rows / seconds(timer));
    }
    return best;
}

// Best time of moving to the isotherm and writing its file.
double conversionTime(const QString& folder) {
    Mirror mirror(folder);
    TDM dm(mirror);
    int row = 0;
    while (dm.Exp().recordAt(row).value(QStringLiteral("TimeStamp")).toDouble() !=
           double(kIsothermMs))
        ++row;
    double best = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        const QString out = scratchFolder("out") + '/';
        QElapsedTimer timer;
        timer.start();
        dm.goToExperiment(row);
        dm.ConvertExperiment(dm.experimentFileName(out));
        best = std::min(best, seconds(timer));
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qdx::test::TestEnvironment environment;
    const int isothermRows = argc > 1 ? std::atoi(argv[1]) : 100'000;
    const QString folder = scratchFolder();
    OldTablesOptions options;
    options.extraIsothermRows = isothermRows - 3; // the fixture has three of its own
    writeOldTables(folder, options);
    const int tableRows = isothermRows + 1; // and one of the dipping experiment

    const double rate = mirrorRate(folder, tableRows);
    std::printf("mirror build: %.0f LBTr0Res rows/s (%d rows; goal >= 500000)\n", rate, tableRows);
    const double time = conversionTime(folder);
    std::printf("conversion: %.3f s for one experiment of %d isotherm rows (goal <= 1 s)\n", time,
                isothermRows);
    return 0;
}
