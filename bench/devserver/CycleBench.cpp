// Bus cycles per second of hadrix on the simulated default chain, and the server's processor
// time per cycle, with the simulator answering at once and at the wire's own speed (9600 baud).
// Paced, the bus runs through a tap that counts the bytes of each direction and times the
// server's turn-around from a reply's "@" to its next wake-up byte; the cycle rate is set
// against the rate the bytes of a cycle plus the 20 ms preamble pause allow (goal >= 0.995).
// "wait" is the time the server's threads were runnable but had no processor.
// Run: build/bench-bin/bench_devserver_cycles [paced seconds, default 20] [at once, default 5]

#include "devlink/ChannelNames.h"
#include "devlink/MessageQueue.h"
#include "platform/process/Process.h"
#include "platform/pty/PtyMaster.h"
#include "platform/serial/PortMap.h"
#include "platform/serial/SerialLine.h"
#include "tests/devserver/LinkClient.h"
#include "tests/support/SimulatorProcess.h"
#include "tests/support/TestEnvironment.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

// Simulated time moves by this per bus frame, so it counts the frames.
constexpr double kTick_s = 1e-3;
constexpr double kByteTime_s = 10.0 / 9600.0; // 8N1: ten bits a character
constexpr double kPreamblePause_s = 0.020;
constexpr double kGoalWireShare = 0.995;
constexpr std::uint8_t kWakeUp = 0xFA;
constexpr std::uint8_t kReplyEnd = '@';

double simulatedTime(qdx::test::SimulatorProcess& sim) {
    const std::string reply = sim.control("time");
    return std::stod(reply.substr(reply.find("time=") + 5));
}

// Processor time of a process, all its threads, in seconds, to the nanosecond.
double processorTime(int pid) {
    clockid_t clock{};
    timespec now{};
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &now) != 0)
        throw std::runtime_error("cannot read the server's processor time");
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Time the server's threads waited for a processor while runnable, in seconds (the second
// field of each thread's schedstat): on a loaded machine every wake-up of a cycle may wait.
double processorWait(int pid) {
    double waited = 0;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks)) {
        std::ifstream stat(task.path() / "schedstat");
        long long run_ns = 0, wait_ns = 0;
        if (stat >> run_ns >> wait_ns)
            waited += double(wait_ns) * 1e-9;
    }
    return waited;
}

// Sits on the bus between the server and the simulator: the server opens the tap's own
// pseudo-terminal, the tap the simulator's. Both directions are passed on as they come.
class BusTap {
public:
    struct Counts {
        long long cycles = 0; // wake-up bytes from the server
        long long bytes = 0;  // both directions
        double turnaround_s = 0;
    };

    explicit BusTap(const std::string& simulatorBus) {
        if (!server_.isOpen() || sim_.open(simulatorBus) != 0 ||
            sim_.configure(qdx::kLine9600_8N1) != 0)
            throw std::runtime_error("cannot open the bus tap");
        threads_.emplace_back([this] { toSimulator(); });
        threads_.emplace_back([this] { toServer(); });
    }
    ~BusTap() {
        stop_ = true;
        for (std::thread& t : threads_)
            t.join();
    }
    BusTap(const BusTap&) = delete;
    BusTap& operator=(const BusTap&) = delete;

    const std::string& serverPath() const { return server_.slavePath(); }

    Counts counts() const {
        return {cycles_.load(), bytes_.load(), double(turnaround_ns_.load()) * 1e-9};
    }

private:
    void toSimulator() {
        std::uint8_t buffer[1024];
        while (!stop_) {
            const long n = server_.read(buffer, sizeof buffer, 100);
            if (n <= 0)
                continue;
            const auto now = Steady::now();
            if (std::find(buffer, buffer + n, kWakeUp) != buffer + n) {
                ++cycles_;
                const long long replyEnd = replyEnd_ns_.exchange(0);
                if (replyEnd != 0)
                    turnaround_ns_ += now.time_since_epoch().count() - replyEnd;
            }
            bytes_ += n;
            sim_.write(buffer, std::size_t(n));
        }
    }
    void toServer() {
        std::uint8_t buffer[1024];
        while (!stop_) {
            const qdx::LineRead got = sim_.read(buffer, sizeof buffer, 0, 100);
            if (got.count <= 0)
                continue;
            bytes_ += got.count;
            server_.write(buffer, std::size_t(got.count), 2000);
            if (std::find(buffer, buffer + got.count, kReplyEnd) != buffer + got.count)
                replyEnd_ns_ = Steady::now().time_since_epoch().count();
        }
    }

    qdx::PtyMaster server_;
    qdx::SerialLine sim_;
    std::atomic<bool> stop_{false};
    std::atomic<long long> cycles_{0}, bytes_{0}, replyEnd_ns_{0};
    std::atomic<long long> turnaround_ns_{0};
    std::vector<std::thread> threads_;
};

struct Figures {
    double cyclesPerSecond = 0;
    double cpuPerCycle_ms = 0;
    double waitPerCycle_ms = 0;
    double eventsPerCycle = 0;
    // Paced only.
    double bytesPerCycle = 0;
    double wireRate = 0; // cycles per second the bytes and the pause allow
    double turnaround_ms = 0;
};

class Server {
public:
    explicit Server(const std::string& busPath) {
        if (!qdx::setSerialPortPath(1, QString::fromStdString(busPath)))
            throw std::runtime_error("cannot point COM1 at the bus");
        process_ = std::make_unique<qdx::ChildProcess>(
            QString::fromStdString((qdx::test::programDir() / "hadrix").string()),
            QStringList{"-m"});
        if (process_->error() != 0)
            throw std::runtime_error("cannot start hadrix");
        for (int attempt = 0;
             attempt < 100 && !qdx::devlink::MessageQueue(qdx::devlink::kSystemChannel).IsOpen();
             ++attempt)
            std::this_thread::sleep_for(100ms);
    }
    ~Server() {
        process_->terminate();
        process_->waitForExit(10000);
    }
    int pid() const { return process_->pid(); }

private:
    std::unique_ptr<qdx::ChildProcess> process_;
};

Figures measure(bool paced, std::chrono::seconds window) {
    qdx::test::SimulatorOptions options;
    options.fast = !paced;
    options.tick_s = kTick_s;
    qdx::test::SimulatorProcess sim(options);
    std::unique_ptr<BusTap> tap;
    if (paced)
        tap = std::make_unique<BusTap>(sim.busPath());
    Server server(tap ? tap->serverPath() : sim.busPath());
    qdx::test::LinkClient client(1);
    const std::int32_t connected = client.connect();
    if (connected != 0)
        throw std::runtime_error("attach failed with " + std::to_string(connected));
    for (int i = 0; i < 5; ++i)
        client.waitCycle();

    const double frames0 = simulatedTime(sim);
    const BusTap::Counts counts0 = tap ? tap->counts() : BusTap::Counts{};
    const double cpu0 = processorTime(server.pid());
    const double wait0 = processorWait(server.pid());
    const auto start = Steady::now();
    const auto end = start + window;
    int events = 0;
    while (Steady::now() < end)
        events += client.waitCycle(100) ? 1 : 0;
    const double seconds = std::chrono::duration<double>(Steady::now() - start).count();
    const double cpu = processorTime(server.pid()) - cpu0;
    const double wait = processorWait(server.pid()) - wait0;
    const BusTap::Counts counts1 = tap ? tap->counts() : BusTap::Counts{};
    const double frames = (simulatedTime(sim) - frames0) / kTick_s;
    client.disconnect();

    Figures f;
    f.cyclesPerSecond = frames / seconds;
    f.cpuPerCycle_ms = frames > 0 ? cpu * 1000.0 / frames : 0.0;
    f.waitPerCycle_ms = frames > 0 ? wait * 1000.0 / frames : 0.0;
    f.eventsPerCycle = frames > 0 ? events / frames : 0.0;
    const long long cycles = counts1.cycles - counts0.cycles;
    if (cycles > 0) {
        f.bytesPerCycle = double(counts1.bytes - counts0.bytes) / double(cycles);
        f.wireRate = 1.0 / (kPreamblePause_s + f.bytesPerCycle * kByteTime_s);
        f.turnaround_ms = (counts1.turnaround_s - counts0.turnaround_s) * 1000.0 / double(cycles);
    }
    return f;
}

} // namespace

int main(int argc, char** argv) {
    const std::chrono::seconds pacedWindow(argc > 1 ? std::max(1, std::stoi(argv[1])) : 20);
    const std::chrono::seconds fastWindow(argc > 2 ? std::max(1, std::stoi(argv[2])) : 5);
    qdx::test::TestEnvironment environment;
    try {
        std::printf("hadrix on the simulated default chain\n");
        std::printf("%-8s %8s %10s %14s %14s %14s\n", "replies", "window", "cycles/s",
                    "cpu ms/cycle", "wait ms/cycle", "events/cycle");
        const Figures fast = measure(false, fastWindow);
        std::printf("%-8s %7llds %10.1f %14.3f %14.3f %14.2f\n", "at once",
                    static_cast<long long>(fastWindow.count()), fast.cyclesPerSecond,
                    fast.cpuPerCycle_ms, fast.waitPerCycle_ms, fast.eventsPerCycle);
        const Figures paced = measure(true, pacedWindow);
        std::printf("%-8s %7llds %10.3f %14.3f %14.3f %14.2f\n", "paced",
                    static_cast<long long>(pacedWindow.count()), paced.cyclesPerSecond,
                    paced.cpuPerCycle_ms, paced.waitPerCycle_ms, paced.eventsPerCycle);
        std::printf("paced: %.1f bytes a cycle; wire plus 20 ms pause allow %.3f cycles/s "
                    "(%.1f ms a cycle); reached %.4f of it (goal >= %.3f)\n",
                    paced.bytesPerCycle, paced.wireRate, 1000.0 / paced.wireRate,
                    paced.cyclesPerSecond / paced.wireRate, kGoalWireShare);
        std::printf("paced: server turn-around from a reply's \"@\" to the next wake-up byte, "
                    "seen at the tap: mean %.3f ms\n",
                    paced.turnaround_ms);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_devserver_cycles: %s\n", e.what());
        return 1;
    }
    return 0;
}
