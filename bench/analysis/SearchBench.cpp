// Timings of the search of the analysis programs, against their goals:
// - walk_s: the file finder over a tree of 10,000 files in 100 folders, goal <= 0.5 s;
// - register_ms: the registration of one new experiment file in the index as the search dialog
//   registers (the mean over 200 files), goal <= 10 ms per file.
// Each is run three times; the best and the worst are printed.
// Run: build/bench-bin/bench_search (it works in a temporary folder of its own; writing the
// tree and the files first is not timed).

#include "analysis/common/CommitGroups.h"
#include "analysis/common/FindFile.h"
#include "analysis/data/TDMExp.h"
#include "bench/support/BestWorst.h"
#include "lbcontrol/data/TLBDataModule.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "tests/analysis/ExperimentFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <clocale>
#include <cstdio>

using namespace qdx;

namespace {

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;
constexpr int kRegistered = 200;
constexpr int kRepeats = 3;

QString writeTree(const QString& root) {
    for (int f = 0; f < kFolders; ++f) {
        const QString folder = root + QStringLiteral("/tree/d%1").arg(f, 3, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        for (int i = 0; i < kFilesPerFolder; ++i) {
            QFile file(folder + QStringLiteral("/LB%1.abs").arg(f * kFilesPerFolder + i));
            file.open(QIODevice::WriteOnly);
        }
    }
    return root + QStringLiteral("/tree");
}

void benchWalk(const QString& tree) {
    bench::BestWorst walk;
    std::size_t found = 0;
    for (int repeat = 0; repeat < kRepeats; ++repeat) {
        analysiscommon::FindFileOptions_t options;
        options.folder = tree;
        options.fileMasks = QStringLiteral("LB*.abs");
        options.recursive = true;
        options.returnFolders = true;
        QElapsedTimer timer;
        timer.start();
        analysiscommon::FindFile finder(options);
        finder.Search();
        walk.add(double(timer.nsecsElapsed()) * 1e-9);
        found = finder.Files().size();
    }
    std::printf("walk_s best %.3f worst %.3f (%zu entries; goal <= 0.5 s)\n", walk.best, walk.worst,
                found);
}

void benchRegistration(lbdata::TLBDataModule& common, const QString& root) {
    bench::BestWorst perFile;
    for (int repeat = 0; repeat < kRepeats; ++repeat) {
        const QString folder = root + QStringLiteral("/files%1").arg(repeat);
        QDir().mkpath(folder);
        QStringList paths;
        for (int i = 0; i < kRegistered; ++i) {
            fixtures::ExperimentContent content;
            content.exp = {{"Exp_ID", 20250101000000000LL + repeat * 1000 + i}};
            paths << fixtures::writeConverterFile(content, folder);
        }
        analysisdata::TDMExp module(common);
        QElapsedTimer timer;
        timer.start();
        // As the search dialog registers: the index written in commit groups.
        analysiscommon::CommitGroups groups(&module.dbLBExpBrowse);
        for (const QString& path : paths) {
            groups.begin();
            module.AddFileToBrowser(path);
            groups.written();
        }
        groups.commit();
        perFile.add(double(timer.nsecsElapsed()) * 1e-6 / kRegistered);
    }
    std::printf("register_ms best %.2f worst %.2f per new file (goal <= 10 ms)\n", perFile.best,
                perFile.worst);
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir scratch;
    qputenv("QDX_COMMON_APPDATA", scratch.path().toUtf8());
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    ScriptedPrompt prompt;
    fixtures::ensureCommonData();
    lbdata::TLBDataModule common;
    benchWalk(writeTree(scratch.path()));
    benchRegistration(common, scratch.path());
    return 0;
}
