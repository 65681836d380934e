#pragma once
// A flag one thread sets and others wait for with a bound: a port's "start-up done" and
// "worker ended". Set stays set until reset.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qdx::server {

class Signal {
public:
    void set() {
        {
            std::lock_guard guard(lock_);
            set_ = true;
        }
        changed_.notify_all();
    }
    void reset() {
        std::lock_guard guard(lock_);
        set_ = false;
    }
    bool isSet() const {
        std::lock_guard guard(lock_);
        return set_;
    }
    void wait() {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [this] { return set_; });
    }
    // True when it was set within the wait.
    bool waitFor(std::chrono::milliseconds wait) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, wait, [this] { return set_; });
    }

private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    bool set_ = false;
};

} // namespace qdx::server
