#pragma once
// Sound-card output and input as rings of logical buffers of any size (16-bit stereo frames).
// The owner sets the buffer size in bytes and the number of buffers, then starts the stream; the
// stream calls the owner's buffer handler on the owner's thread (by a posted message) for every
// buffer to fill or every buffer filled. A handler that returns false leaves its buffer out of
// the ring, so the stream winds down; stop() ends it at once.

#include "platform/audio/AudioBackend.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qdx::audio {

class AudioStream : public QObject {
    Q_OBJECT
public:
    ~AudioStream() override;

    void setDeviceNumber(int number) { request_.deviceNumber = number; }
    int deviceNumber() const { return request_.deviceNumber; }
    // A device name of the back end ("null", "plughw:1") in place of the number.
    void setDeviceName(const QString& name) { request_.deviceName = name; }
    // The rate asked for; once started, the rate the device really runs at.
    void setFrameRate(int framesPerSecond) { request_.frameRate = framesPerSecond; }
    int frameRate() const { return frameRate_ ? frameRate_ : request_.frameRate; }
    // Bytes per buffer; a whole number of frames is used.
    void setBufferSize(int bytes) { bufferBytes_ = bytes; }
    int bufferSize() const { return bufferBytes_; }
    void setBufferCount(int count) { bufferCount_ = count; }
    int bufferCount() const { return bufferCount_; }

    // False with errorText() when the device cannot be opened or run.
    bool start();
    // At once: no buffer handler runs for this run after it returns.
    void stop();
    bool isActive() const { return active_; }
    const QString& errorText() const { return error_; }

signals:
    void started();
    void stopped();

protected:
    AudioStream(Direction direction, AudioBackend* backend, QObject* parent);

    // The owner's handler for one buffer; true puts the buffer back into the ring.
    virtual bool handleBuffer(std::int16_t* samples, int bytes) = 0;
    StreamPort& port() { return port_; }
    const StreamPort& port() const { return port_; }

    bool event(QEvent* event) override;

private:
    void abandon();
    void release();
    void finish();

    const Direction direction_;
    AudioBackend* backend_;
    DeviceRequest request_;
    StreamPort port_;
    std::unique_ptr<StreamDevice> device_;
    // Shared so that a buffer outlives a restart made from inside its own handler.
    std::vector<std::shared_ptr<std::vector<std::int16_t>>> buffers_;
    int bufferBytes_ = 4096;
    int bufferCount_ = 4;
    int frameRate_ = 0;
    int inRing_ = 0; // buffers queued or in their handler
    std::uint32_t run_ = 0;
    bool active_ = false;
    QString error_;
};

class AudioOut : public AudioStream {
    Q_OBJECT
public:
    // Fills one buffer of `bytes` bytes with frames to play.
    using FillBuffer = std::function<bool(std::int16_t* samples, int bytes)>;

    explicit AudioOut(AudioBackend* backend = nullptr, QObject* parent = nullptr);
    void setFillBuffer(FillBuffer handler) { fill_ = std::move(handler); }

    // A paused output plays silence and keeps its buffers until resumed.
    void pause();
    void resume();
    bool isPaused() const;

protected:
    bool handleBuffer(std::int16_t* samples, int bytes) override;

private:
    FillBuffer fill_;
};

class AudioIn : public AudioStream {
    Q_OBJECT
public:
    // Receives one buffer of `bytes` bytes of recorded frames.
    using BufferFilled = std::function<bool(const std::int16_t* samples, int bytes)>;

    explicit AudioIn(AudioBackend* backend = nullptr, QObject* parent = nullptr);
    void setBufferFilled(BufferFilled handler) { filled_ = std::move(handler); }

protected:
    bool handleBuffer(std::int16_t* samples, int bytes) override;

private:
    BufferFilled filled_;
};

} // namespace qdx::audio
