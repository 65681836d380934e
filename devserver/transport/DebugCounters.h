#pragma once
// The bus figures the server's debug window shows: serial time-outs, LAST commands and the
// filtered round-trip period of the exchanges. Every port worker updates them; the window only
// reads them.

#include <atomic>
#include <cstdint>
#include <mutex>

namespace qdx::transport {

class DebugCounters {
public:
    static DebugCounters& instance();

    void addTimeout() { timeouts_.fetch_add(1, std::memory_order_relaxed); }
    std::uint32_t timeouts() const { return timeouts_.load(std::memory_order_relaxed); }

    void addLastCommand() { lastCommands_.fetch_add(1, std::memory_order_relaxed); }
    std::uint32_t lastCommands() const { return lastCommands_.load(std::memory_order_relaxed); }

    // After every exchange. A failed one forgets the previous time; a good one at tick t
    // (milliseconds) halves the way to its distance from the previous good one:
    // period = (t - previous + period) x 0.5.
    void exchangeFailed();
    void exchangeSucceeded(std::int64_t tick_ms);
    double roundTripPeriod_ms() const;

    // Back to the start-up state (tests).
    void reset();

private:
    std::atomic<std::uint32_t> timeouts_{0};
    std::atomic<std::uint32_t> lastCommands_{0};
    mutable std::mutex roundTripLock_;
    double period_ms_ = 0.0;
    std::int64_t previous_ms_ = 0;
    bool previousKnown_ = false;
};

} // namespace qdx::transport
