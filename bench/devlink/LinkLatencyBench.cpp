// The device link's latency from the server setting a client's sync event to the client's
// DataReady running on its main thread, beside the same path built from bare parts in the same
// run: a semaphore, a thread waiting on it, a posted Qt event and its handler. Both are paced
// at one post every 10 ms and measured in alternating rounds, so that both meet the same load.
// Goals: median <= 1.2 x and p99 <= 1.5 x the bare path.
// Run: build/bench-bin/bench_devlink [seconds per path, default 20]

#include "bench/support/Percentiles.h"
#include "devlink/RegistryValues.h"
#include "devlink/client/TDevModule.h"
#include "platform/events/MessageEvent.h"
#include "platform/registry/Registry.h"
#include "tests/support/FakeDeviceServer.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <semaphore.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

constexpr auto kCycle = 10ms;
constexpr int kRounds = 10;
constexpr double kGoalMedian = 1.2;
constexpr double kGoalP99 = 1.5;

double us(Steady::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

using Figures = qdx::bench::Percentiles;

void print(const char* what, const Figures& f) {
    std::printf("%-44s median %7.1f us  p99 %8.1f us  max %8.1f us  (%zu)\n", what, f.median, f.p99,
                f.max, f.count);
}

void runFor(std::chrono::milliseconds span) {
    QTimer::singleShot(span, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
}

// The bare path: a pacing thread stamps and releases the semaphore, the waiting thread posts an
// event, the handler notes the delay.
class BarePath : public QObject {
public:
    explicit BarePath(std::vector<double>& latencies) : latencies_(latencies) {
        sem_init(&posted_, 0, 0);
    }

    BarePath(const BarePath&) = delete;
    BarePath& operator=(const BarePath&) = delete;
    ~BarePath() override { sem_destroy(&posted_); }

    void run(std::chrono::milliseconds span) {
        stop_ = false;
        while (sem_trywait(&posted_) == 0) {
        }
        std::thread waiter([this] {
            while (!stop_) {
                timespec end{};
                clock_gettime(CLOCK_MONOTONIC, &end);
                end.tv_sec += 3;
                if (sem_clockwait(&posted_, CLOCK_MONOTONIC, &end) == 0 && !stop_)
                    QCoreApplication::postEvent(this, new QEvent(kType));
            }
        });
        std::thread pacer([this] {
            for (Steady::time_point next = Steady::now(); !stop_; next += kCycle) {
                std::this_thread::sleep_until(next);
                stamp_ = Steady::now();
                sem_post(&posted_);
            }
        });
        runFor(span);
        stop_ = true;
        pacer.join();
        sem_post(&posted_);
        waiter.join();
        QCoreApplication::removePostedEvents(this);
    }

protected:
    bool event(QEvent* event) override {
        if (event->type() != kType)
            return QObject::event(event);
        latencies_.push_back(us(Steady::now() - stamp_.load()));
        return true;
    }

private:
    static constexpr QEvent::Type kType = QEvent::User;
    std::vector<double>& latencies_;
    sem_t posted_{};
    std::atomic<Steady::time_point> stamp_{};
    std::atomic<bool> stop_{false};
};

// The link: a device module on the scripted server, which stamps each setting of the events.
class LinkModule : public qdx::devlink::TDevModule {
public:
    LinkModule(qdx::test::FakeDeviceServer& server, std::vector<double>& latencies)
        : server_(server), latencies_(latencies) {}
    int timeouts = 0;
    int coalesced = 0; // settings that woke no DataReady of their own

protected:
    void DataReady(const qdx::MessageEvent& message) override {
        const Steady::time_point now = Steady::now();
        if (message.lParam() != 0) {
            ++timeouts;
            return;
        }
        const qdx::test::SyncStamp stamp = server_.lastSync();
        if (last_ != 0 && stamp.sequence > last_ + 1)
            coalesced += int(stamp.sequence - last_ - 1);
        if (stamp.sequence != last_)
            latencies_.push_back(us(now - stamp.setAt));
        last_ = stamp.sequence;
    }

private:
    qdx::test::FakeDeviceServer& server_;
    std::vector<double>& latencies_;
    std::uint64_t last_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::stoi(argv[1])) : 20;
    qdx::test::TestEnvironment environment;
    QCoreApplication app(argc, argv);
#ifdef NDEBUG
    std::printf("bench_devlink (Release), %d s per path in %d rounds\n", seconds, kRounds);
#else
    std::printf("bench_devlink (Debug), %d s per path in %d rounds\n", seconds, kRounds);
#endif
    try {
        qdx::test::FakeDeviceServer server({0x90, 0xA0, 0xA8},
                                           int(std::chrono::milliseconds(kCycle).count()));
        if (!server.isUp())
            throw std::runtime_error("the scripted server did not come up");
        server.start();
        if (!qdx::Registry(qdx::RegistryHive::CurrentUser)
                 .writeDword(QString::fromLatin1(qdx::devlink::kOrvelKey), "ComPort", 1))
            throw std::runtime_error("cannot write ComPort");

        std::vector<double> bare, link;
        BarePath barePath(bare);
        LinkModule module(server, link);
        const std::chrono::milliseconds round(seconds * 1000 / kRounds);
        for (int r = 0; r < kRounds; ++r) {
            barePath.run(round);
            module.DevOpen(false);
            runFor(round);
            module.DevClose();
            QCoreApplication::removePostedEvents(&module);
        }
        const Figures b = qdx::bench::percentiles(bare);
        const Figures l = qdx::bench::percentiles(link);
        print("bare: semaphore, thread, posted event", b);
        print("link: sync event to DataReady", l);
        std::printf("link / bare: median %.2f x (goal <= %.1f), p99 %.2f x (goal <= %.1f); "
                    "time-outs %d, settings without a DataReady of their own %d\n",
                    l.median / b.median, kGoalMedian, l.p99 / b.p99, kGoalP99, module.timeouts,
                    module.coalesced);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_devlink: %s\n", e.what());
        return 1;
    }
    return 0;
}
