#pragma once
// The oscilloscope's thread: it takes one input block at a time through a one-slot semaphore,
// splits it into the two channels and has it drawn on the main thread by a queued call, which
// gives the slot back once the drawing is done. The thread never waits for the main thread;
// blocks that arrive while one is being drawn are dropped.

#include "plim/tune/ScopeTrace.h"

#include <QObject>

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>

namespace qdx::tune {

class TOScopeThread {
public:
    // Runs on the thread that made the scope thread, once per block.
    using Draw = std::function<void(const std::int16_t* left, const std::int16_t* right)>;

    // Made suspended: nothing runs until Resume.
    explicit TOScopeThread(Draw draw);
    // Quits and waits for the thread; a drawing still queued is dropped.
    ~TOScopeThread();
    TOScopeThread(const TOScopeThread&) = delete;
    TOScopeThread& operator=(const TOScopeThread&) = delete;

    void Resume();
    // Main thread: takes the first 2048 frames of a block when no block is being handled;
    // false when the block is dropped.
    bool handOver(const std::int16_t* frames);
    int dropped() const { return dropped_; }

private:
    void execute();
    void split();

    Draw draw_;
    std::binary_semaphore slot_{1};
    std::mutex mutex_;
    std::condition_variable signalled_;
    bool data_ = false; // the data event
    bool quit_ = false; // the quit event
    std::array<std::int16_t, 2 * kScopeFrames> received_{};
    std::array<std::int16_t, kScopeFrames> left_{};
    std::array<std::int16_t, kScopeFrames> right_{};
    std::atomic<int> dropped_{0};
    // Queued drawings run in its name: they go with it.
    std::unique_ptr<QObject> context_ = std::make_unique<QObject>();
    std::thread thread_;
};

} // namespace qdx::tune
