#pragma once
// The sound card's mixer as the meter's windows use it: a recording line and a playback line,
// each with connections (the sources: wave output, line input, microphone), volumes in percent
// of a control's range, mute switches and the recording source. Every change of a control, made
// here or by any other program, is posted to the receiver of the selected mixer as message 977
// (MM_MIXM_CONTROL_CHANGE) with the control's id in lParam. The ALSA simple mixer serves real
// cards, the simulated mixer tests and the simulated instrument; createMixer chooses by
// $QDX_AUDIO as the sound card does.

#include <QString>

#include <cstdint>
#include <memory>

class QObject;

namespace qdx::audio {

inline constexpr std::uint32_t kMixerControlChange = 977; // MM_MIXM_CONTROL_CHANGE

// Connection types as the Windows mixer numbered its source components.
inline constexpr int kComponentLine = 4098;       // line input
inline constexpr int kComponentMicrophone = 4099; // microphone
inline constexpr int kComponentWaveOut = 4104;    // the sound card's own output

enum class MixerLineKind { Recording = 0, Playback = 1 };

class Mixer {
public:
    // No line, connection or control. As a connection it names the line itself.
    static constexpr int kNone = -1;

    virtual ~Mixer() = default;

    virtual int mixerCount() const = 0;
    virtual QString mixerName(int mixer) const = 0;
    // Makes a mixer the current one; its changes go to receiver (none when null) from now on.
    // False for an index outside the count.
    virtual bool selectMixer(int mixer, QObject* receiver) = 0;

    // The lines of the current mixer.
    virtual int line(MixerLineKind kind) const = 0;
    virtual QString lineName(int line) const = 0;
    virtual int connectionCount(int line) const = 0;
    virtual QString connectionName(int line, int connection) const = 0;
    virtual int connectionType(int line, int connection) const = 0;

    // Control ids of a connection, or of the line itself for kNone; kNone when it has none.
    virtual int volumeControl(int line, int connection) const = 0;
    virtual int muteControl(int line, int connection) const = 0;

    // Volume in percent (0..100) of the control's range; false without a control.
    virtual bool setVolume(int line, int connection, int percent) = 0;
    virtual int volume(int line, int connection) const = 0; // kNone without a control
    virtual bool setMuted(int line, int connection, bool muted) = 0;
    virtual bool isMuted(int line, int connection) const = 0;

    // The selected source of a recording line; kNone when the line has no source selector.
    virtual int recordingSource(int line) const = 0;
    // Selects a source; on a line without a selector, fallback unmutes the connection instead
    // (and without fallback nothing happens). False when nothing could be done.
    virtual bool selectRecordingSource(int line, int connection, bool fallback) = 0;

    // The first connection of a type (that has a volume control, when asked); kNone when none.
    int connectionOfType(int line, int type, bool withVolume = false) const;
};

// The ALSA elements that make up the two lines. Only the source elements become playback
// connections, so outputs such as "Headphone" or "Speaker" are never muted.
struct AlsaMixerMap {
    QString card = QStringLiteral("default");
    QString master = QStringLiteral("Master");                // the playback line
    QString waveOut = QStringLiteral("PCM");                  // its wave-out connection
    QString capture = QStringLiteral("Capture");              // the recording line
    QString line = QStringLiteral("Line");                    // line input, on both lines
    QString microphone = QStringLiteral("Mic");               // microphone, on both lines
    QString captureSource = QStringLiteral("Capture Source"); // the source selector
};

// The simulated mixer when $QDX_AUDIO is "sim", else the ALSA mixer of the map's card.
std::unique_ptr<Mixer> createMixer(const AlsaMixerMap& map = {});

} // namespace qdx::audio
