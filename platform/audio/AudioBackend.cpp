/*
 * Picks the process-wide audio back end: an installed one when set, else a simulated card or the
 * ALSA back end chosen by the environment, each built on first use.
 */
#include "platform/audio/AudioBackend.h"

#include "platform/audio/AlsaBackend.h"
#include "platform/audio/SimulatedSoundCard.h"

#include <QtGlobal>

#include <atomic>

namespace qdx::audio {

namespace {
// Atomic so that setInstance and instance may run on different threads; the pointed-to back end is
// not owned.
std::atomic<AudioBackend*> installed{nullptr};

SimulatedCardSettings settingsFromEnvironment() {
    SimulatedCardSettings settings;
    QString error;
    if (!parseSimulatedCard(qEnvironmentVariable("QDX_AUDIO_SIM"), settings, &error))
        qWarning("QDX_AUDIO_SIM: %s", qPrintable(error));
    return settings;
}
} // namespace

AudioBackend& AudioBackend::instance() {
    if (AudioBackend* backend = installed.load())
        return *backend;
    if (simulatedAudio()) {
        // Built once, on the first call that reaches it. A parse error is only warned about, and
        // the settings the parser left are used.
        static SimulatedSoundCard card(settingsFromEnvironment());
        return card;
    }
    static AlsaBackend alsa;
    return alsa;
}

bool simulatedAudio() {
    return qEnvironmentVariable("QDX_AUDIO") == QLatin1String("sim");
}

void AudioBackend::setInstance(AudioBackend* backend) {
    installed.store(backend);
}

} // namespace qdx::audio
