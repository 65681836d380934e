// Timings of the analysis programs on big runs, against their goals:
// - load_s + calc_s for a 1,000,000-row isotherm (LoadExperimentFile, then every calculated
//   field of every row with a compressibility pass, as a graph build walks), goal <= 2 s;
// - fit_s for the Add of a 200,000-row oscillating run to a set, goal <= 1 s.
// Each is run three times; the best and the worst are printed.
// Run: build/bench-bin/bench_analysis (it works in a temporary folder of its own; writing the
// runs first takes a few seconds and is not timed).

#include "analysis/data/TDMExp.h"
#include "bench/analysis/BigIsotherm.h"
#include "bench/support/BestWorst.h"
#include "lbcontrol/data/TLBDataModule.h"
#include "oscanalysis/data/ModulusFit.h"
#include "oscanalysis/data/TDMBrw.h"
#include "oscanalysis/data/TDMExp.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "tests/analysis/ExperimentFixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace qdx;

namespace {

constexpr int kOscillationRows = 200'000;
constexpr int kRepeats = 3;

double seconds(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) * 1e-9;
}

void benchIsotherm(lbdata::TLBDataModule& common) {
    const QString path = bench::writeBigIsotherm();
    analysisdata::TDMExp module(common);
    bench::BestWorst load;
    bench::BestWorst calc;
    bench::BestWorst total;
    qint64 rows = 0;
    for (int repeat = 0; repeat < kRepeats; ++repeat) {
        QElapsedTimer timer;
        timer.start();
        module.LoadExperimentFile(path);
        const double loaded = seconds(timer);

        timer.restart();
        module.BeginCompressPass(1);
        double sum = 0;
        rows = 0;
        // As a graph build walks: the calculations' inputs read, every calculated field
        // computed.
        module.TblTr0Res.forEachRecord(
            [&](const db::Record& r) {
                for (int i = r.fields()->storedCount(); i < r.count(); ++i)
                    sum += r.value(i).toDouble();
                ++rows;
            },
            analysisdata::isothermInputFields(), db::RecordFields::All);
        module.EndCompressPass();
        const double calculated = seconds(timer);
        load.add(loaded);
        calc.add(calculated);
        total.add(loaded + calculated);
        if (!std::isfinite(sum))
            std::printf("checksum %g\n", sum);
    }
    std::printf("isotherm of %lld rows, best (worst) of %d:\n", rows, kRepeats);
    std::printf(
        "  load_s %.3f (%.3f)  calc_s %.3f (%.3f)  load_s+calc_s %.3f (%.3f), goal <= 2 s\n",
        load.best, load.worst, calc.best, calc.worst, total.best, total.worst);
}

// 200,000 rows at 0.2 s of a 10 mHz oscillation: about 399 whole periods enter the analysis.
QString writeBigOscillation() {
    fixtures::OscillationRun run;
    run.expId = fixtures::kExpId + 7;
    const double w = oscdata::twoPi() * 0.010;
    for (int i = 0; i < kOscillationRows; ++i) {
        const double t = 0.2 * i;
        run.times_s.push_back(t);
        run.areas_mm2.push_back(20000 + 500 * std::cos(w * t));
        run.pressures.push_back(20 - 5 * std::cos(w * t + 0.3));
    }
    return fixtures::writeOscillationRun(run);
}

void benchOscillation(lbdata::TLBDataModule& common) {
    const QString path = writeBigOscillation();
    oscdata::TDMBrw source(common);
    oscdata::TDMExp sets(common);
    source.OpenExperimentFile(path);
    bench::BestWorst fit;
    for (int repeat = 0; repeat < kRepeats; ++repeat) {
        // A new set each time.
        db::Table& header = sets.TblOscMExp;
        if (header.isEmpty())
            header.append();
        else
            header.edit();
        header.setValue("Exp_ID", 20240301120000000LL + repeat);
        header.setValue("User", "anna");
        header.setValue("Name", "Bench");
        header.post();
        sets.SetFileName();
        sets.CreateSetFile(sets.setFileName());

        QElapsedTimer timer;
        timer.start();
        const oscdata::RunOutcome outcome = sets.AnalyseSourceRun(source);
        fit.add(seconds(timer));
        if (!outcome.added)
            std::printf("refused: %s\n", qPrintable(outcome.reason));
    }
    std::printf("oscillating run of %d rows (%d analysed), best (worst) of %d:\n", kOscillationRows,
                sets.TblOscRes.recordCount(), kRepeats);
    std::printf("  fit_s %.3f (%.3f), goal <= 1 s\n", fit.best, fit.worst);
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
    benchIsotherm(common);
    benchOscillation(common);
    return EXIT_SUCCESS;
}
