#pragma once
// Which ALSA mixer elements the meter's mixer windows use: the defaults of AlsaMixerMap, each
// replaceable by a string value under the machine's key "SOFTWARE\Qdx\Plim\Mixer" ("Card",
// "Master", "WaveOut", "Capture", "Line", "Microphone", "CaptureSource"), for cards that name
// their controls otherwise.

#include "platform/audio/Mixer.h"

namespace qdx::plim {

audio::AlsaMixerMap storedMixerMap();

} // namespace qdx::plim
