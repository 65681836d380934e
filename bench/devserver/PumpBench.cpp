// Bus cycles per second of a port on the simulated default chain answering at the wire's own
// speed, without and with the external dispenser on its own line, and how long the port's
// worker waits for the pump in each cycle: the pump's exchange runs while the bus exchange
// does, so the wait should be next to nothing.
// Run: build/bench-bin/bench_devserver_pump [seconds per mode, default 10]

#include "devserver/bus/QdxDevExtIsm.h"
#include "devserver/bus/QdxSys.h"
#include "devserver/transport/TSerialIo.h"
#include "platform/serial/PortMap.h"
#include "tests/support/SimulatorProcess.h"
#include "tests/support/TestEnvironment.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Steady = std::chrono::steady_clock;

struct Figures {
    double cyclesPerSecond;
    double medianReply_ms; // waiting for the replies taken in: the pump's, when it is there
    int devices;
};

Figures measure(bool withPump, std::chrono::seconds window) {
    qdx::test::SimulatorOptions options;
    options.fast = false;
    qdx::test::SimulatorProcess sim(options);
    if (!qdx::setSerialPortPath(1, QString::fromStdString(sim.busPath())) ||
        !qdx::setSerialPortPath(2, QString::fromStdString(sim.pumpPath())))
        throw std::runtime_error("cannot point COM1 and COM2 at the simulator");
    qdx::bus::ServerSetup setup;
    {
        std::lock_guard hold(setup.lock());
        setup.dispenser() = {{2}, withPump};
    }
    setup.markSettingsRead();
    qdx::bus::BusContext context;
    context.setup = &setup;
    context.createDispenser = qdx::bus::ismDispenserFactory(&setup, nullptr);
    qdx::bus::QdxSys bus("COM1", std::move(context));
    const int devices = bus.InitChain();
    if (devices == 0)
        throw std::runtime_error("bus start failed: " + bus.lastMessage());

    std::vector<double> replies_ms;
    int cycles = 0;
    const auto end = Steady::now() + window;
    while (Steady::now() < end) {
        if (bus.Transact(bus.BuildFrame()) != 0)
            continue;
        const auto parse = Steady::now();
        const std::int32_t parsed = bus.ParseReply();
        replies_ms.push_back(
            std::chrono::duration<double, std::milli>(Steady::now() - parse).count());
        if (parsed == 0)
            ++cycles;
    }
    std::nth_element(replies_ms.begin(), replies_ms.begin() + std::ptrdiff_t(replies_ms.size() / 2),
                     replies_ms.end());
    const double seconds = std::chrono::duration<double>(window).count();
    return {cycles / seconds, replies_ms.empty() ? 0.0 : replies_ms[replies_ms.size() / 2],
            devices};
}

} // namespace

int main(int argc, char** argv) {
    const std::chrono::seconds window(argc > 1 ? std::stoi(argv[1]) : 10);
    qdx::test::TestEnvironment environment;
    std::printf("a port on the simulated default chain at the wire's speed, %lld s per mode\n",
                static_cast<long long>(window.count()));
    std::printf("%-12s %8s %12s %22s\n", "pump", "devices", "cycles/s", "median reply wait ms");
    double without = 0;
    for (const bool withPump : {false, true}) {
        const Figures f = measure(withPump, window);
        std::printf("%-12s %8d %12.2f %22.3f\n", withPump ? "on COM2" : "none", f.devices,
                    f.cyclesPerSecond, f.medianReply_ms);
        if (!withPump)
            without = f.cyclesPerSecond;
        else
            std::printf("with the pump: %.2f x the cycles without (goal >= 0.9), median wait "
                        "%.3f ms (goal <= 5)\n",
                        without > 0 ? f.cyclesPerSecond / without : 0.0, f.medianReply_ms);
    }
    return 0;
}
