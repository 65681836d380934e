/*
 * Covers the mixer side. SimulatedMixer's change messages, source selection and missing or stuck
 * controls come first. Then alsaMixerLayout, which sorts a card's ALSA elements into a playback
 * line, a recording line and a source selector. Last come an AlsaMixer on a card that does not
 * open, and the text form of SimulatedCardSettings with a card running at its set rate. Change
 * messages are posted to a receiver object and are seen only once the event loop runs.
 */
#include "platform/audio/AlsaMixer.h"
#include "platform/audio/AudioStream.h"
#include "platform/audio/SimulatedMixer.h"
#include "platform/audio/SimulatedSoundCard.h"
#include "platform/events/MessageEvent.h"
#include "tests/audio/AudioWait.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qdx::audio;
using qdx::test::runUntil;

namespace {

// Collects the control ids of the change messages it receives.
class Receiver : public QObject {
public:
    // Takes only posted kMixerControlChange messages and records their lParam, the control id.
    // Every other event goes to QObject::event so that normal Qt handling still works.
    bool event(QEvent* e) override {
        if (qdx::postedMessage(e) == kMixerControlChange) {
            controls.push_back(int(static_cast<qdx::MessageEvent*>(e)->lParam()));
            return true;
        }
        return QObject::event(e);
    }
    std::vector<int> controls;
};

// Line indices passed as the first argument of the mixer calls below.
constexpr int kRecording = 0;
constexpr int kPlayback = 1;

} // namespace

TEST(SimulatedMixer, EveryChangeIsPostedWithItsControlAndNoneWithoutAChange) {
    SimulatedMixer mixer;
    Receiver receiver;
    ASSERT_TRUE(mixer.selectMixer(0, &receiver));
    // With the third argument true, a connection is returned only if it has a volume control. The
    // missing-controls test shows connection 0 dropping out once it has none.
    const int pcm = mixer.connectionOfType(kPlayback, kComponentWaveOut, true);
    ASSERT_EQ(pcm, 0);
    EXPECT_TRUE(mixer.setVolume(kPlayback, pcm, 46));
    // Setting the same volume a second time still succeeds but posts no message, so only three
    // messages arrive.
    EXPECT_TRUE(mixer.setVolume(kPlayback, pcm, 46));
    EXPECT_TRUE(mixer.setMuted(kPlayback, pcm, false));
    const int line = mixer.connectionOfType(kRecording, kComponentLine);
    EXPECT_TRUE(mixer.selectRecordingSource(kRecording, line, false));
    EXPECT_TRUE(runUntil([&] { return receiver.controls.size() >= 3; }));
    // One more pass of the event loop lets a stray fourth message arrive, which would make the
    // comparison below fail.
    QCoreApplication::processEvents();
    EXPECT_EQ(receiver.controls, (std::vector<int>{mixer.volumeControl(kPlayback, pcm),
                                                   mixer.muteControl(kPlayback, pcm),
                                                   SimulatedMixer::kSourceControl}));
    EXPECT_EQ(mixer.volume(kPlayback, pcm), 46);
    EXPECT_EQ(mixer.recordingSource(kRecording), line);
}

// Without a source selector there is no recording source to read. Selecting one fails unless the
// fallback flag allows the source to be unmuted instead.
TEST(SimulatedMixer, WithoutASelectorOnlyTheFallbackUnmutesTheSource) {
    SimulatedMixerSettings settings;
    settings.sourceSelector = false;
    SimulatedMixer mixer(settings);
    const int mic = mixer.connectionOfType(kRecording, kComponentMicrophone);
    EXPECT_EQ(mixer.recordingSource(kRecording), Mixer::kNone);
    EXPECT_FALSE(mixer.selectRecordingSource(kRecording, mic, false));
    EXPECT_TRUE(mixer.isMuted(kRecording, mic));
    EXPECT_TRUE(mixer.selectRecordingSource(kRecording, mic, true));
    EXPECT_FALSE(mixer.isMuted(kRecording, mic));
}

TEST(SimulatedMixer, MissingControlsFailAndAStuckSwitchStaysMuted) {
    SimulatedMixerSettings settings;
    settings.playback.connections[0].hasVolume = false;
    settings.playback.connections[1].hasMute = false;
    // The line's own mute switch, addressed with Mixer::kNone, accepts setMuted but stays muted.
    settings.playback.own.stuckMuted = true;
    SimulatedMixer mixer(settings);
    EXPECT_EQ(mixer.volumeControl(kPlayback, 0), Mixer::kNone);
    EXPECT_FALSE(mixer.setVolume(kPlayback, 0, 50));
    EXPECT_EQ(mixer.connectionOfType(kPlayback, kComponentWaveOut, true), Mixer::kNone);
    EXPECT_EQ(mixer.connectionOfType(kPlayback, kComponentWaveOut), 0);
    EXPECT_FALSE(mixer.setMuted(kPlayback, 1, false));
    // Setting succeeds even though the switch does not move, so only isMuted shows the real state.
    EXPECT_TRUE(mixer.setMuted(kPlayback, Mixer::kNone, false));
    EXPECT_TRUE(mixer.isMuted(kPlayback, Mixer::kNone));
}

TEST(SimulatedMixer, AMachineWithoutAMixerHasNoLines) {
    SimulatedMixerSettings settings;
    // Zero mixers leave nothing to select, and every line lookup gives Mixer::kNone.
    settings.mixers = 0;
    SimulatedMixer mixer(settings);
    EXPECT_EQ(mixer.mixerCount(), 0);
    EXPECT_FALSE(mixer.selectMixer(0, nullptr));
    EXPECT_EQ(mixer.line(MixerLineKind::Playback), Mixer::kNone);
}

namespace {

// The playback helper sets the first two flags and the capture helper sets the last two. The list
// holds a selector's items, empty here.
AlsaElementInfo playback(const char* name) {
    return {name, true, true, false, false, {}};
}

AlsaElementInfo capture(const char* name) {
    return {name, false, false, true, true, {}};
}

QStringList names(const AlsaLine& line) {
    QStringList list;
    for (const AlsaConnection& c : line.connections)
        list << c.name + ':' + QString::number(c.type);
    return list;
}

} // namespace

// Master becomes the playback line. Headphone and Speaker are outputs, not connections. PCM, Line
// and Mic become its connections, and Line and Mic become recording connections through their
// capture flags.
TEST(AlsaMixerLayout, OnlySourceElementsArePlaybackConnections) {
    AlsaElementInfo line = playback("Line");
    line.captureVolume = line.captureSwitch = true;
    AlsaElementInfo mic = playback("Mic");
    mic.captureVolume = true;
    AlsaElementInfo source{
        "Capture Source", false, false, false, false, {"Mic", "Line", "Front Mic"}};
    const std::vector<AlsaElementInfo> card = {playback("Master"),
                                               playback("Headphone"),
                                               playback("Speaker"),
                                               playback("PCM"),
                                               line,
                                               mic,
                                               capture("Capture"),
                                               source};
    const AlsaMixerLayout layout = alsaMixerLayout(card, {});
    ASSERT_TRUE(layout.playback.present);
    EXPECT_EQ(layout.playback.name, "Master");
    EXPECT_EQ(names(layout.playback), (QStringList{"PCM:4104", "Line:4098", "Mic:4099"}));
    ASSERT_TRUE(layout.recording.present);
    // Element 6 is "Capture", the only element with capture flags and no playback flags.
    EXPECT_EQ(layout.recording.element, 6);
    // A selector's item without an element of the map is a source too, so selecting it
    // elsewhere is seen and undone.
    EXPECT_EQ(names(layout.recording), (QStringList{"Line:4098", "Mic:4099", "Front Mic:0"}));
    EXPECT_EQ(layout.sourceSelector, 7);
}

TEST(AlsaMixerLayout, TheMapRenamesTheElementsAndMissingOnesLeaveTheirLineOut) {
    AlsaMixerMap map;
    // The map's "Front" matches the element named "front", so the match ignores case. The element
    // called "Master" is then not taken as the playback line.
    map.master = "Front";
    map.waveOut = "Wave";
    const std::vector<AlsaElementInfo> card = {playback("front"), playback("Wave"),
                                               playback("Master")};
    const AlsaMixerLayout layout = alsaMixerLayout(card, map);
    EXPECT_EQ(layout.playback.element, 0);
    EXPECT_EQ(names(layout.playback), (QStringList{"Wave:4104"}));
    // The card has no capture element, so there is no recording line and no selector.
    EXPECT_FALSE(layout.recording.present);
    EXPECT_EQ(layout.sourceSelector, Mixer::kNone);
    // A card with only a headphone element has no playback line.
    EXPECT_FALSE(alsaMixerLayout({playback("Headphone")}, {}).playback.present);
}

TEST(AlsaMixer, ACardThatDoesNotOpenHasNoMixer) {
    AlsaMixerMap map;
    // A card that cannot be opened yields no mixers, and every call on it fails instead of
    // touching a device.
    map.card = "hw:97";
    AlsaMixer mixer(map);
    EXPECT_EQ(mixer.mixerCount(), 0);
    EXPECT_FALSE(mixer.selectMixer(0, nullptr));
    EXPECT_EQ(mixer.line(MixerLineKind::Recording), Mixer::kNone);
    EXPECT_FALSE(mixer.setVolume(kPlayback, 0, 50));
}

TEST(SimulatedCardSettings, ATextSetsTheCardAndAFaultIsNamed) {
    SimulatedCardSettings settings;
    // The text is comma-separated key=value pairs, and spaces after a comma are allowed. An empty
    // text parses and changes nothing that the test checks.
    ASSERT_TRUE(parseSimulatedCard("speed=0, potential=1500,resonance=142.5,gain=0,noise=0,"
                                   "rate=44100,seed=7,q=20,probe=4",
                                   settings));
    EXPECT_EQ(settings.speed, 0.0);
    EXPECT_EQ(settings.frameRate, 44100);
    EXPECT_EQ(settings.plate.potential, 1500.0);
    EXPECT_EQ(settings.plate.resonanceHz, 142.5);
    EXPECT_EQ(settings.plate.plateGain, 0.0);
    EXPECT_EQ(settings.plate.noiseRms, 0.0);
    EXPECT_EQ(settings.plate.seed, 7u);
    EXPECT_EQ(settings.plate.q, 20.0);
    EXPECT_EQ(settings.plate.probeGain, 4.0);
    EXPECT_TRUE(parseSimulatedCard("", settings));

    QString error;
    // A value that is not a number fails, and the error quotes the whole pair.
    EXPECT_FALSE(parseSimulatedCard("speed=fast", settings, &error));
    EXPECT_TRUE(error.contains("speed=fast"));
    // An unknown key fails, and the error names the key.
    EXPECT_FALSE(parseSimulatedCard("volume=3", settings, &error));
    EXPECT_TRUE(error.contains("volume"));
}

TEST(SimulatedCardSettings, TheCardRunsAtItsRate) {
    SimulatedCardSettings settings;
    settings.frameRate = 44100;
    settings.speed = 0;
    SimulatedSoundCard card(settings);
    AudioIn in(&card);
    in.setBufferSize(4096);
    in.setBufferFilled([](const std::int16_t*, int) { return true; });
    ASSERT_TRUE(in.start());
    EXPECT_EQ(in.frameRate(), 44100);
    in.stop();
}
