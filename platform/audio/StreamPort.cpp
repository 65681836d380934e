/*
 * Hands frames between an owner's buffers and a device thread, with every member guarded by
 * mutex_. The owner queues slots with enqueue(), and pull() or push() copies frames through the
 * front slot at offset_. finishFront() pops a filled or emptied slot, counts it as pending, and
 * posts the owner a message tagged with the current run. messageHandled() lowers that count and
 * calls the wakeup outside the lock.
 */
#include "platform/audio/StreamPort.h"

#include "platform/events/MessageEvent.h"

#include <algorithm>
#include <cstring>

namespace qdx::audio {

StreamPort::StreamPort(QObject* owner, Direction direction)
    : owner_(owner), direction_(direction) {}

void StreamPort::open(std::uint32_t run) {
    std::lock_guard lock(mutex_);
    queue_.clear();
    offset_ = 0;
    run_ = run;
    // Clearing the count means messages still in flight from an earlier run no longer hold back a
    // device that waits for pending to reach zero.
    pending_ = 0;
    paused_ = false;
}

void StreamPort::enqueue(int index, std::int16_t* frames, int frameCount) {
    std::lock_guard lock(mutex_);
    queue_.push_back({index, frames, frameCount});
}

void StreamPort::messageHandled() {
    std::function<void()> wakeup;
    {
        std::lock_guard lock(mutex_);
        // Extra calls, such as for messages of an earlier run, leave the count at zero rather than
        // below.
        if (pending_ > 0)
            --pending_;
        // The wakeup is copied under the lock and called after it is released, so the card's own
        // locking never nests inside this port's mutex.
        wakeup = wakeup_;
    }
    if (wakeup)
        wakeup();
}

void StreamPort::setPaused(bool paused) {
    std::lock_guard lock(mutex_);
    paused_ = paused;
}

bool StreamPort::paused() const {
    std::lock_guard lock(mutex_);
    return paused_;
}

void StreamPort::setWakeup(std::function<void()> wakeup) {
    std::lock_guard lock(mutex_);
    wakeup_ = std::move(wakeup);
}

void StreamPort::finishFront() {
    // The slot is copied because pop_front invalidates the reference.
    const Slot slot = queue_.front();
    queue_.pop_front();
    offset_ = 0;
    // The count rises before the post, so pendingMessages already includes a message the owner may
    // be handling.
    ++pending_;
    postMessage(owner_, direction_ == Direction::Output ? kOutputBufferDone : kInputBufferFilled,
                std::uintptr_t(slot.index), std::intptr_t(run_));
}

int StreamPort::pull(std::int16_t* frames, int count) {
    std::lock_guard lock(mutex_);
    int done = 0;
    while (done < count && !paused_ && !queue_.empty()) {
        Slot& slot = queue_.front();
        // With count 480 and 200 frames left in the front buffer, 200 are copied, the buffer
        // finishes, and the loop continues into the next one.
        const int n = std::min(count - done, slot.count - offset_);
        std::memcpy(frames + done * kChannels, slot.frames + offset_ * kChannels,
                    std::size_t(n) * kBytesPerFrame);
        done += n;
        offset_ += n;
        if (offset_ >= slot.count)
            finishFront();
    }
    // Whatever no buffer supplied is zeroed, so the caller always gets count frames.
    std::memset(frames + done * kChannels, 0, std::size_t(count - done) * kBytesPerFrame);
    return done;
}

int StreamPort::push(const std::int16_t* frames, int count) {
    std::lock_guard lock(mutex_);
    int done = 0;
    // Input ignores the paused flag; frames beyond the queued buffers are dropped.
    while (done < count && !queue_.empty()) {
        Slot& slot = queue_.front();
        const int n = std::min(count - done, slot.count - offset_);
        std::memcpy(slot.frames + offset_ * kChannels, frames + done * kChannels,
                    std::size_t(n) * kBytesPerFrame);
        done += n;
        offset_ += n;
        if (offset_ >= slot.count)
            finishFront();
    }
    return done;
}

int StreamPort::framesToBoundary(int limit) const {
    std::lock_guard lock(mutex_);
    // A paused output consumes nothing, so its buffer does not limit the step.
    if (queue_.empty() || (paused_ && direction_ == Direction::Output))
        return limit;
    return std::min(limit, queue_.front().count - offset_);
}

bool StreamPort::hasQueued() const {
    std::lock_guard lock(mutex_);
    return !queue_.empty() && !(paused_ && direction_ == Direction::Output);
}

int StreamPort::pendingMessages() const {
    std::lock_guard lock(mutex_);
    return pending_;
}

} // namespace qdx::audio
