#include "platform/audio/AudioBackend.h"

#include "platform/audio/AlsaBackend.h"
#include "platform/audio/SimulatedSoundCard.h"

#include <QtGlobal>

#include <atomic>

namespace qdx::audio {

namespace {
std::atomic<AudioBackend*> installed{nullptr};
} // namespace

AudioBackend& AudioBackend::instance() {
    if (AudioBackend* backend = installed.load())
        return *backend;
    if (qEnvironmentVariable("QDX_AUDIO") == "sim") {
        static SimulatedSoundCard card;
        return card;
    }
    static AlsaBackend alsa;
    return alsa;
}

void AudioBackend::setInstance(AudioBackend* backend) {
    installed.store(backend);
}

} // namespace qdx::audio
