/*
 * Runs a ring of sample buffers between the owner's handler and a StreamDevice. Each start bumps a
 * run counter that the port stamps on its messages, so event drops buffer messages from an earlier
 * run. inRing_ counts the buffers still in play, and the stream finishes when it reaches zero.
 * abandon tears down a run whose device is not running, while finish stops a running device and
 * emits stopped.
 */
#include "platform/audio/AudioStream.h"

#include "platform/events/MessageEvent.h"

#include <algorithm>

namespace qdx::audio {

AudioStream::AudioStream(Direction direction, AudioBackend* backend, QObject* parent)
    : QObject(parent), direction_(direction),
      backend_(backend ? backend : &AudioBackend::instance()), port_(this, direction) {
    request_.direction = direction;
}

AudioStream::~AudioStream() {
    if (device_)
        device_->stop();
}

bool AudioStream::start() {
    error_.clear();
    if (active_) {
        error_ = "Already active";
        return false;
    }
    // Integer division drops a partial frame; a size smaller than one frame leaves zero frames and
    // is refused.
    const int frames = std::max(bufferBytes_ / kBytesPerFrame, 0);
    if (frames == 0 || bufferCount_ < 1) {
        error_ = "Invalid buffer size";
        return false;
    }
    device_ = backend_->open(request_, error_);
    if (!device_)
        return false;
    frameRate_ = device_->frameRate();

    buffers_.clear();
    for (int i = 0; i < bufferCount_; ++i)
        buffers_.push_back(
            std::make_shared<std::vector<std::int16_t>>(std::size_t(frames) * kChannels, 0));
    port_.open(++run_);
    active_ = true;
    inRing_ = 0;
    const std::uint32_t run = run_;
    for (int i = 0; i < bufferCount_; ++i) {
        // The local copy of the shared pointer keeps the buffer alive if the handler restarts the
        // stream and replaces buffers_.
        const auto buffer = buffers_[i];
        // An output primes its ring with the owner's first blocks before the device runs.
        bool queue = true;
        if (direction_ == Direction::Output) {
            try {
                queue = handleBuffer(buffer->data(), frames * kBytesPerFrame);
            } catch (...) {
                // Tears down only when the run that threw is still current; a handler that already
                // stopped or restarted the stream is left alone.
                if (run == run_ && active_)
                    abandon();
                throw;
            }
        }
        if (run != run_ || !active_)
            return true; // the handler stopped or restarted the stream
        if (queue) {
            port_.enqueue(i, buffer->data(), frames);
            ++inRing_;
        }
    }
    // The device starts only after the ring is primed, so it finds buffers queued to play or fill.
    if (!device_->start(port_, error_)) {
        abandon();
        return false;
    }
    emit started();
    // An output whose handler declined every buffer ends at once, after started, so both signals
    // fire.
    if (inRing_ == 0)
        finish();
    return true;
}

void AudioStream::stop() {
    if (active_)
        finish();
}

void AudioStream::abandon() {
    device_.reset();
    active_ = false;
    ++run_;
}

void AudioStream::finish() {
    if (device_)
        device_->stop();
    device_.reset();
    ++run_;
    active_ = false;
    emit stopped();
}

// Takes a buffer out of play for good; the last one out finishes the run.
void AudioStream::release() {
    port_.messageHandled();
    if (--inRing_ == 0)
        finish();
}

bool AudioStream::event(QEvent* event) {
    const std::uint32_t message = postedMessage(event);
    if (message != kOutputBufferDone && message != kInputBufferFilled)
        return QObject::event(event);
    const auto* posted = static_cast<MessageEvent*>(event);
    // lParam carries the run and wParam the buffer index, as stamped when the buffer was enqueued.
    if (!active_ || std::uint32_t(posted->lParam()) != run_)
        return true; // a buffer of a stopped run
    const std::uint32_t run = run_;
    const auto index = std::size_t(posted->wParam());
    const auto buffer = buffers_.at(index);
    const int frames = int(buffer->size() / kChannels);
    bool requeue = false;
    try {
        requeue = handleBuffer(buffer->data(), frames * kBytesPerFrame);
    } catch (...) {
        // A failing handler loses its buffer, as a false result does.
        if (run == run_ && active_)
            release();
        throw;
    }
    if (run != run_ || !active_)
        return true;
    if (requeue) {
        port_.enqueue(int(index), buffer->data(), frames);
        port_.messageHandled();
    } else {
        release();
    }
    return true;
}

AudioOut::AudioOut(AudioBackend* backend, QObject* parent)
    : AudioStream(Direction::Output, backend, parent) {}

void AudioOut::pause() {
    port().setPaused(true);
}

void AudioOut::resume() {
    port().setPaused(false);
}

bool AudioOut::isPaused() const {
    return port().paused();
}

bool AudioOut::handleBuffer(std::int16_t* samples, int bytes) {
    return fill_ && fill_(samples, bytes);
}

AudioIn::AudioIn(AudioBackend* backend, QObject* parent)
    : AudioStream(Direction::Input, backend, parent) {}

bool AudioIn::handleBuffer(std::int16_t* samples, int bytes) {
    return filled_ && filled_(samples, bytes);
}

} // namespace qdx::audio
