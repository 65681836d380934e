#pragma once
// A time-out in milliseconds turned into a point on CLOCK_MONOTONIC, so that a wait resumed
// after a signal or a spurious wake-up keeps its original end and wall-clock steps change nothing.

#include <chrono>
#include <cstdint>
#include <ctime>

namespace qdx::ipc {

class Deadline {
public:
    explicit Deadline(std::uint32_t timeout_ms);

    bool isInfinite() const { return infinite_; }
    bool isImmediate() const { return immediate_; }
    bool hasPassed() const;
    // The absolute end; meaningless when infinite.
    const timespec& end() const { return end_; }
    // The end, or now + step_ms when that comes first: for waits that must look around
    // from time to time.
    timespec endOrWithin(std::uint32_t step_ms) const;

private:
    timespec end_{};
    bool infinite_;
    bool immediate_;
};

timespec monotonicNow();

// What is left of a wait that ends at a steady-clock point, in whole milliseconds as poll()
// takes them; 0 once the end has passed.
inline int millisecondsLeft(std::chrono::steady_clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    return left.count() > 0 ? int(left.count()) : 0;
}

} // namespace qdx::ipc
