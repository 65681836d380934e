#pragma once
// A sound card without hardware: what the output plays drives a vibrating-plate model whose
// pick-up and probe signals are what the input records. The card keeps a virtual clock of its
// own. With speed 0 it moves in step with its owner: it plays the next frames only once the
// owner has dealt with every buffer message and has a buffer queued, so tests run as fast as
// the owner can go and see no overruns. With a speed above 0 it runs at that many virtual seconds
// per real second and, like a real card, plays silence and drops input when the owner falls behind.

#include "platform/audio/AudioBackend.h"
#include "platform/audio/PlateModel.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace qdx::audio {

// How a simulated card is made: its plate, its speed and its frame rate.
struct SimulatedCardSettings {
    PlateSettings plate;
    double speed = 1.0;
    int frameRate = 48000;
};

// Reads settings from a text such as "speed=0,potential=1500" ($QDX_AUDIO_SIM): keys speed,
// rate, resonance, q, gain (plate), probe, potential, noise and seed, each at most once per
// key as the last one holds. False with the reason for an unknown key or a value that is not a
// number; the keys before it are taken.
bool parseSimulatedCard(const QString& text, SimulatedCardSettings& settings,
                        QString* error = nullptr);

class SimulatedSoundCard : public AudioBackend {
public:
    explicit SimulatedSoundCard(const PlateSettings& plate = {});
    explicit SimulatedSoundCard(const SimulatedCardSettings& settings);
    ~SimulatedSoundCard() override;

    std::unique_ptr<StreamDevice> open(const DeviceRequest& request, QString& error) override;

    // Virtual seconds per real second; 0 keeps step with the owner. Default 1 (real time).
    void setSpeed(double speed);
    // The rate the card runs at whatever is asked (default 48000).
    void setFrameRate(int framesPerSecond);
    // The next start of this direction fails with this text (empty: it succeeds).
    void setStartError(Direction direction, const QString& error);

    void setPlate(const PlateSettings& plate);
    PlateSettings plate() const;
    void setPotential(double potential);

    // Frames played since the card was made, and the same in seconds.
    std::int64_t virtualFrames() const;
    double virtualSeconds() const;
    // Output frames played as silence because no buffer was queued (speed above 0 only).
    std::int64_t underrunFrames() const;

private:
    class Device;
    friend class Device;

    bool attach(Direction direction, StreamPort* port, QString& error);
    void detach(Direction direction);
    void run();
    bool ownersReady() const;
    void step(int frames);
    void wakeUp();
    void sleepUntil(std::unique_lock<std::mutex>& lock,
                    std::chrono::steady_clock::time_point until);

    mutable std::mutex mutex_;
    // Owners wake the card without its main lock, which a running card holds most of the time.
    std::mutex wakeMutex_;
    std::condition_variable wake_;
    bool woken_ = false;
    std::thread thread_;
    bool running_ = false;
    StreamPort* ports_[2] = {nullptr, nullptr};
    QString startErrors_[2];
    PlateModel model_;
    double speed_ = 1.0;
    int frameRate_ = 48000;
    std::int64_t frames_ = 0;
    std::int64_t underruns_ = 0;
};

} // namespace qdx::audio
