/*
 * Drives one sound card's mixer through the ALSA simple-mixer interface. The nested Card opens the
 * card and keeps its active index-0 elements in one order, shared by a pointer list and a
 * description list. It hands the descriptions to alsaMixerLayout, and AlsaMixer answers line and
 * connection queries from that layout, turning a connection into an element index, a control id or
 * an ALSA call. Once selectMixer runs, the card's poll descriptors are watched on the calling
 * thread. Each value change of an element then posts one control-change message per control kind
 * to the receiver.
 */
#include "platform/audio/AlsaMixer.h"

#include "platform/events/MessageEvent.h"

#include <QPointer>
#include <QSocketNotifier>

#include <alsa/asoundlib.h>

#include <cmath>
#include <vector>

namespace qdx::audio {

namespace {

constexpr int kRecordingLine = int(MixerLineKind::Recording);
constexpr int kPlaybackLine = int(MixerLineKind::Playback);

// Control ids: five per element, for its playback and capture volume and switch and its
// capture enumeration.
enum ControlKind { PlaybackVolume = 1, CaptureVolume, PlaybackSwitch, CaptureSwitch, Enumeration };
// Stride between the id blocks of consecutive elements; the kinds use 1 to 5 of each block of 8,
// so ids of different elements never collide. For example, element 2's capture volume is 2 * 8 + 2
// = 18.
constexpr int kControlsPerElement = 8;

int controlId(int element, ControlKind kind) {
    return element * kControlsPerElement + kind;
}

// Human-readable card name from the control interface, falling back to the card string itself when
// the control device cannot be opened or gives no info.
QString cardName(const QString& card) {
    snd_ctl_t* ctl = nullptr;
    if (snd_ctl_open(&ctl, card.toUtf8().constData(), 0) < 0)
        return card;
    snd_ctl_card_info_t* info = nullptr;
    // Allocated on the stack by the ALSA alloca macro and released when the function returns, so
    // no free call follows.
    snd_ctl_card_info_alloca(&info);
    QString name = card;
    if (snd_ctl_card_info(ctl, info) >= 0)
        name = QString::fromLocal8Bit(snd_ctl_card_info_get_name(info));
    snd_ctl_close(ctl);
    return name;
}

// Records once, at open time, what the element offers; later queries read these flags rather than
// the hardware. Items are listed only for an enumerated capture element, which is what lets the
// layout use it as the source selector.
AlsaElementInfo describe(snd_mixer_elem_t* elem) {
    AlsaElementInfo info;
    info.name = QString::fromLocal8Bit(snd_mixer_selem_get_name(elem));
    info.playbackVolume = snd_mixer_selem_has_playback_volume(elem);
    info.playbackSwitch = snd_mixer_selem_has_playback_switch(elem);
    info.captureVolume = snd_mixer_selem_has_capture_volume(elem);
    info.captureSwitch = snd_mixer_selem_has_capture_switch(elem);
    if (snd_mixer_selem_is_enumerated(elem) && snd_mixer_selem_is_enum_capture(elem)) {
        const int items = snd_mixer_selem_get_enum_items(elem);
        for (int i = 0; i < items; ++i) {
            // The length passed is one less than the buffer, so the zero-filled last byte keeps
            // the name terminated even when it is truncated.
            char name[64] = {};
            // An item whose name cannot be read is left out of the list.
            if (snd_mixer_selem_get_enum_item_name(elem, unsigned(i), sizeof name - 1, name) >= 0)
                info.captureItems << QString::fromLocal8Bit(name);
        }
    }
    return info;
}

} // namespace

// The open simple mixer with its elements, and the watch on its events.
class AlsaMixer::Card {
public:
    // On any failure mixer_ is left null and both element lists stay empty, which isOpen reports.
    // The handle is closed before being dropped when attach, register or load fails.
    explicit Card(const QString& name) {
        if (snd_mixer_open(&mixer_, 0) < 0) {
            mixer_ = nullptr;
            return;
        }
        if (snd_mixer_attach(mixer_, name.toUtf8().constData()) < 0 ||
            snd_mixer_selem_register(mixer_, nullptr, nullptr) < 0 || snd_mixer_load(mixer_) < 0) {
            snd_mixer_close(mixer_);
            mixer_ = nullptr;
            return;
        }
        // Keeps only active elements with index 0, in card order. A position in elements_ and
        // infos_ is the element index used by the layout and by control ids, so both vectors are
        // pushed together.
        for (snd_mixer_elem_t* e = snd_mixer_first_elem(mixer_); e; e = snd_mixer_elem_next(e)) {
            if (!snd_mixer_selem_is_active(e) || snd_mixer_selem_get_index(e) != 0)
                continue;
            // Each kept element's callback gets this Card as private data so elementChanged can
            // find its owner; the Card must stay at one address while the mixer is open.
            snd_mixer_elem_set_callback(e, &Card::elementChanged);
            snd_mixer_elem_set_callback_private(e, this);
            elements_.push_back(e);
            infos_.push_back(describe(e));
        }
        name_ = cardName(name);
    }

    // Notifiers go first, so no socket activation can reach the mixer handle after it is closed.
    ~Card() {
        notifiers_.clear();
        if (mixer_)
            snd_mixer_close(mixer_);
    }

    bool isOpen() const { return mixer_ != nullptr; }
    const QString& name() const { return name_; }
    const std::vector<AlsaElementInfo>& infos() const { return infos_; }
    // Null for an index outside the list, including kNone.
    snd_mixer_elem_t* element(int index) const {
        return index >= 0 && std::size_t(index) < elements_.size() ? elements_[std::size_t(index)]
                                                                   : nullptr;
    }

    // Card events are read on the calling thread from now on.
    void watch(QObject* receiver) {
        // The receiver is replaced on every call, but notifiers are made only once, so a later
        // call just redirects messages. QPointer makes a destroyed receiver read as null, and post
        // then does nothing.
        receiver_ = receiver;
        if (!notifiers_.empty() || !mixer_)
            return;
        // A negative count becomes an empty vector, and n then bounds the loop to the descriptors
        // actually filled in.
        const int count = snd_mixer_poll_descriptors_count(mixer_);
        std::vector<pollfd> fds(std::size_t(std::max(count, 0)));
        const int n = snd_mixer_poll_descriptors(mixer_, fds.data(), unsigned(fds.size()));
        for (int i = 0; i < n; ++i) {
            auto notifier =
                std::make_unique<QSocketNotifier>(fds[std::size_t(i)].fd, QSocketNotifier::Read);
            // Handling events on a readable descriptor lets ALSA dispatch them, which runs
            // elementChanged for each changed element on this thread.
            QObject::connect(notifier.get(), &QSocketNotifier::activated,
                             [this] { snd_mixer_handle_events(mixer_); });
            notifiers_.push_back(std::move(notifier));
        }
    }

private:
    // Only value changes are forwarded; a mask that equals the remove mask is ignored. Returning 0
    // reports success to ALSA.
    static int elementChanged(snd_mixer_elem_t* elem, unsigned int mask) {
        auto* card = static_cast<Card*>(snd_mixer_elem_get_callback_private(elem));
        if (card && (mask & SND_CTL_EVENT_MASK_VALUE) && mask != SND_CTL_EVENT_MASK_REMOVE)
            card->post(elem);
        return 0;
    }

    // Finds the element's index by a linear search and posts one message per control kind, whether
    // or not the element has that control. Each message has wParam 0 and the control id as lParam;
    // for element 1 these are ids 9 to 13.
    void post(snd_mixer_elem_t* elem) const {
        if (!receiver_)
            return;
        for (std::size_t i = 0; i < elements_.size(); ++i)
            if (elements_[i] == elem)
                for (const ControlKind kind :
                     {PlaybackVolume, CaptureVolume, PlaybackSwitch, CaptureSwitch, Enumeration})
                    postMessage(receiver_, kMixerControlChange, 0, controlId(int(i), kind));
    }

    snd_mixer_t* mixer_ = nullptr;
    QString name_;
    std::vector<snd_mixer_elem_t*> elements_;
    std::vector<AlsaElementInfo> infos_;
    std::vector<std::unique_ptr<QSocketNotifier>> notifiers_;
    QPointer<QObject> receiver_;
};

// The layout is computed only for an opened card. Otherwise it stays default, with neither line
// present, so mixerCount is 0.
AlsaMixer::AlsaMixer(const AlsaMixerMap& map) : card_(std::make_unique<Card>(map.card)) {
    if (card_->isOpen())
        layout_ = alsaMixerLayout(card_->infos(), map);
}

AlsaMixer::~AlsaMixer() = default;

int AlsaMixer::mixerCount() const {
    // At most one mixer, the whole card, and only when either line was found.
    return card_->isOpen() && (layout_.playback.present || layout_.recording.present) ? 1 : 0;
}

QString AlsaMixer::mixerName(int mixer) const {
    return mixer == 0 && mixerCount() > 0 ? card_->name() : QString();
}

// Selecting again only changes the receiver, because watch sets up its notifiers once.
bool AlsaMixer::selectMixer(int mixer, QObject* receiver) {
    if (mixer != 0 || mixerCount() == 0)
        return false;
    card_->watch(receiver);
    return true;
}

// Maps a line id to its layout entry; an entry that is not present makes the line absent to every
// query.
const AlsaLine* AlsaMixer::lineAt(int line) const {
    const AlsaLine* l = line == kRecordingLine  ? &layout_.recording
                        : line == kPlaybackLine ? &layout_.playback
                                                : nullptr;
    return l && l->present ? l : nullptr;
}

// kNone both for an unopened card and for a line the layout did not find.
int AlsaMixer::line(MixerLineKind kind) const {
    return mixerCount() > 0 && lineAt(int(kind)) ? int(kind) : kNone;
}

QString AlsaMixer::lineName(int line) const {
    const AlsaLine* l = lineAt(line);
    return l ? l->name : QString();
}

int AlsaMixer::connectionCount(int line) const {
    const AlsaLine* l = lineAt(line);
    return l ? int(l->connections.size()) : 0;
}

QString AlsaMixer::connectionName(int line, int connection) const {
    const AlsaLine* l = lineAt(line);
    if (!l || connection < 0 || std::size_t(connection) >= l->connections.size())
        return {};
    return l->connections[std::size_t(connection)].name;
}

int AlsaMixer::connectionType(int line, int connection) const {
    const AlsaLine* l = lineAt(line);
    if (!l || connection < 0 || std::size_t(connection) >= l->connections.size())
        return 0;
    return l->connections[std::size_t(connection)].type;
}

// Connections built from selector items alone carry element kNone, so they get no volume or mute
// control.
int AlsaMixer::elementOf(int line, int connection) const {
    const AlsaLine* l = lineAt(line);
    if (!l)
        return kNone;
    if (connection == kNone)
        return l->element;
    if (connection < 0 || std::size_t(connection) >= l->connections.size())
        return kNone;
    return l->connections[std::size_t(connection)].element;
}

// Any valid line other than playback is the recording line and uses capture controls. Indexing
// infos() by e relies on layout indices matching the Card's element order.
int AlsaMixer::volumeControl(int line, int connection) const {
    const int e = elementOf(line, connection);
    if (e == kNone)
        return kNone;
    const AlsaElementInfo& info = card_->infos()[std::size_t(e)];
    if (line == kPlaybackLine)
        return info.playbackVolume ? controlId(e, PlaybackVolume) : kNone;
    return info.captureVolume ? controlId(e, CaptureVolume) : kNone;
}

int AlsaMixer::muteControl(int line, int connection) const {
    const int e = elementOf(line, connection);
    if (e == kNone)
        return kNone;
    const AlsaElementInfo& info = card_->infos()[std::size_t(e)];
    if (line == kPlaybackLine)
        return info.playbackSwitch ? controlId(e, PlaybackSwitch) : kNone;
    return info.captureSwitch ? controlId(e, CaptureSwitch) : kNone;
}

// Maps the percent linearly onto the element's range and sets every channel. Out-of-range percents
// are clamped first; for a range 0..31, 50 percent gives lround(15.5) = 16.
bool AlsaMixer::setVolume(int line, int connection, int percent) {
    if (volumeControl(line, connection) == kNone)
        return false;
    snd_mixer_elem_t* elem = card_->element(elementOf(line, connection));
    const double share = std::clamp(percent, 0, 100) / 100.0;
    long min = 0;
    long max = 0;
    if (line == kPlaybackLine) {
        snd_mixer_selem_get_playback_volume_range(elem, &min, &max);
        return snd_mixer_selem_set_playback_volume_all(
                   elem, min + std::lround(double(max - min) * share)) >= 0;
    }
    snd_mixer_selem_get_capture_volume_range(elem, &min, &max);
    return snd_mixer_selem_set_capture_volume_all(
               elem, min + std::lround(double(max - min) * share)) >= 0;
}

// Reads only the front-left channel and scales it back to a percent: raw 16 on 0..31 gives
// lround(51.6) = 52. A range whose max is not above min gives 0 instead of dividing by zero.
int AlsaMixer::volume(int line, int connection) const {
    if (volumeControl(line, connection) == kNone)
        return kNone;
    snd_mixer_elem_t* elem = card_->element(elementOf(line, connection));
    long min = 0;
    long max = 0;
    long raw = 0;
    const auto channel = SND_MIXER_SCHN_FRONT_LEFT;
    if (line == kPlaybackLine) {
        snd_mixer_selem_get_playback_volume_range(elem, &min, &max);
        snd_mixer_selem_get_playback_volume(elem, channel, &raw);
    } else {
        snd_mixer_selem_get_capture_volume_range(elem, &min, &max);
        snd_mixer_selem_get_capture_volume(elem, channel, &raw);
    }
    return max > min ? int(std::lround(100.0 * double(raw - min) / double(max - min))) : 0;
}

bool AlsaMixer::setMuted(int line, int connection, bool muted) {
    if (muteControl(line, connection) == kNone)
        return false;
    snd_mixer_elem_t* elem = card_->element(elementOf(line, connection));
    // A switch that is on lets the sound through.
    const int on = muted ? 0 : 1;
    // The _all setters change every channel of the element at once.
    return (line == kPlaybackLine ? snd_mixer_selem_set_playback_switch_all(elem, on)
                                  : snd_mixer_selem_set_capture_switch_all(elem, on)) >= 0;
}

// Reports the front-left channel only; the result is false both for an unmuted connection and for
// one without a switch.
bool AlsaMixer::isMuted(int line, int connection) const {
    if (muteControl(line, connection) == kNone)
        return false;
    snd_mixer_elem_t* elem = card_->element(elementOf(line, connection));
    int on = 1;
    if (line == kPlaybackLine)
        snd_mixer_selem_get_playback_switch(elem, SND_MIXER_SCHN_FRONT_LEFT, &on);
    else
        snd_mixer_selem_get_capture_switch(elem, SND_MIXER_SCHN_FRONT_LEFT, &on);
    return on == 0;
}

// Reads the selector's current item on front-left and returns the connection whose name matches
// that item's text, ignoring case. The result is kNone when the read fails, the item is outside
// the list or no connection has that name.
int AlsaMixer::recordingSource(int line) const {
    if (line != kRecordingLine || !lineAt(line) || layout_.sourceSelector == kNone)
        return kNone;
    snd_mixer_elem_t* elem = card_->element(layout_.sourceSelector);
    unsigned item = 0;
    if (snd_mixer_selem_get_enum_item(elem, SND_MIXER_SCHN_FRONT_LEFT, &item) < 0)
        return kNone;
    const QStringList& items = card_->infos()[std::size_t(layout_.sourceSelector)].captureItems;
    if (item >= unsigned(items.size()))
        return kNone;
    for (int c = 0; c < connectionCount(line); ++c)
        if (connectionName(line, c).compare(items[qsizetype(item)], Qt::CaseInsensitive) == 0)
            return c;
    return kNone;
}

// Looks the connection's name up among the selector items, searching from the last, and sets that
// item on every channel index up to SND_MIXER_SCHN_LAST. Without a selector or a matching item,
// fallback unmutes the connection instead; without fallback the call fails.
bool AlsaMixer::selectRecordingSource(int line, int connection, bool fallback) {
    if (line != kRecordingLine || connection < 0 || connection >= connectionCount(line))
        return false;
    if (layout_.sourceSelector == kNone)
        return fallback && setMuted(line, connection, false);
    snd_mixer_elem_t* elem = card_->element(layout_.sourceSelector);
    const QStringList& items = card_->infos()[std::size_t(layout_.sourceSelector)].captureItems;
    qsizetype item = items.size() - 1;
    while (item >= 0 &&
           items[item].compare(connectionName(line, connection), Qt::CaseInsensitive) != 0)
        --item;
    if (item < 0)
        return fallback && setMuted(line, connection, false);
    bool set = false;
    // The result is true when the item was set on at least one channel.
    for (int ch = 0; ch <= SND_MIXER_SCHN_LAST; ++ch)
        set |= snd_mixer_selem_set_enum_item(elem, snd_mixer_selem_channel_id_t(ch),
                                             unsigned(item)) >= 0;
    return set;
}

} // namespace qdx::audio
