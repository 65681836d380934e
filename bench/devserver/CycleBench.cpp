// Bus cycles per second of hadrix on the simulated default chain, and the server's processor
// time per cycle, with the simulator answering at once and at the wire's own speed.
// Run: build/bench-bin/bench_devserver_cycles [seconds per mode, default 5]

#include "devlink/ChannelNames.h"
#include "devlink/MessageQueue.h"
#include "platform/process/Process.h"
#include "platform/serial/PortMap.h"
#include "tests/devserver/LinkClient.h"
#include "tests/support/SimulatorProcess.h"
#include "tests/support/TestEnvironment.h"

#include <QString>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

// Simulated time moves by this per bus frame, so it counts the frames.
constexpr double kTick_s = 1e-3;
// Linux gives process times in USER_HZ units.
constexpr double kClockTicksPerSecond = 100.0;

double simulatedTime(qdx::test::SimulatorProcess& sim) {
    const std::string reply = sim.control("time");
    return std::stod(reply.substr(reply.find("time=") + 5));
}

// User and system time of a process in seconds, all its threads.
double processorTime(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14)
            utime = std::stoll(field);
        if (i == 15) {
            stime = std::stoll(field);
            break;
        }
    }
    return double(utime + stime) / kClockTicksPerSecond;
}

struct Figures {
    double cyclesPerSecond;
    double cpuPerCycle_ms;
    double eventsPerCycle;
};

Figures measure(bool paced, std::chrono::seconds window) {
    qdx::test::SimulatorOptions options;
    options.fast = !paced;
    options.tick_s = kTick_s;
    qdx::test::SimulatorProcess sim(options);
    if (!qdx::setSerialPortPath(1, QString::fromStdString(sim.busPath())))
        throw std::runtime_error("cannot point COM1 at the simulator");
    qdx::ChildProcess server(QString::fromStdString((qdx::test::programDir() / "hadrix").string()),
                             {"-m"});
    if (server.error() != 0)
        throw std::runtime_error("cannot start hadrix");
    for (int attempt = 0;
         attempt < 100 && !qdx::devlink::MessageQueue(qdx::devlink::kSystemChannel).IsOpen();
         ++attempt)
        std::this_thread::sleep_for(100ms);
    qdx::test::LinkClient client(1);
    const std::int32_t connected = client.connect();
    if (connected != 0)
        throw std::runtime_error("attach failed with " + std::to_string(connected));
    for (int i = 0; i < 5; ++i)
        client.waitCycle();

    const double frames0 = simulatedTime(sim);
    const double cpu0 = processorTime(server.pid());
    const auto end = Steady::now() + window;
    int events = 0;
    while (Steady::now() < end)
        events += client.waitCycle(100) ? 1 : 0;
    const double frames = (simulatedTime(sim) - frames0) / kTick_s;
    const double cpu = processorTime(server.pid()) - cpu0;

    client.disconnect();
    server.terminate();
    server.waitForExit(10000);
    const double seconds = std::chrono::duration<double>(window).count();
    return {frames / seconds, frames > 0 ? cpu * 1000.0 / frames : 0.0,
            frames > 0 ? events / frames : 0.0};
}

} // namespace

int main(int argc, char** argv) {
    const std::chrono::seconds window(argc > 1 ? std::stoi(argv[1]) : 5);
    qdx::test::TestEnvironment environment;
    std::printf("hadrix on the simulated default chain, %lld s per mode\n",
                static_cast<long long>(window.count()));
    std::printf("%-8s %14s %16s %16s\n", "replies", "cycles/s", "cpu ms/cycle", "events/cycle");
    for (const bool paced : {false, true}) {
        const Figures f = measure(paced, window);
        std::printf("%-8s %14.1f %16.3f %16.2f\n", paced ? "paced" : "at once", f.cyclesPerSecond,
                    f.cpuPerCycle_ms, f.eventsPerCycle);
    }
    return 0;
}
