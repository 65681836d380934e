#pragma once
// A mixer without hardware, for tests and the simulated instrument: the lines and connections
// are data, every control keeps its value, and every change (by this program or "elsewhere",
// that is by any other caller) is posted to the receiver as a real mixer does. A connection can
// lack its controls, and a mute switch can be stuck, to show how the windows cope.

#include "platform/audio/Mixer.h"

#include <QPointer>

#include <vector>

namespace qdx::audio {

// The controls of a connection, or of a line itself.
struct SimulatedControls {
    QString name;
    int type = 0;
    bool hasVolume = true;
    bool hasMute = true;
    bool stuckMuted = false; // the switch takes "unmute" and stays muted
    int volume = 50;
    bool muted = true;
};

struct SimulatedLine {
    SimulatedControls own;
    std::vector<SimulatedControls> connections;
};

struct SimulatedMixerSettings {
    int mixers = 1; // 0: a machine without a mixer
    QString name = QStringLiteral("Simulated Mixer");
    SimulatedLine recording{
        {QStringLiteral("Capture"), 0, true, true, false, 75, false},
        {{QStringLiteral("Line"), kComponentLine}, {QStringLiteral("Mic"), kComponentMicrophone}}};
    SimulatedLine playback{{QStringLiteral("Master"), 0, true, true, false, 75, false},
                           {{QStringLiteral("PCM"), kComponentWaveOut},
                            {QStringLiteral("Line"), kComponentLine},
                            {QStringLiteral("Mic"), kComponentMicrophone}}};
    bool sourceSelector = true;
    int source = 1; // the microphone
};

class SimulatedMixer : public Mixer {
public:
    // Control ids: the source selector, then per line (0 recording, 1 playback) its own volume
    // and mute, then two per connection.
    static constexpr int kSourceControl = 1;
    static int volumeId(int line, int connection) { return controlId(line, connection, 0); }
    static int muteId(int line, int connection) { return controlId(line, connection, 1); }

    explicit SimulatedMixer(SimulatedMixerSettings settings = {});

    // What the controls hold now.
    const SimulatedMixerSettings& state() const { return state_; }

    int mixerCount() const override { return state_.mixers; }
    QString mixerName(int mixer) const override;
    bool selectMixer(int mixer, QObject* receiver) override;
    int line(MixerLineKind kind) const override;
    QString lineName(int line) const override;
    int connectionCount(int line) const override;
    QString connectionName(int line, int connection) const override;
    int connectionType(int line, int connection) const override;
    int volumeControl(int line, int connection) const override;
    int muteControl(int line, int connection) const override;
    bool setVolume(int line, int connection, int percent) override;
    int volume(int line, int connection) const override;
    bool setMuted(int line, int connection, bool muted) override;
    bool isMuted(int line, int connection) const override;
    int recordingSource(int line) const override;
    bool selectRecordingSource(int line, int connection, bool fallback) override;

private:
    static int controlId(int line, int connection, int which) {
        return 100 * (line + 1) + (connection == kNone ? 0 : 10 + 2 * connection) + which;
    }
    SimulatedLine* lineAt(int line);
    const SimulatedLine* lineAt(int line) const;
    SimulatedControls* controls(int line, int connection);
    const SimulatedControls* controls(int line, int connection) const;
    void changed(int control) const;

    SimulatedMixerSettings state_;
    QPointer<QObject> receiver_;
};

} // namespace qdx::audio
