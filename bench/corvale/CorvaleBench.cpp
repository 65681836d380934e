// corvale's two costs on the main thread: one data tick (DataReady) on the default chain while
// dispensing, against a scripted server with "LBDeviceData.abs" present; and one circulator
// poll against the simulator's circulator paced at 4800 baud.
// Run: build/bench-bin/bench_corvale [ticks, default 2000] [polls, default 20]

#include "manualcontrol/forms/TFormMainControl.h"
#include "manualcontrol/forms/TManDevModule.h"
#include "manualcontrol/julabo/CirculatorPoll.h"
#include "manualcontrol/julabo/TJulabo.h"
#include "platform/app/Application.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "platform/serial/PortMap.h"
#include "tests/manualcontrol/ManualWindow.h"
#include "tests/support/FakeDeviceServer.h"
#include "tests/support/SimulatorProcess.h"
#include "tests/support/TestEnvironment.h"

#include <QAbstractButton>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Steady = std::chrono::steady_clock;

// hadrix publishes the default chain about 5 times a second at the wire's speed.
constexpr int kCycle_ms = 200;
// The default chain of the simulator, in its order.
const std::vector<int> kDefaultChain = {0x90, 0x91, 0xA0, 0xA1, 0xA8, 0xA9, 0xAA, 0xE0, 0xC0,
                                        0x98, 0x9C, 0xC1, 0xAC, 0xA4, 0xB0, 0x80, 0x81, 0xF0};

// The median, 99th percentile and maximum of one set of timings, in milliseconds.
struct Spread {
    double median_ms;
    double p99_ms;
    double max_ms;
};

// Sorts its own copy of the samples, then picks the sample at index q times the count, clamped to
// the last one. With 2000 samples the median is index 1000 and p99 index 1980. It needs at least
// one sample, which the floors on the counts in main ensure.
Spread spreadOf(std::vector<double> samples_ms) {
    std::sort(samples_ms.begin(), samples_ms.end());
    const auto at = [&](double q) {
        return samples_ms[std::min(samples_ms.size() - 1,
                                   std::size_t(q * double(samples_ms.size())))];
    };
    return {at(0.5), at(0.99), samples_ms.back()};
}

// Ticks run before the timed ones, so one-off costs of the first dispensing ticks stay out of the
// samples.
constexpr int kWarmUpTicks = 10;

// Processor time of the calling thread: what a tick costs, whoever else runs on the machine.
double threadCpu_ms() {
    // Seconds and nanoseconds are joined into one figure in milliseconds.
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double since_ms(Steady::time_point start) {
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

// Returns the wall-clock spread of the ticks and fills cpu with the processor-time spread of the
// same ticks.
Spread measureTicks(int ticks, Spread& cpu) {
    qdx::test::prepareManualControl();
    qdx::test::writeDeviceData(39.24, 39.24);
    qdx::test::FakeDeviceServer server(kDefaultChain, kCycle_ms);
    if (!server.isUp())
        throw std::runtime_error("the scripted server did not come up");
    // The slot numbers are the positions of 0xA0, 0xA1 and 0xA4 in kDefaultChain (2, 3 and 13), so
    // the records follow the chain's order.
    server.setRecord(2, qdx::test::driveRecord(0xA0, 10667, 10667, 3.2e6));
    server.setRecord(3, qdx::test::driveRecord(0xA1, 10667, 10667, 3.2e6));
    server.setRecord(13, qdx::test::driveRecord(0xA4, 64000, 64000, 6.4e9));
    // Started only after its records are set, so the first published cycle already carries them.
    server.start();
    qdx::manual::TFormMainControl form;
    form.show();
    // Without a module and its connection, tick() has nothing to run against, so the run stops
    // here.
    if (!form.module() || !form.module()->connection())
        throw std::runtime_error("the window did not attach");
    // Dispensing: the tick writes the dispenser's set values under the writer lock. The first
    // dispensing tick installs the regulator, which waits for the server's next cycle.
    form.findChild<QAbstractButton*>(QStringLiteral("BDispense"))->click();
    for (int i = 0; i < kWarmUpTicks; ++i)
        form.module()->tick();
    std::vector<double> samples;
    std::vector<double> cpuSamples;
    samples.reserve(std::size_t(ticks));
    cpuSamples.reserve(std::size_t(ticks));
    // The processor-time reads enclose the wall-clock reads, so each CPU sample covers the same
    // tick as its wall sample.
    for (int i = 0; i < ticks; ++i) {
        const double cpuStart = threadCpu_ms();
        const Steady::time_point start = Steady::now();
        form.module()->tick();
        samples.push_back(since_ms(start));
        cpuSamples.push_back(threadCpu_ms() - cpuStart);
    }
    cpu = spreadOf(cpuSamples);
    form.close();
    return spreadOf(samples);
}

// The simulator runs with fast off, so the circulator answers at its paced line speed.
Spread measurePolls(int polls) {
    qdx::test::SimulatorOptions options;
    options.fast = false;
    qdx::test::SimulatorProcess sim(options);
    // COM2 is mapped to the simulator's circulator before Open("COM2"), which opens the port by
    // that name.
    if (!qdx::setSerialPortPath(2, QString::fromStdString(sim.circulatorPath())))
        throw std::runtime_error("cannot point COM2 at the simulator");
    qdx::julabo::TJulabo julabo;
    if (!julabo.Open(std::string("COM2")))
        throw std::runtime_error("circulator: " + julabo.message());
    julabo.SetRunning(true);
    qdx::julabo::CirculatorPoll poll;
    std::vector<double> samples;
    double bath = 0.0;
    // Waiting results are neither counted nor timed; the loop sleeps 10 ms and polls again. Only
    // BathRead and SetPointSent count as samples, and any other result ends the run with an error.
    while (int(samples.size()) < polls) {
        const Steady::time_point start = Steady::now();
        const auto result = poll.poll(julabo, 25.0, bath);
        const double spent = since_ms(start);
        if (result == qdx::julabo::CirculatorPoll::Result::Waiting) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        if (result != qdx::julabo::CirculatorPoll::Result::BathRead &&
            result != qdx::julabo::CirculatorPoll::Result::SetPointSent)
            throw std::runtime_error("a poll failed");
        samples.push_back(spent);
    }
    return spreadOf(samples);
}

} // namespace

int main(int argc, char** argv) {
    qdx::test::TestEnvironment environment;
    qdx::Application app(argc, argv, QStringLiteral("bench_corvale"));
    qdx::ScriptedPrompt prompt;
    // Counts below the floors are raised to them: an argument of 50 gives 100 ticks, one of 2
    // gives 4 polls.
    const int ticks = argc > 1 ? std::max(100, std::stoi(argv[1])) : 2000;
    const int polls = argc > 2 ? std::max(4, std::stoi(argv[2])) : 20;
    // Any failure to set up the server, the window, the simulator or the port is printed to stderr
    // and ends the run with 1.
    try {
        Spread cpu{};
        const Spread tick = measureTicks(ticks, cpu);
        std::printf("DataReady per tick, default chain, dispensing (%d ticks): median %.3f ms, "
                    "p99 %.3f ms, max %.3f ms (goal <= 1 ms, <= 3 ms)\n",
                    ticks, tick.median_ms, tick.p99_ms, tick.max_ms);
        std::printf("  of which processor time: median %.3f ms, p99 %.3f ms, max %.3f ms\n",
                    cpu.median_ms, cpu.p99_ms, cpu.max_ms);
        // Polls run after the tick measurement, which has already closed its window and released
        // its fake server.
        const Spread poll = measurePolls(polls);
        std::printf("circulator poll on the main thread at 4800 baud (%d polls): median %.1f ms, "
                    "p99 %.1f ms, max %.1f ms (goal <= 60 ms)\n",
                    polls, poll.median_ms, poll.p99_ms, poll.max_ms);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_corvale: %s\n", e.what());
        return 1;
    }
    return 0;
}
