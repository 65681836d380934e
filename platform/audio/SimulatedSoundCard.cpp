/*
 * Plays the part of a sound card with one worker thread. run() advances a virtual clock in steps:
 * each step pulls output frames from port 0, runs them through the PlateModel, and pushes the
 * result into port 1. Device objects attach to and detach from these two slots; the first attach
 * starts the thread, and the last detach stops it. mutex_ guards the card's state, while
 * wakeMutex_ and wake_ let owners wake the sleeping thread without that lock. At speed 0 the pace
 * follows the owners' message handling; above 0 it follows the steady clock.
 */
#include "platform/audio/SimulatedSoundCard.h"

#include <QStringList>

#include <algorithm>
#include <chrono>
#include <vector>

namespace qdx::audio {

namespace {
constexpr int kStepFrames = 480; // 10 ms at 48 kHz
constexpr auto kWaitSlice = std::chrono::milliseconds(100);

// The slot indexes both ports_ and startErrors_.
int slot(Direction direction) {
    return direction == Direction::Output ? 0 : 1;
}
} // namespace

class SimulatedSoundCard::Device : public StreamDevice {
public:
    Device(SimulatedSoundCard& card, Direction direction) : card_(card), direction_(direction) {}
    ~Device() override { stop(); }

    int frameRate() const override {
        std::lock_guard lock(card_.mutex_);
        return card_.frameRate_;
    }
    bool start(StreamPort& port, QString& error) override {
        // started_ is set only on success, so stop() never detaches a port that this device did
        // not attach.
        if (!card_.attach(direction_, &port, error))
            return false;
        started_ = true;
        return true;
    }
    void stop() override {
        if (started_)
            card_.detach(direction_);
        started_ = false;
    }

private:
    SimulatedSoundCard& card_;
    const Direction direction_;
    bool started_ = false;
};

bool parseSimulatedCard(const QString& text, SimulatedCardSettings& settings, QString* error) {
    PlateSettings& plate = settings.plate;
    // Empty items are skipped: "speed=0,,potential=1500" sets two keys.
    for (const QString& item : text.split(',', Qt::SkipEmptyParts)) {
        const QString key = item.section('=', 0, 0).trimmed();
        bool ok = false;
        // A value is all text after the first '='; an item with no '=' fails as not a number.
        const double value = item.section('=', 1).trimmed().toDouble(&ok);
        if (!ok || !item.contains('=')) {
            if (error)
                *error = "not a number in \"" + item + '"';
            return false;
        }
        if (key == "speed")
            settings.speed = value;
        else if (key == "rate")
            settings.frameRate = int(value);
        else if (key == "resonance")
            plate.resonanceHz = value;
        else if (key == "q")
            plate.q = value;
        else if (key == "gain")
            plate.plateGain = value;
        else if (key == "probe")
            plate.probeGain = value;
        else if (key == "potential")
            plate.potential = value;
        else if (key == "noise")
            plate.noiseRms = value;
        else if (key == "seed")
            plate.seed = std::uint32_t(value);
        else {
            if (error)
                *error = "unknown key \"" + key + '"';
            return false;
        }
    }
    return true;
}

// Speed and frame rate keep their member defaults, 1.0 and 48000, matching the model's default
// rate.
SimulatedSoundCard::SimulatedSoundCard(const PlateSettings& plate) : model_(plate) {}

SimulatedSoundCard::SimulatedSoundCard(const SimulatedCardSettings& settings)
    : model_(settings.plate, settings.frameRate), speed_(std::max(settings.speed, 0.0)),
      frameRate_(settings.frameRate) {}

SimulatedSoundCard::~SimulatedSoundCard() {
    {
        std::lock_guard lock(mutex_);
        // With both ports cleared and running_ false, run() leaves its loop once woken, so the
        // join cannot wait for a full wait slice.
        ports_[0] = ports_[1] = nullptr;
        running_ = false;
    }
    wakeUp();
    if (thread_.joinable())
        thread_.join();
}

void SimulatedSoundCard::wakeUp() {
    std::lock_guard lock(wakeMutex_);
    // The flag is set under wakeMutex_, so a wake that arrives before the thread starts waiting is
    // still seen.
    woken_ = true;
    wake_.notify_all();
}

// Waits without the main lock until woken or the time has come.
void SimulatedSoundCard::sleepUntil(std::unique_lock<std::mutex>& lock,
                                    std::chrono::steady_clock::time_point until) {
    // Dropping the main lock while asleep lets setters and owners reach the card in the meantime.
    lock.unlock();
    {
        std::unique_lock wakeLock(wakeMutex_);
        wake_.wait_until(wakeLock, until, [this] { return woken_; });
        // The flag is cleared after every wait, so a wake counts once, and a timed-out wait also
        // consumes it.
        woken_ = false;
    }
    lock.lock();
}

std::unique_ptr<StreamDevice> SimulatedSoundCard::open(const DeviceRequest& request, QString&) {
    // Opening never fails; start errors and busy slots are reported by start().
    return std::make_unique<Device>(*this, request.direction);
}

void SimulatedSoundCard::setSpeed(double speed) {
    std::lock_guard lock(mutex_);
    speed_ = std::max(speed, 0.0);
}

void SimulatedSoundCard::setFrameRate(int framesPerSecond) {
    std::lock_guard lock(mutex_);
    frameRate_ = framesPerSecond;
    model_.setFrameRate(framesPerSecond);
}

void SimulatedSoundCard::setStartError(Direction direction, const QString& error) {
    std::lock_guard lock(mutex_);
    startErrors_[slot(direction)] = error;
}

void SimulatedSoundCard::setPlate(const PlateSettings& plate) {
    std::lock_guard lock(mutex_);
    model_.setSettings(plate);
}

PlateSettings SimulatedSoundCard::plate() const {
    std::lock_guard lock(mutex_);
    return model_.settings();
}

void SimulatedSoundCard::setPotential(double potential) {
    std::lock_guard lock(mutex_);
    model_.setPotential(potential);
}

std::int64_t SimulatedSoundCard::virtualFrames() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

double SimulatedSoundCard::virtualSeconds() const {
    std::lock_guard lock(mutex_);
    return double(frames_) / frameRate_;
}

std::int64_t SimulatedSoundCard::underrunFrames() const {
    std::lock_guard lock(mutex_);
    return underruns_;
}

bool SimulatedSoundCard::attach(Direction direction, StreamPort* port, QString& error) {
    std::unique_lock lock(mutex_);
    const int s = slot(direction);
    // A start error is reported once and then cleared, so the next start succeeds.
    if (!startErrors_[s].isEmpty()) {
        error = startErrors_[s];
        startErrors_[s].clear();
        return false;
    }
    if (ports_[s]) {
        error = "Device busy";
        return false;
    }
    ports_[s] = port;
    // The port's wakeup lets each handled message wake a card that keeps step with its owner.
    port->setWakeup([this] { wakeUp(); });
    if (!running_) {
        // A finished thread may be unjoined when the last detach ran on the thread itself; the
        // lock is released for the join because a thread leaving sleepUntil needs it again.
        lock.unlock();
        if (thread_.joinable())
            thread_.join();
        lock.lock();
        running_ = true;
        thread_ = std::thread([this] { run(); });
    }
    lock.unlock();
    wakeUp();
    return true;
}

void SimulatedSoundCard::detach(Direction direction) {
    std::unique_lock lock(mutex_);
    StreamPort* port = ports_[slot(direction)];
    ports_[slot(direction)] = nullptr;
    // Only when both slots are empty does the thread stop.
    const bool last = !ports_[0] && !ports_[1];
    if (last)
        running_ = false;
    lock.unlock();
    wakeUp();
    if (port)
        port->setWakeup(nullptr);
    // detach can run on the card's own thread, which must not join itself.
    if (last && thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

// Ready means no port has an unhandled message and at least one port holds a buffer; for example,
// an unhandled output message blocks the step even with input buffers queued.
bool SimulatedSoundCard::ownersReady() const {
    bool queued = false;
    for (const StreamPort* port : ports_) {
        if (port && port->pendingMessages() > 0)
            return false;
        queued |= port && port->hasQueued();
    }
    return queued;
}

void SimulatedSoundCard::step(int frames) {
    // With no output port the model is driven by this silence.
    std::vector<std::int16_t> out(std::size_t(frames) * kChannels, 0);
    std::vector<std::int16_t> in(out.size(), 0);
    if (ports_[0]) {
        const int played = ports_[0]->pull(out.data(), frames);
        if (speed_ > 0)
            underruns_ += frames - played;
    }
    // The model runs even with no input port, so the plate's state keeps advancing.
    model_.process(out.data(), in.data(), frames);
    if (ports_[1])
        ports_[1]->push(in.data(), frames);
    frames_ += frames;
}

void SimulatedSoundCard::run() {
    using Clock = std::chrono::steady_clock;
    std::unique_lock lock(mutex_);
    auto origin = Clock::now();
    std::int64_t originFrames = frames_;
    double originSpeed = speed_;
    while (running_) {
        // A speed change restarts the schedule from now, so frames already late are not hurried
        // through at the new rate.
        if (speed_ != originSpeed) {
            origin = Clock::now();
            originFrames = frames_;
            originSpeed = speed_;
        }
        if (speed_ == 0) {
            if (!ownersReady()) {
                sleepUntil(lock, Clock::now() + kWaitSlice);
                continue;
            }
        } else {
            // For example, 4800 frames past the origin at 48000 and speed 1 fall due 0.1 s after
            // the origin; at speed 2 they are due after 0.05 s.
            const auto due =
                origin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                             double(frames_ - originFrames) / (frameRate_ * speed_)));
            if (Clock::now() < due) {
                // Sleeping at most one slice makes a speed change or shutdown take effect within
                // 100 ms.
                sleepUntil(lock, std::min(due, Clock::now() + kWaitSlice));
                continue;
            }
        }
        int frames = kStepFrames;
        // The step is cut at the nearest buffer end of either port, so a buffer with 300 frames
        // left gives a step of 300 and its message goes out promptly.
        for (StreamPort* port : ports_)
            if (port)
                frames = port->framesToBoundary(frames);
        // At least one frame is played, so a zero-length front buffer cannot stall the clock.
        step(std::max(frames, 1));
    }
}

} // namespace qdx::audio
