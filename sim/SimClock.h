#pragma once
// Simulated time in seconds. It follows the monotonic clock (scaled when asked), or, stepped,
// moves only when told: by a fixed tick per bus frame or by the control channel, which makes
// tests repeatable and fast.

#include <chrono>

namespace qdx::sim {

class SimClock {
public:
    // tick_s > 0 makes the clock stepped; timeScale speeds up a clock that follows real time.
    SimClock(double tick_s, double timeScale)
        : tick_s_(tick_s), scale_(timeScale > 0 ? timeScale : 1.0),
          start_(std::chrono::steady_clock::now()) {}

    bool stepped() const { return tick_s_ > 0; }

    double now_s() const {
        if (stepped())
            return offset_s_;
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
        return elapsed.count() * scale_ + offset_s_;
    }
    void advance(double seconds) {
        if (seconds > 0)
            offset_s_ += seconds;
    }
    // A bus frame: one tick when stepped.
    void frame() { advance(tick_s_); }

private:
    double tick_s_;
    double scale_;
    std::chrono::steady_clock::time_point start_;
    double offset_s_ = 0;
};

} // namespace qdx::sim
