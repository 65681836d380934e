/*
 * Builds the mixer element map from AlsaMixerMap's defaults, replacing each field whose string
 * value under the machine's key is present and non-empty; a missing or empty value keeps the
 * default.
 */
#include "plim/MixerMap.h"

#include "platform/registry/Registry.h"

namespace qdx::plim {

namespace {
const QString kMixerKey = "SOFTWARE\\Qdx\\Plim\\Mixer";
} // namespace

audio::AlsaMixerMap storedMixerMap() {
    audio::AlsaMixerMap map;
    const Registry registry(RegistryHive::LocalMachine);
    const std::pair<const char*, QString*> names[] = {
        {"Card", &map.card},
        {"Master", &map.master},
        {"WaveOut", &map.waveOut},
        {"Capture", &map.capture},
        {"Line", &map.line},
        {"Microphone", &map.microphone},
        {"CaptureSource", &map.captureSource},
    };
    for (const auto& [name, value] : names)
        if (const auto stored = registry.readString(kMixerKey, name); stored && !stored->isEmpty())
            *value = *stored;
    return map;
}

} // namespace qdx::plim
