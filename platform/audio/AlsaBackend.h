#pragma once
// Sound cards through ALSA: S16_LE stereo PCM, one thread per direction that moves a period at a
// time between the card and the stream's logical buffers. Wave device number 0 is the "default"
// device, number n the card n - 1 through the "plughw" plug-in; a device name overrides both.

#include "platform/audio/AudioBackend.h"

namespace qdx::audio {

class AlsaBackend : public AudioBackend {
public:
    std::unique_ptr<StreamDevice> open(const DeviceRequest& request, QString& error) override;

    static QString deviceName(const DeviceRequest& request);
};

} // namespace qdx::audio
