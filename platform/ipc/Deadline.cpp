/*
 * Turns a millisecond time-out into an absolute CLOCK_MONOTONIC end once, at construction, so
 * every later check measures against that same end; later adds milliseconds to a timespec and
 * before compares two.
 */
#include "platform/ipc/Deadline.h"

#include "platform/ipc/WinError.h"

namespace qdx::ipc {

namespace {
constexpr long kNanosPerSecond = 1000000000L;

timespec later(timespec t, std::uint32_t ms) {
    t.tv_sec += ms / 1000;
    // Only the sub-second remainder becomes nanoseconds, so one carry is enough: 5.9 s plus 1500
    // ms gives 6 s and 1.4e9 ns, folded to 7.4 s.
    t.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (t.tv_nsec >= kNanosPerSecond) {
        t.tv_nsec -= kNanosPerSecond;
        ++t.tv_sec;
    }
    return t;
}

bool before(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}
} // namespace

timespec monotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

Deadline::Deadline(std::uint32_t timeout_ms)
    : infinite_(timeout_ms == kInfinite), immediate_(timeout_ms == 0) {
    if (!infinite_)
        end_ = later(monotonicNow(), timeout_ms);
}

bool Deadline::hasPassed() const {
    return !infinite_ && !before(monotonicNow(), end_);
}

timespec Deadline::endOrWithin(std::uint32_t step_ms) const {
    const timespec step = later(monotonicNow(), step_ms);
    return infinite_ || before(step, end_) ? step : end_;
}

} // namespace qdx::ipc
