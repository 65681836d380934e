// The dipping machine's samples on a scripted device server, with 5,000 rows in the file:
//  - a dipping sample that posts an LBDipRes row, beside an isotherm sample that posts an
//    LBTr0Res row (goal: the dipping one at most twice the isotherm one);
//  - the sample that starts a stroke: the stroke row appended, the transfer list emptied
//    (goal <= 50 ms).
// Run: build/bench-bin/bench_lbdipping [rows before measuring, default 5000] [samples, 1000]

#include "bench/support/Percentiles.h"
#include "tests/lbengine/DipRig.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace qdx;
using namespace qdx::lbengine;
using namespace qdx::lbengine::testing;
using Steady = std::chrono::steady_clock;

void print(const char* what, const qdx::bench::Percentiles& f) {
    std::printf("%-48s median %7.3f ms  p99 %7.3f ms  max %7.3f ms  (%zu)\n", what, f.median, f.p99,
                f.max, f.count);
}

// One sample after the clock moved on, timed; the server's block as it stands.
double timedSample(EngineRig& rig, std::int64_t advance_ms = 250) {
    rig.clock().advanceMs(advance_ms);
    const Steady::time_point start = Steady::now();
    rig.deliver();
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

// Trough 1 compresses towards a target it never reaches, a row every sample.
std::vector<double> isothermPosting(int rows, int samples) {
    EngineRig rig;
    EngineRig::setRow(rig.dm->TblDev, {{"SampleInterval", 0}});
    rig.setPar(0, {{"TargetType", 3}, {"TargetFwd", 300.0}, {"RecType", 1}});
    rig.setBarrier(kBarrier0, 40, 1.5e-4);
    rig.go(0);
    rig.samples(4);
    while (rig.engine->Tr0.RowCount < rows)
        timedSample(rig);
    std::vector<double> costs;
    for (int i = 0; i < samples; ++i) {
        const int before = rig.engine->Tr0.RowCount;
        const double cost = timedSample(rig);
        if (rig.engine->Tr0.RowCount != before)
            costs.push_back(cost);
    }
    return costs;
}

// Single dipping on a long stroke, a row every sample; then strokes of a sample each.
struct DippingCosts {
    std::vector<double> posting;
    std::vector<double> strokeStart;
};

DippingCosts dipping(int rows, int samples) {
    EngineRig rig(kSingleTroughDipper);
    prepareDipping(rig, 1);
    EngineRig::setRow(rig.dm->TblDev, {{"SampleInterval", 0}});
    EngineRig::setRow(rig.dm->TblDipPar, {{"NoOfLayers", 9999}});
    rig.setBarrier(kBarrier0, 100);
    setDipper(rig, kSingleDipper, -5);
    startDipping(rig, -1);
    rig.samples(3);
    if (rig.engine->DipState != 4)
        throw std::runtime_error("dipping did not start its stroke");
    while (rig.engine->DipRowCount < rows)
        timedSample(rig);
    DippingCosts costs;
    for (int i = 0; i < samples; ++i) {
        const int before = rig.engine->DipRowCount;
        const double cost = timedSample(rig);
        if (rig.engine->DipRowCount != before)
            costs.posting.push_back(cost);
    }
    // Each stroke reaches its end at once; the sample after the (zero) wait starts the next.
    constexpr int kStrokes = 50;
    for (int i = 0; i < kStrokes; ++i) {
        setDipper(rig, kSingleDipper, rig.engine->DipUp ? 0 : -20);
        rig.nextCycles();
        for (int guard = 0; guard < 10 && rig.engine->DipState != 5; ++guard)
            timedSample(rig);
        const double cost = timedSample(rig, 1000);
        if (rig.engine->DipState == 3 || rig.engine->DipState == 4)
            costs.strokeStart.push_back(cost);
    }
    return costs;
}

} // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::stoi(argv[1]) : 5000;
    const int samples = argc > 2 ? std::stoi(argv[2]) : 1000;
    qdx::test::TestEnvironment environment;
    QCoreApplication app(argc, argv);
#ifdef NDEBUG
    std::printf("bench_lbdipping (Release), %d rows in the file\n", rows);
#else
    std::printf("bench_lbdipping (Debug), %d rows in the file\n", rows);
#endif
    try {
        const auto isotherm = qdx::bench::percentiles(isothermPosting(rows, samples));
        const DippingCosts dip = dipping(rows, samples);
        const auto posting = qdx::bench::percentiles(dip.posting);
        print("isotherm sample posting a row", isotherm);
        print("dipping sample posting a row", posting);
        print("dipping sample starting a stroke", qdx::bench::percentiles(dip.strokeStart));
        std::printf("dipping / isotherm (medians): %.2f (goal <= 2); stroke start goal <= 50 ms\n",
                    posting.median / isotherm.median);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_lbdipping: %s\n", e.what());
        return 1;
    }
    return 0;
}
