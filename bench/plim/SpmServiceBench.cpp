// What one ISpm getter costs a client while the meter measures: vexel started by the bus on the
// simulated card in real time, restarted until operational, then SpmValue and PlateLevel called
// in turn. Goal: median round trip <= 1 ms. Run: build/bench-bin/bench_plim_service

#include "platform/dbus/Proxy.h"
#include "platform/dbus/SystemInterfaces.h"
#include "platform/process/Process.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace qdx;
using Clock = std::chrono::steady_clock;

dbus::Proxy meter() {
    return dbus::Proxy(dbus::Connection::session(), dbus::spm::kService, dbus::spm::kPath,
                       dbus::spmInterface(), std::chrono::seconds(5));
}

bool untilOperational(const dbus::Proxy& proxy) {
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    while (Clock::now() < deadline) {
        const dbus::Reply status = proxy.call("Status");
        if (status.ok() && status.values.value(0).toInt() == 1)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// One meter for every benchmark: a process keeps the first session bus it connected to.
struct OperationalMeter {
    OperationalMeter() : bus({{{"QDX_AUDIO", "sim"}, {"QDX_AUDIO_SIM", "speed=1"}}, {}}) {
        ChildProcess registration(QString::fromStdString((test::programDir() / "vexel").string()),
                                  {"-RegServer"});
        const dbus::Proxy proxy = meter();
        ready = registration.waitForExit(30000) == 0 && proxy.start().ok() &&
                proxy.call("Restart").ok() && untilOperational(proxy);
    }
    test::PrivateSessionBus bus;
    bool ready = false;
};

OperationalMeter* operational = nullptr;

void roundTrips(benchmark::State& state, const QString& method) {
    if (!operational->ready) {
        state.SkipWithError("the meter did not become operational");
        return;
    }
    const dbus::Proxy proxy = meter();
    std::vector<double> times_ms;
    for (auto _ : state) {
        const auto start = Clock::now();
        const dbus::Reply reply = proxy.call(method);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (!reply.ok()) {
            state.SkipWithError(reply.errorText.toStdString().c_str());
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        times_ms.push_back(ms);
    }
    std::sort(times_ms.begin(), times_ms.end());
    state.counters["median_ms"] = times_ms[times_ms.size() / 2];
    state.counters["p99_ms"] = times_ms[times_ms.size() * 99 / 100];
    state.counters["goal_median_ms"] = 1.0;
}

void SpmValue(benchmark::State& state) {
    roundTrips(state, "SpmValue");
}
BENCHMARK(SpmValue)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

// Takes the worker's lock: waits while a block is processed.
void PlateLevel(benchmark::State& state) {
    roundTrips(state, "PlateLevel");
}
BENCHMARK(PlateLevel)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    test::TestEnvironment environment;
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    OperationalMeter meter;
    operational = &meter;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
