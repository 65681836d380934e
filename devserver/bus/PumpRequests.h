#pragma once
// How the port worker and the external dispenser's thread meet: a request (a cycle, a probe
// or the stop), "done" (the worker may go on) and "idle" (the thread waits for the next
// request), under one lock. Posting clears "done" together with setting the request, so a
// wait for it never ends on what the thread did for the request before.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace qdx::bus {

class PumpRequests {
public:
    enum class Kind { Cycle, Probe, Stop };

    // The worker's side. True when the thread waits for a request within the wait.
    bool waitIdle(std::chrono::milliseconds wait);
    // Posts the request when the thread is idle within the wait; false when it is not.
    bool post(Kind kind, std::chrono::milliseconds idleWait);
    // Posts the stop at once; the thread takes it when it next waits.
    void postStop();
    // True when the thread signalled "done" for the request within the wait.
    bool waitDone(std::chrono::milliseconds wait);

    // The thread's side: idle while it waits; the request taken, or nothing after the wait.
    std::optional<Kind> take(std::chrono::milliseconds wait);
    void signalDone();

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::optional<Kind> request_;
    bool done_ = false;
    bool idle_ = false;
};

} // namespace qdx::bus
