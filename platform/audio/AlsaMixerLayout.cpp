/*
 * Decides, from a table of element descriptions and the name map, which elements form the playback
 * and recording lines and their connections, without any ALSA call. Element indices in the result
 * are positions in the given table, so the same table must resolve them later. Every name
 * comparison ignores case.
 */
#include "platform/audio/AlsaMixerLayout.h"

namespace qdx::audio {

namespace {

// The first match wins, so of two names differing only in case the earlier element is used.
int find(const std::vector<AlsaElementInfo>& elements, const QString& name) {
    for (std::size_t i = 0; i < elements.size(); ++i)
        if (elements[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return Mixer::kNone;
}

bool playsBack(const AlsaElementInfo& e) {
    return e.playbackVolume || e.playbackSwitch;
}

bool captures(const AlsaElementInfo& e) {
    return e.captureVolume || e.captureSwitch;
}

// Holds a reference to the map's string, so a Source is valid only as long as the map is.
struct Source {
    const QString& name;
    int type;
};

bool listed(const AlsaLine& line, const QString& name) {
    for (const AlsaConnection& c : line.connections)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

AlsaMixerLayout alsaMixerLayout(const std::vector<AlsaElementInfo>& elements,
                                const AlsaMixerMap& map) {
    AlsaMixerLayout layout;
    // This order becomes connection order: wave out, line, microphone on playback; line,
    // microphone on recording.
    const Source playbackSources[] = {{map.waveOut, kComponentWaveOut},
                                      {map.line, kComponentLine},
                                      {map.microphone, kComponentMicrophone}};
    const Source captureSources[] = {{map.line, kComponentLine},
                                     {map.microphone, kComponentMicrophone}};

    const int master = find(elements, map.master);
    // Without a master element that has playback controls there is no playback line at all, even
    // if source elements exist.
    if (master != Mixer::kNone && playsBack(elements[std::size_t(master)])) {
        layout.playback = {true, master, elements[std::size_t(master)].name, {}};
        for (const Source& s : playbackSources) {
            const int e = find(elements, s.name);
            if (e != Mixer::kNone && playsBack(elements[std::size_t(e)]))
                layout.playback.connections.push_back({e, elements[std::size_t(e)].name, s.type});
        }
    }

    const int selector = find(elements, map.captureSource);
    if (selector != Mixer::kNone && !elements[std::size_t(selector)].captureItems.isEmpty())
        layout.sourceSelector = selector;
    const int capture = find(elements, map.capture);
    AlsaLine& recording = layout.recording;
    // The line keeps the map's capture name even when no element matched, so a recording line made
    // only of selector items still has a name.
    recording.element = capture != Mixer::kNone && captures(elements[std::size_t(capture)])
                            ? capture
                            : Mixer::kNone;
    recording.name =
        recording.element != Mixer::kNone ? elements[std::size_t(capture)].name : map.capture;
    for (const Source& s : captureSources) {
        const int e = find(elements, s.name);
        const bool selectable = layout.sourceSelector != Mixer::kNone &&
                                elements[std::size_t(layout.sourceSelector)].captureItems.contains(
                                    s.name, Qt::CaseInsensitive);
        // A source is kept when its element has capture controls or the selector offers its name;
        // with no element it still appears, as element kNone. For selector items Mic, Line and
        // Internal Mic, no Mic element and a capturing Line element, the connections are Line (its
        // element), Mic (kNone) and, added below, Internal Mic with type 0.
        if (e != Mixer::kNone && (captures(elements[std::size_t(e)]) || selectable))
            recording.connections.push_back({e, elements[std::size_t(e)].name, s.type});
        else if (selectable)
            recording.connections.push_back({Mixer::kNone, s.name, s.type});
    }
    if (layout.sourceSelector != Mixer::kNone)
        for (const QString& item : elements[std::size_t(layout.sourceSelector)].captureItems)
            if (!listed(recording, item))
                recording.connections.push_back({Mixer::kNone, item, 0});
    // The line is present when it has its own element or any connection.
    recording.present = recording.element != Mixer::kNone || !recording.connections.empty();
    return layout;
}

} // namespace qdx::audio
