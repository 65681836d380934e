#pragma once
// The mixer of a sound card through the ALSA simple-mixer interface, its lines laid out by the
// element map (AlsaMixerLayout). Changes arrive as the card's events, read on the thread that
// selected the mixer, and are posted to the receiver with the id of every control of the element
// that changed. A card that cannot be opened, or has none of the mapped elements, gives a count
// of 0 mixers.

#include "platform/audio/AlsaMixerLayout.h"

#include <memory>

namespace qdx::audio {

class AlsaMixer : public Mixer {
public:
    explicit AlsaMixer(const AlsaMixerMap& map = {});
    ~AlsaMixer() override;

    const AlsaMixerLayout& layout() const { return layout_; }

    int mixerCount() const override;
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
    class Card;
    const AlsaLine* lineAt(int line) const;
    // The element of a connection, or of the line itself for kNone; kNone when there is none.
    int elementOf(int line, int connection) const;

    std::unique_ptr<Card> card_;
    AlsaMixerLayout layout_;
};

} // namespace qdx::audio
