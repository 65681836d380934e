/*
 * Keeps the sound card's mixer at the meter's stored levels. The constructor reads each bar's
 * position from its setting. selectMixer binds the main bars to the recording and playback lines,
 * and the two ConnectionChange methods bind the In and Out bars to the line-in and wave-out
 * connections, selecting, muting and unmuting as they go. Each bind writes the stored position to
 * the card, and an operator's move writes it to both the setting and the card. A posted
 * control-change message runs refresh, which writes the bar's stored volume back or reselects the
 * line input.
 */
#include "plim/MixerBinding.h"

#include "platform/events/MessageEvent.h"
#include "platform/prompt/Prompt.h"
#include "plim/Persistdata.h"

#include <cmath>

namespace qdx::plim {

namespace {

using audio::Mixer;

// Refresh looks for the control's bar in this order.
constexpr int kRefreshOrder[] = {MixerBinding::In, MixerBinding::Out, MixerBinding::InMain,
                                 MixerBinding::OutMain};
// The recording line's own bar starts at full scale and has no setting.
constexpr int kInMainPosition = 100;

// Rounds a stored 0..65535 volume to the nearest percent: 32768 / 655.35 = 50.0015, plus 0.5 and
// truncated, gives 50; 65535 gives 100.
int initialPosition(const TRegistryDefinition& entry) {
    return int(std::trunc(entry.value() / MixerBinding::kEntryPerPercent + 0.5));
}

} // namespace

MixerBinding::MixerBinding(TPersistentTable& settings, MixerView& view, Mode mode, QObject* parent)
    : QObject(parent), settings_(settings), view_(view), mode_(mode) {
    // InMain gets no entry and keeps the null from entries_'s value-initialisation, so its
    // position starts at kInMainPosition and is never stored.
    entries_[OutMain] = &persistentEntry(settings, "MixerMaster");
    entries_[Out] = &persistentEntry(settings, "MixerSignal");
    entries_[In] = &persistentEntry(settings, "MixerInput");
    for (int tag = 0; tag < kBars; ++tag)
        slots_[std::size_t(tag)].position = entries_[std::size_t(tag)]
                                                ? initialPosition(*entries_[std::size_t(tag)])
                                                : kInMainPosition;
}

MixerBinding::~MixerBinding() = default;

void MixerBinding::FormCreate(std::unique_ptr<audio::Mixer> mixer) {
    mixer_ = std::move(mixer);
    if (!mixer_ || mixer_->mixerCount() < 1) {
        view_.showText(MixerText::MixerName, "No mixer availabble");
        return;
    }
    mixer_->selectMixer(0, this);
    view_.showText(MixerText::MixerName, mixer_->mixerName(0));
    selectMixer(0);
}

void MixerBinding::selectMixer(int index) {
    if (!mixer_ || index < 0 || index >= mixer_->mixerCount())
        return;
    // Both connection bars are switched off first; each is enabled again only by its
    // ConnectionChange, which runs only when its line has connections.
    view_.enableBar(In, false);
    view_.enableBar(Out, false);
    mixer_->selectMixer(index, this);
    recordingLine_ = mixer_->line(audio::MixerLineKind::Recording);
    playbackLine_ = mixer_->line(audio::MixerLineKind::Playback);

    if (recordingLine_ != Mixer::kNone) {
        view_.showText(MixerText::LabelIn, '&' + mixer_->lineName(recordingLine_));
        bind(InMain, recordingLine_, true, Mixer::kNone);
        if (mixer_->connectionCount(recordingLine_) > 0)
            recordingConnectionChange();
    }
    if (playbackLine_ != Mixer::kNone) {
        view_.showText(MixerText::LabelOut, '&' + mixer_->lineName(playbackLine_));
        bind(OutMain, playbackLine_, true, Mixer::kNone);
        waveOut_ = mixer_->connectionOfType(playbackLine_, audio::kComponentWaveOut, true);
        const int connections = mixer_->connectionCount(playbackLine_);
        // Only the wave output may reach the plate: every other source is silenced.
        for (int c = 0; c < connections; ++c)
            mixer_->setMuted(playbackLine_, c, true);
        // Muting runs before this call, so it cannot undo the unmute of the wave output that
        // playbackConnectionChange makes.
        if (connections > 0)
            playbackConnectionChange();
    }
}

void MixerBinding::bind(int tag, int line, bool main, int connection) {
    Slot& slot = slots_[std::size_t(tag)];
    const int volume = mixer_->volumeControl(line, connection);
    // A connection bar needs a connection, while a main bar binds the line's own control with
    // connection kNone. So In is unusable when lineIn_ is kNone, even if the line has a volume
    // control.
    const bool usable = volume != Mixer::kNone && (connection != Mixer::kNone || main);
    slot.line = line;
    slot.connection = connection;
    // A bar that is not bound answers no control: the line's own belongs to its main bar.
    slot.volumeControl = usable ? volume : Mixer::kNone;
    slot.muteControl = usable ? mixer_->muteControl(line, connection) : Mixer::kNone;
    slot.enabled = usable;
    view_.enableBar(tag, usable);
    if (!usable) {
        // It shows 0 and keeps its setting: the level stays stored for a card that has the
        // control.
        shown_[std::size_t(tag)] = 0;
        view_.showBar(tag, 0);
        return;
    }
    // moveBar writes the volume only when the shown position differs, but refresh writes it every
    // time. A stored 0 on a fresh bar (shown_ 0) therefore still reaches the card.
    moveBar(tag, slot.position);
    refresh(slot.volumeControl);
}

void MixerBinding::recordingConnectionChange() {
    const int line = recordingLine_;
    microphone_ = mixer_->connectionOfType(line, audio::kComponentMicrophone);
    lineIn_ = mixer_->connectionOfType(line, audio::kComponentLine);
    if (lineIn_ != Mixer::kNone)
        view_.showText(MixerText::InConnection, mixer_->connectionName(line, lineIn_));
    bind(In, line, false, lineIn_);
    const bool meter = mode_ == Mode::Meter;
    // In Meter mode the microphone is selected as well, before the line input. The last argument
    // of the line input's selection carries the mode, as Mode describes.
    if (meter && microphone_ != Mixer::kNone)
        mixer_->selectRecordingSource(line, microphone_, true);
    if (lineIn_ != Mixer::kNone) {
        mixer_->selectRecordingSource(line, lineIn_, meter);
        mixer_->setMuted(line, lineIn_, false);
    }
}

void MixerBinding::playbackConnectionChange() {
    if (waveOut_ != Mixer::kNone)
        view_.showText(MixerText::OutConnection, mixer_->connectionName(playbackLine_, waveOut_));
    bind(Out, playbackLine_, false, waveOut_);
    if (waveOut_ == Mixer::kNone)
        message("Wave Mute failed");
    else
        unmute(playbackLine_, waveOut_, "Wave Mute failed", "Wave still muted");
    // The playback line's own switch stands for the speaker connection of the Windows mixer.
    unmute(playbackLine_, Mixer::kNone, "Main Mute failed", "Line still muted");
}

void MixerBinding::unmute(int line, int connection, const QString& failed,
                          const QString& stillMuted) {
    if (!mixer_->setMuted(line, connection, false))
        message(failed);
    else if (mixer_->isMuted(line, connection))
        message(stillMuted);
}

void MixerBinding::moveBar(int tag, int position) {
    if (shown_[std::size_t(tag)] == position)
        return;
    shown_[std::size_t(tag)] = position;
    view_.showBar(tag, position);
    c_voumeBar_change(tag, position);
}

void MixerBinding::c_voumeBar_change(int tag, int position) {
    Slot& slot = slots_[std::size_t(tag)];
    // shown_ is set even for a disabled bar, so moveBar compares against what the window shows.
    shown_[std::size_t(tag)] = position;
    if (!slot.enabled)
        return;
    slot.position = position;
    if (TRegistryDefinition* entry = entries_[std::size_t(tag)])
        entry->setValue(position * kEntryPerPercent);
    mixer_->setVolume(slot.line, slot.connection, position);
}

void MixerBinding::refresh(int controlId) {
    if (!mixer_ || controlId == Mixer::kNone)
        return;
    // The first bar in kRefreshOrder bound to the control is rewritten, connection bars ahead of
    // main bars, and any other bar sharing that control is left alone.
    for (const int tag : kRefreshOrder) {
        Slot& slot = slots_[std::size_t(tag)];
        if (slot.volumeControl != controlId)
            continue;
        const bool enabled = slot.enabled;
        // While the stored volume is written, the slot counts as disabled, so a c_voumeBar_change
        // arriving meanwhile stores nothing and sets no volume. The previous enabled state is
        // restored afterwards.
        slot.enabled = false;
        mixer_->setVolume(slot.line, slot.connection, slot.position);
        if (shown_[std::size_t(tag)] != slot.position) {
            shown_[std::size_t(tag)] = slot.position;
            view_.showBar(tag, slot.position);
        }
        slot.enabled = enabled;
        return;
    }
    // For a control bound to no bar, the recording source is checked: a source other than the line
    // input is undone by running recordingConnectionChange again, and no source (kNone) is left as
    // it is.
    if (recordingLine_ == Mixer::kNone)
        return;
    const int source = mixer_->recordingSource(recordingLine_);
    if (source != Mixer::kNone && source != lineIn_)
        recordingConnectionChange();
}

void MixerBinding::BSetClick() {
    settings_.CommitTable();
}

void MixerBinding::message(const QString& text) {
    Prompt::instance().message(promptParent_, "ERROR", text, PromptIcon::Error, PromptButton::Ok,
                               PromptButton::Ok);
}

bool MixerBinding::event(QEvent* event) {
    // A posted control-change message carries the control's id in lParam and is consumed here;
    // every other event goes to QObject.
    if (postedMessage(event) == audio::kMixerControlChange) {
        refresh(int(static_cast<MessageEvent*>(event)->lParam()));
        return true;
    }
    return QObject::event(event);
}

} // namespace qdx::plim
