/*
 * Provides the connection search shared by every mixer and the factory that picks the simulated or
 * ALSA mixer by the same environment test as the sound card.
 */
#include "platform/audio/Mixer.h"

#include "platform/audio/AlsaMixer.h"
#include "platform/audio/AudioBackend.h"
#include "platform/audio/SimulatedMixer.h"

namespace qdx::audio {

// Scans connections in order and returns the first of the type.
int Mixer::connectionOfType(int line, int type, bool withVolume) const {
    for (int c = 0; c < connectionCount(line); ++c)
        if (connectionType(line, c) == type && (!withVolume || volumeControl(line, c) != kNone))
            return c;
    return kNone;
}

std::unique_ptr<Mixer> createMixer(const AlsaMixerMap& map) {
    if (simulatedAudio())
        return std::make_unique<SimulatedMixer>();
    return std::make_unique<AlsaMixer>(map);
}

} // namespace qdx::audio
