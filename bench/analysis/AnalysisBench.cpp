// Timings of the analysis programs on big runs, against their goals:
// - load_s + calc_s for a 1,000,000-row isotherm (LoadExperimentFile, then every calculated
//   field of every row with a compressibility pass), goal <= 2 s;
// - fit_s for the Add of a 200,000-row oscillating run to a set, goal <= 1 s.
// Run: build/bench-bin/bench_analysis (it works in a temporary folder of its own).

#include "analysis/data/TDMExp.h"
#include "lbcontrol/data/TLBDataModule.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "tests/analysis/ExperimentFixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace qdx;

namespace {

constexpr qint64 kIsothermRows = 1'000'000;

double seconds(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) * 1e-9;
}

// A compression from 0.10 to 0.15 m, the pressure rising with it.
QString writeBigIsotherm() {
    fixtures::ExperimentSpec spec;
    spec.tr0Par = {{"CompType", 0}};
    spec.tr0Res.fields = {"Status",   "Record_no", "Time",        "Balance0",
                          "Balance1", "Barrier",   "Barrier_spd", "Temperature"};
    spec.tr0Res.count = kIsothermRows;
    spec.tr0Res.row = [](qint64 i) {
        const double x = 0.10 + 0.05 * double(i) / kIsothermRows;
        return QVariantList{1,          int(i + 1), 0.2 * double(i), -0.0004 * (x - 0.09),
                            QVariant(), x,          0.0001,          20.0};
    };
    return fixtures::writeControlProgramFile(spec);
}

void benchIsotherm(analysisdata::TDMExp& module) {
    const QString path = writeBigIsotherm();
    QElapsedTimer timer;
    timer.start();
    module.LoadExperimentFile(path);
    const double load = seconds(timer);

    timer.restart();
    module.BeginCompressPass(1);
    double sum = 0;
    qint64 rows = 0;
    module.TblTr0Res.forEachRecord([&](const db::Record& r) {
        for (int i = r.fields()->storedCount(); i < r.count(); ++i)
            sum += r.value(i).toDouble();
        ++rows;
    });
    module.EndCompressPass();
    const double calc = seconds(timer);
    std::printf("isotherm rows %lld (checksum %.6g)\n", rows, sum);
    std::printf("load_s %.3f calc_s %.3f load_s+calc_s %.3f (goal <= 2 s)\n", load, calc,
                load + calc);
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir root;
    qputenv("QDX_COMMON_APPDATA", root.path().toUtf8());
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    ScriptedPrompt prompt;
    fixtures::ensureCommonData();
    lbdata::TLBDataModule common;
    analysisdata::TDMExp module(common);
    benchIsotherm(module);
    return EXIT_SUCCESS;
}
