#pragma once
// Pure: which ALSA simple-mixer elements make up the mixer's two lines and their connections,
// by the element map. Kept apart from the ALSA calls so that the rules are tested on tables of
// elements, without a sound card.

#include "platform/audio/Mixer.h"

#include <QStringList>

#include <vector>

namespace qdx::audio {

// What a simple-mixer element offers.
struct AlsaElementInfo {
    QString name;
    bool playbackVolume = false;
    bool playbackSwitch = false;
    bool captureVolume = false;
    bool captureSwitch = false;
    QStringList captureItems; // the items of an enumerated capture element
};

struct AlsaConnection {
    int element = Mixer::kNone; // kNone: an item of the source selector without an element
    QString name;
    int type = 0;
};

struct AlsaLine {
    bool present = false;
    int element = Mixer::kNone; // the line's own controls; kNone when it has none
    QString name;
    std::vector<AlsaConnection> connections;
};

struct AlsaMixerLayout {
    AlsaLine recording;
    AlsaLine playback;
    int sourceSelector = Mixer::kNone; // the enumerated element that picks the recording source
};

// The playback line is the master element with the map's source elements (wave out, line,
// microphone) that have playback controls as its connections; the recording line is the
// capture element with the source elements that have capture controls, and any further item
// of the source selector. Names match without regard to case.
AlsaMixerLayout alsaMixerLayout(const std::vector<AlsaElementInfo>& elements,
                                const AlsaMixerMap& map);

} // namespace qdx::audio
