#pragma once
// What a sound card offers the audio streams: one device per direction that moves 16-bit stereo
// frames through a StreamPort on a thread of its own. The ALSA back end serves real cards; the
// simulated sound card serves tests and the simulated instrument.

#include "platform/audio/StreamPort.h"

#include <QString>

#include <memory>

namespace qdx::audio {

class StreamDevice {
public:
    virtual ~StreamDevice() = default;
    // The frame rate the device really runs at.
    virtual int frameRate() const = 0;
    // Begins moving frames through the port; false with a text when the device cannot run.
    virtual bool start(StreamPort& port, QString& error) = 0;
    // Ends at once; the port is not touched after this returns.
    virtual void stop() = 0;
};

struct DeviceRequest {
    Direction direction = Direction::Output;
    int deviceNumber = 0;  // the wave device number of the settings
    QString deviceName;    // a device name of the back end in place of the number
    int frameRate = 48000; // asked for; the device may run at another rate
};

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    // A device for one direction, or null with a text.
    virtual std::unique_ptr<StreamDevice> open(const DeviceRequest& request, QString& error) = 0;

    // The back end of the process: one installed by setInstance, else the simulated sound card
    // when $QDX_AUDIO is "sim", else ALSA.
    static AudioBackend& instance();
    // Installs a back end (not owned); nullptr restores the default.
    static void setInstance(AudioBackend* backend);
};

// $QDX_AUDIO is "sim": the simulated sound card and mixer stand in for the hardware, set up by
// $QDX_AUDIO_SIM (SimulatedSoundCard::configure).
bool simulatedAudio();

} // namespace qdx::audio
