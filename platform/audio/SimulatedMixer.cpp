#include "platform/audio/SimulatedMixer.h"

#include "platform/events/MessageEvent.h"

#include <algorithm>

namespace qdx::audio {

namespace {
constexpr int kRecordingLine = 0;
constexpr int kPlaybackLine = 1;
} // namespace

SimulatedMixer::SimulatedMixer(SimulatedMixerSettings settings) : state_(std::move(settings)) {}

QString SimulatedMixer::mixerName(int mixer) const {
    // Any index outside the mixer count gets an empty name.
    return mixer >= 0 && mixer < state_.mixers ? state_.name : QString();
}

bool SimulatedMixer::selectMixer(int mixer, QObject* receiver) {
    if (mixer < 0 || mixer >= state_.mixers)
        return false;
    // The receiver may be null; changes are then kept but not posted.
    receiver_ = receiver;
    return true;
}

int SimulatedMixer::line(MixerLineKind kind) const {
    if (state_.mixers < 1)
        return kNone;
    return kind == MixerLineKind::Recording ? kRecordingLine : kPlaybackLine;
}

SimulatedLine* SimulatedMixer::lineAt(int line) {
    // The const_cast only removes the const that as_const added on this non-const object.
    return const_cast<SimulatedLine*>(std::as_const(*this).lineAt(line));
}

const SimulatedLine* SimulatedMixer::lineAt(int line) const {
    if (state_.mixers < 1)
        return nullptr;
    if (line == kRecordingLine)
        return &state_.recording;
    if (line == kPlaybackLine)
        return &state_.playback;
    return nullptr;
}

SimulatedControls* SimulatedMixer::controls(int line, int connection) {
    return const_cast<SimulatedControls*>(std::as_const(*this).controls(line, connection));
}

const SimulatedControls* SimulatedMixer::controls(int line, int connection) const {
    const SimulatedLine* l = lineAt(line);
    if (!l)
        return nullptr;
    // kNone selects the line's own controls rather than a connection.
    if (connection == kNone)
        return &l->own;
    if (connection < 0 || std::size_t(connection) >= l->connections.size())
        return nullptr;
    return &l->connections[std::size_t(connection)];
}

QString SimulatedMixer::lineName(int line) const {
    const SimulatedLine* l = lineAt(line);
    return l ? l->own.name : QString();
}

int SimulatedMixer::connectionCount(int line) const {
    const SimulatedLine* l = lineAt(line);
    return l ? int(l->connections.size()) : 0;
}

QString SimulatedMixer::connectionName(int line, int connection) const {
    // kNone is excluded, so a line's own controls never answer as a connection.
    const SimulatedControls* c = connection == kNone ? nullptr : controls(line, connection);
    return c ? c->name : QString();
}

int SimulatedMixer::connectionType(int line, int connection) const {
    const SimulatedControls* c = connection == kNone ? nullptr : controls(line, connection);
    return c ? c->type : 0;
}

int SimulatedMixer::volumeControl(int line, int connection) const {
    const SimulatedControls* c = controls(line, connection);
    return c && c->hasVolume ? volumeId(line, connection) : kNone;
}

int SimulatedMixer::muteControl(int line, int connection) const {
    const SimulatedControls* c = controls(line, connection);
    return c && c->hasMute ? muteId(line, connection) : kNone;
}

bool SimulatedMixer::setVolume(int line, int connection, int percent) {
    SimulatedControls* c = controls(line, connection);
    if (!c || !c->hasVolume)
        return false;
    // Clamping before the comparison means asking for 150 when the volume already reads 100 posts
    // nothing.
    percent = std::clamp(percent, 0, 100);
    if (c->volume != percent) {
        c->volume = percent;
        changed(volumeId(line, connection));
    }
    return true;
}

int SimulatedMixer::volume(int line, int connection) const {
    const SimulatedControls* c = controls(line, connection);
    return c && c->hasVolume ? c->volume : kNone;
}

bool SimulatedMixer::setMuted(int line, int connection, bool muted) {
    SimulatedControls* c = controls(line, connection);
    if (!c || !c->hasMute)
        return false;
    // A stuck switch stays muted whatever is asked, yet the call still reports success.
    const bool now = muted || c->stuckMuted;
    if (c->muted != now) {
        c->muted = now;
        changed(muteId(line, connection));
    }
    return true;
}

bool SimulatedMixer::isMuted(int line, int connection) const {
    const SimulatedControls* c = controls(line, connection);
    return c && c->hasMute && c->muted;
}

int SimulatedMixer::recordingSource(int line) const {
    // Only the recording line has a source, and only when the selector exists.
    if (line != kRecordingLine || !lineAt(line) || !state_.sourceSelector)
        return kNone;
    return state_.source;
}

bool SimulatedMixer::selectRecordingSource(int line, int connection, bool fallback) {
    if (line != kRecordingLine || connection == kNone || !controls(line, connection))
        return false;
    // Without a selector, choosing a source can only mean unmuting that connection, and only when
    // the caller allows the fallback.
    if (!state_.sourceSelector)
        return fallback && setMuted(line, connection, false);
    if (state_.source != connection) {
        state_.source = connection;
        changed(kSourceControl);
    }
    return true;
}

void SimulatedMixer::changed(int control) const {
    // The message carries 0 and the control id that changed.
    if (receiver_)
        postMessage(receiver_, kMixerControlChange, 0, control);
}

} // namespace qdx::audio
