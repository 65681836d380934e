#pragma once
// The hand-over between an owner's logical buffers and one direction of a sound device. The
// owner queues buffers; the device's thread moves frames into or out of them and posts a message
// to the owner for every buffer it has finished. Nothing else is shared between the two threads.

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

class QObject;

namespace qdx::audio {

enum class Direction { Output, Input };

inline constexpr int kChannels = 2;
inline constexpr int kBytesPerFrame = 4; // 16-bit stereo, left then right

// The messages that report a finished buffer, as the wave API numbered them: wParam is the
// buffer's index, lParam the run it belongs to.
inline constexpr std::uint32_t kOutputBufferDone = 0x3BD;  // MM_WOM_DONE
inline constexpr std::uint32_t kInputBufferFilled = 0x3C0; // MM_WIM_DATA

class StreamPort {
public:
    StreamPort(QObject* owner, Direction direction);
    StreamPort(const StreamPort&) = delete;
    StreamPort& operator=(const StreamPort&) = delete;

    Direction direction() const { return direction_; }

    // Owner's thread.
    // Starts a run: the queue empties and messages of earlier runs no longer count.
    void open(std::uint32_t run);
    void enqueue(int index, std::int16_t* frames, int frameCount);
    // The owner has dealt with one message of the current run.
    void messageHandled();
    // A paused output plays silence and keeps its buffers.
    void setPaused(bool paused);
    bool paused() const;
    // Called (on the owner's thread) whenever a message was dealt with, for devices that keep
    // step with their owner.
    void setWakeup(std::function<void()> wakeup);

    // Device's thread.
    // Output: `count` frames to play, from the queued buffers, silence where none is queued or
    // while paused. Returns how many came from buffers.
    int pull(std::int16_t* frames, int count);
    // Input: stores recorded frames into the queued buffers; frames without a buffer are lost.
    // Returns how many were stored.
    int push(const std::int16_t* frames, int count);
    // Frames until the buffer in hand ends; `limit` when none is queued or while paused.
    int framesToBoundary(int limit) const;
    // A buffer is there to move frames into or out of (a paused output has none).
    bool hasQueued() const;
    int pendingMessages() const;

private:
    struct Slot {
        int index;
        std::int16_t* frames;
        int count;
    };
    void finishFront();

    QObject* owner_;
    const Direction direction_;
    mutable std::mutex mutex_;
    std::deque<Slot> queue_;
    int offset_ = 0; // frames of the front buffer already moved
    std::uint32_t run_ = 0;
    int pending_ = 0;
    bool paused_ = false;
    std::function<void()> wakeup_;
};

} // namespace qdx::audio
