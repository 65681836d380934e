#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qdx::plim {

// An unnamed auto-reset event: a successful wait consumes the signal.
class AutoResetEvent {
public:
    void set();
    bool wait(std::chrono::milliseconds timeout);

private:
    std::mutex mutex_;
    std::condition_variable signalled_;
    bool set_ = false;
};

} // namespace qdx::plim
