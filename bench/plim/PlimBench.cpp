// How the meter's arithmetic compares with the time it has: one measuring block of eight drive
// periods (2400 frames at 160 Hz, 50 ms of sound) must be processed well within 50 ms; the
// resonance search's calculation and the sequence set-up are reported in milliseconds.

#include "plim/Persistdata.h"
#include "plim/TMLSGenerator.h"
#include "plim/TSpmGenerator.h"
#include "plim/dsp/ResponseSpectrum.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

using namespace qdx::plim;
using namespace qdx::dsp;

namespace {

constexpr double kDriveHz = 160.0;
constexpr int kBlockFrames = int(48000 / kDriveHz * 8);
constexpr double kBlockSeconds = kBlockFrames / 48000.0;

std::vector<std::int16_t> plateBlock() {
    std::vector<std::int16_t> samples(2 * kBlockFrames);
    for (int i = 0; i < kBlockFrames; ++i) {
        const double phase = 2 * std::numbers::pi * kDriveHz * i / 48000.0;
        samples[2 * i] = std::int16_t(2000 * std::sin(phase));
        samples[2 * i + 1] = std::int16_t(-300 * std::cos(phase));
    }
    return samples;
}

// Input processing and the next output block, as the worker does for every block.
void MeasuringBlock(benchmark::State& state) {
    TPersistentTable settings(plimSettings());
    TSpmGenerator generator(settings);
    generator.setParam(FrameRate, 48000);
    generator.setParam(DriveFrequency, kDriveHz);
    generator.setParam(RelativeGainInput, 600);
    generator.setParam(LoopEnable, 1);
    const auto input = plateBlock();
    std::vector<std::int16_t> output(input.size());
    for (auto _ : state) {
        TSoundReadIntf16Stereo reader(input.data(), kBlockFrames);
        generator.ProcessInput(reader);
        TSoundWriteIntf16Stereo writer(output.data(), kBlockFrames);
        generator.FillOutput(writer);
        benchmark::DoNotOptimize(output.data());
    }
    // Seconds of sound handled per second: how many times faster than the sound card.
    state.counters["x_real_time"] =
        benchmark::Counter(double(state.iterations()) * kBlockSeconds, benchmark::Counter::kIsRate);
    state.counters["block_ms_available"] = kBlockSeconds * 1000.0;
}
BENCHMARK(MeasuringBlock)->Unit(benchmark::kMicrosecond);

// The calculation thread's work: deconvolution, spectrum and unshaping of one period.
void ResonanceSearchCalculation(benchmark::State& state) {
    TMLSGenerator mls;
    std::vector<double> recorded(std::size_t(mls.sequence().length()));
    for (std::size_t i = 0; i < recorded.size(); ++i)
        recorded[i] = mls.sequence().sequence()[i];
    for (auto _ : state) {
        std::copy(recorded.begin(), recorded.end(), mls.response());
        responseSpectrum(mls.sequence(), mls.response());
        benchmark::DoNotOptimize(mls.response());
    }
    state.counters["period_s"] = mls.sequence().length() / 48000.0;
}
BENCHMARK(ResonanceSearchCalculation)->Unit(benchmark::kMillisecond);

// Building the sequence, its shaping and its permutations, without and with the cache file.
void SequenceSetUp(benchmark::State& state) {
    const bool cached = state.range(0) != 0;
    for (auto _ : state) {
        if (!cached)
            QFile::remove("16_E4E_v0.FHP");
        TMLSGenerator mls;
        benchmark::DoNotOptimize(mls.response());
    }
    state.SetLabel(cached ? "cache file read" : "permutations built");
}
BENCHMARK(SequenceSetUp)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The settings table and the cache file go to a folder of the run's own, never the user's.
    QTemporaryDir root;
    qputenv("XDG_CONFIG_HOME", root.filePath("config").toUtf8());
    qputenv("QDX_COMMON_APPDATA", root.filePath("common").toUtf8());
    QDir::setCurrent(root.path());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
