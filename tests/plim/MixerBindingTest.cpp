// The mixer held at the meter's levels, on the simulated mixer: the stored levels applied, the
// moves stored, changes made elsewhere undone, the line input kept as the recording source, and
// what a card without the controls gets.

#include "plim/MixerBinding.h"
#include "platform/audio/SimulatedMixer.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "plim/MixerMap.h"
#include "tests/audio/AudioWait.h"
#include "tests/plim/FreshSettings.h"

#include <gtest/gtest.h>

#include <map>

using namespace qdx;
using namespace qdx::plim;
using namespace qdx::audio;
using qdx::test::runUntil;

namespace {

// The simulated mixer's lines: each test passes one of these as the first argument to volume,
// isMuted and recordingSource.
constexpr int kRecording = 0;
constexpr int kPlayback = 1;
// The simulated mixer's connections.
constexpr int kWave = 0;
constexpr int kPlaybackLine = 1;
constexpr int kPlaybackMic = 2;
// Connection numbers count within their own line, so the recording line's line input is 0, like
// the playback line's wave output.
constexpr int kLineIn = 0;
constexpr int kMic = 1;

// Keeps what the binding shows in maps instead of drawing it, so a test can compare all four bars
// in one expression.
class RecordingMixerView : public MixerView {
public:
    // A later call for the same tag overwrites the earlier one. A bar that is never shown stays
    // absent, which is how the no-mixer test finds bars empty.
    void showBar(int tag, int position) override { bars[tag] = position; }
    void enableBar(int tag, bool enabled) override { enabled_[tag] = enabled; }
    void showText(MixerText which, const QString& text) override { texts[which] = text; }
    // This uses operator[], so asking about a tag outside 0 to 3 inserts it and answers false.
    bool enabled(int tag) { return enabled_[tag]; }

    std::map<int, int> bars;
    // As a window's bars, each starts enabled.
    std::map<int, bool> enabled_{{0, true}, {1, true}, {2, true}, {3, true}};
    std::map<MixerText, QString> texts;
};

// Builds the binding on fresh settings and this view, then hands it a simulated card through
// FormCreate, as a window would when it opens.
struct MixerRig {
    // The card's settings are spoiled by the caller before this runs, so every message about the
    // card is already in prompt when the constructor returns.
    explicit MixerRig(SimulatedMixerSettings card = {},
                      MixerBinding::Mode mode = MixerBinding::Mode::Meter)
        : binding(*settings, view, mode) {
        // The raw pointer is taken before the unique_ptr is moved into FormCreate, which leaves
        // owned empty. The tests reach the card only through mixer.
        auto owned = std::make_unique<SimulatedMixer>(std::move(card));
        mixer = owned.get();
        binding.FormCreate(std::move(owned));
    }
    // Lets the mixer's change messages arrive.
    void settle() {
        // This runs a fixed number of passes instead of waiting on a condition. Tests that wait
        // for the binding to react use runUntil instead.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    TRegistryDefinition& entry(const char* name) { return persistentEntry(*settings, name); }

    ScriptedPrompt prompt;
    std::unique_ptr<TPersistentTable> settings = test::freshSettings();
    RecordingMixerView view;
    MixerBinding binding;
    SimulatedMixer* mixer = nullptr;
};

} // namespace

TEST(MixerBinding, TheStoredLevelsAreAppliedAndOnlyTheWaveOutputPlays) {
    MixerRig rig;
    rig.settle();
    EXPECT_EQ(rig.view.bars, (std::map<int, int>{{0, 90}, {1, 46}, {2, 100}, {3, 56}}));
    EXPECT_EQ(rig.mixer->volume(kPlayback, Mixer::kNone), 90);
    EXPECT_EQ(rig.mixer->volume(kPlayback, kWave), 46);
    EXPECT_EQ(rig.mixer->volume(kRecording, Mixer::kNone), 100);
    EXPECT_EQ(rig.mixer->volume(kRecording, kLineIn), 56);
    EXPECT_FALSE(rig.mixer->isMuted(kPlayback, kWave));
    // Only the wave output is left audible, so the line and microphone do not reach the speakers
    // alongside the sequence.
    EXPECT_TRUE(rig.mixer->isMuted(kPlayback, kPlaybackLine));
    EXPECT_TRUE(rig.mixer->isMuted(kPlayback, kPlaybackMic));
    EXPECT_FALSE(rig.mixer->isMuted(kPlayback, Mixer::kNone));
    EXPECT_EQ(rig.mixer->recordingSource(kRecording), kLineIn);
    EXPECT_FALSE(rig.mixer->isMuted(kRecording, kLineIn));
    for (int tag = 0; tag < 4; ++tag)
        EXPECT_TRUE(rig.view.enabled(tag)) << tag;
    EXPECT_EQ(rig.view.texts[MixerText::MixerName], "Simulated Mixer");
    EXPECT_EQ(rig.view.texts[MixerText::LabelOut], "&Master");
    EXPECT_EQ(rig.view.texts[MixerText::LabelIn], "&Capture");
    EXPECT_EQ(rig.view.texts[MixerText::OutConnection], "PCM");
    EXPECT_EQ(rig.view.texts[MixerText::InConnection], "Line");
    EXPECT_TRUE(rig.prompt.shown().empty());
}

// The binding sets the card at once, without waiting for a message. After settle the value is
// still 50, so the card's own change message does not move it back.
TEST(MixerBinding, AMoveIsStoredOnTheSixtyFiveThousandScaleAndSetInPercent) {
    MixerRig rig;
    rig.binding.c_voumeBar_change(MixerBinding::Out, 50);
    // 50 × 655.35 = 32767.5 is kept as a double, and intValue truncates it to 32767.
    EXPECT_DOUBLE_EQ(rig.entry("MixerSignal").value(), 32767.5);
    EXPECT_EQ(rig.entry("MixerSignal").intValue(), 32767);
    EXPECT_TRUE(rig.entry("MixerSignal").changed());
    EXPECT_EQ(rig.mixer->volume(kPlayback, kWave), 50);
    rig.settle();
    EXPECT_EQ(rig.mixer->volume(kPlayback, kWave), 50);
}

TEST(MixerBinding, AVolumeChangedElsewhereIsUndone) {
    MixerRig rig;
    rig.settle();
    rig.mixer->setVolume(kPlayback, kWave, 10);
    rig.mixer->setVolume(kRecording, Mixer::kNone, 20);
    // The binding restores both levels only after the card's change messages arrive, so the test
    // waits for them instead of checking at once.
    EXPECT_TRUE(runUntil([&] {
        return rig.mixer->volume(kPlayback, kWave) == 46 &&
               rig.mixer->volume(kRecording, Mixer::kNone) == 100;
    }));
    // The entry then holds the restored percent on the 65535 scale, 46 × 655.35 = 30146.1.
    EXPECT_DOUBLE_EQ(rig.entry("MixerSignal").value(), 46 * 655.35);
}

TEST(MixerBinding, TheMicrophoneSelectedElsewhereGivesWayToTheLineInput) {
    MixerRig rig;
    rig.settle();
    rig.mixer->selectRecordingSource(kRecording, kMic, false);
    EXPECT_TRUE(runUntil([&] { return rig.mixer->recordingSource(kRecording) == kLineIn; }));
}

TEST(MixerBinding, MuteFailuresAreToldWithTheirOwnTexts) {
    const struct {
        void (*spoil)(SimulatedMixerSettings&);
        const char* text;
    } cases[] = {
        {[](SimulatedMixerSettings& s) { s.playback.connections[kWave].hasMute = false; },
         "Wave Mute failed"},
        {[](SimulatedMixerSettings& s) { s.playback.connections[kWave].stuckMuted = true; },
         "Wave still muted"},
        {[](SimulatedMixerSettings& s) { s.playback.own.hasMute = false; }, "Main Mute failed"},
        {[](SimulatedMixerSettings& s) { s.playback.own.stuckMuted = true; }, "Line still muted"},
    };
    // Each case builds a fresh card and rig, so only one control is spoiled at a time and each rig
    // reports exactly one message.
    for (const auto& c : cases) {
        SimulatedMixerSettings card;
        c.spoil(card);
        MixerRig rig(card);
        EXPECT_EQ(rig.prompt.messages(), QStringList{c.text});
        EXPECT_EQ(rig.prompt.shown().at(0).caption, "ERROR");
    }
}

TEST(MixerBinding, AMachineWithoutAMixerIsSaidSoAndNothingChanges) {
    SimulatedMixerSettings none;
    none.mixers = 0;
    MixerRig rig(none);
    // With no card, the name line carries the message, and no bar is shown or stored.
    EXPECT_EQ(rig.view.texts[MixerText::MixerName], "No mixer availabble");
    EXPECT_TRUE(rig.view.bars.empty());
    EXPECT_FALSE(rig.entry("MixerMaster").changed());
    EXPECT_TRUE(rig.prompt.shown().empty());
}

// The wave output has no volume control here. Its bar shows 0 and is disabled, but the stored
// level stays as it was and is not marked changed.
TEST(MixerBinding, ABarWithoutAVolumeControlShowsZeroAndKeepsItsLevel) {
    SimulatedMixerSettings card;
    card.playback.connections[kWave].hasVolume = false;
    MixerRig rig(card);
    rig.settle();
    EXPECT_EQ(rig.view.bars, (std::map<int, int>{{0, 90}, {1, 0}, {2, 100}, {3, 56}}));
    EXPECT_FALSE(rig.view.enabled(MixerBinding::Out));
    EXPECT_EQ(rig.entry("MixerSignal").value(), 30300);
    EXPECT_FALSE(rig.entry("MixerSignal").changed());
    // A move the operator cannot make changes nothing either.
    rig.binding.c_voumeBar_change(MixerBinding::Out, 70);
    // Even a direct call to the change handler for the disabled bar leaves the stored value at
    // 30300.
    EXPECT_EQ(rig.entry("MixerSignal").value(), 30300);
    // The playback line's own volume stays the main bar's.
    EXPECT_EQ(rig.view.bars[MixerBinding::OutMain], 90);
    EXPECT_EQ(rig.mixer->volume(kPlayback, Mixer::kNone), 90);
    rig.mixer->setVolume(kPlayback, Mixer::kNone, 30);
    // The playback line's own volume is still held, so an outside change to it is undone back to
    // 90.
    EXPECT_TRUE(runUntil([&] { return rig.mixer->volume(kPlayback, Mixer::kNone) == 90; }));
}

// A bar bound to nothing would move without changing a level.
TEST(MixerBinding, ALineWithoutConnectionsLeavesItsConnectionBarDisabled) {
    const struct {
        // This is a pointer to member, so one loop body can strip either the recording or the
        // playback line of its connections.
        SimulatedLine SimulatedMixerSettings::*line;
        int disabled;
        int enabled;
    } cases[] = {
        {&SimulatedMixerSettings::recording, MixerBinding::In, MixerBinding::Out},
        {&SimulatedMixerSettings::playback, MixerBinding::Out, MixerBinding::In},
    };
    for (const auto& c : cases) {
        // This labels any failure with the tag expected to be disabled, so the failing case is
        // clear.
        SCOPED_TRACE(c.disabled);
        SimulatedMixerSettings card;
        (card.*c.line).connections.clear();
        MixerRig rig(card);
        EXPECT_FALSE(rig.view.enabled(c.disabled));
        EXPECT_TRUE(rig.view.enabled(c.enabled));
    }
}

// Without a source selector, the recording input is chosen by muting. The meter mode leaves both
// inputs open, while the tuning tool mutes the microphone.
TEST(MixerBinding, WithoutASourceSelectorTheMeterUnmutesBothInputsTheTuningToolOnlyTheLine) {
    SimulatedMixerSettings card;
    card.sourceSelector = false;
    MixerRig meter(card);
    EXPECT_FALSE(meter.mixer->isMuted(kRecording, kMic));
    EXPECT_FALSE(meter.mixer->isMuted(kRecording, kLineIn));

    MixerRig tuning(card, MixerBinding::Mode::TuningTool);
    EXPECT_TRUE(tuning.mixer->isMuted(kRecording, kMic));
    EXPECT_FALSE(tuning.mixer->isMuted(kRecording, kLineIn));
}

TEST(MixerBinding, TheTuningToolSelectsTheLineInputWithoutTouchingTheMicrophone) {
    // Here the line is chosen through the selector, and the microphone stays muted as well.
    MixerRig rig({}, MixerBinding::Mode::TuningTool);
    rig.settle();
    EXPECT_EQ(rig.mixer->recordingSource(kRecording), kLineIn);
    EXPECT_TRUE(rig.mixer->isMuted(kRecording, kMic));
    rig.mixer->selectRecordingSource(kRecording, kMic, false);
    EXPECT_TRUE(runUntil([&] { return rig.mixer->recordingSource(kRecording) == kLineIn; }));
}

TEST(MixerBinding, SetAsDefaultWritesTheLevelsToTheRegistry) {
    MixerRig rig;
    // 25 × 655.35 = 16383.75. The registry write of BSetClick below stores the whole number 16383,
    // as a DWORD under the Controlset key.
    rig.binding.c_voumeBar_change(MixerBinding::In, 25);
    rig.binding.BSetClick();
    const auto stored = Registry(RegistryHive::LocalMachine)
                            .readDword("SOFTWARE\\Qdx\\Plim\\Controlset", "MixerInput");
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, 16383u);
}

namespace {

// Lists all seven elements in a fixed order, so one comparison checks every name at once.
QStringList elements(const AlsaMixerMap& map) {
    return {map.card, map.master,     map.waveOut,      map.capture,
            map.line, map.microphone, map.captureSource};
}

} // namespace

TEST(MixerMap, EachStoredNameReplacesItsOwnElementAndAnEmptyOneKeepsTheDefault) {
    const QString key = "SOFTWARE\\Qdx\\Plim\\Mixer";
    Registry machine(RegistryHive::LocalMachine);
    // Deleting the key first means the first check sees only the built-in defaults, whatever an
    // earlier run left behind.
    machine.deleteKey(key);
    EXPECT_EQ(elements(storedMixerMap()), (QStringList{"default", "Master", "PCM", "Capture",
                                                       "Line", "Mic", "Capture Source"}));
    const std::pair<const char*, const char*> stored[] = {
        {"Card", "hw:2"},
        {"Master", "Speaker"},
        {"WaveOut", "Wave"},
        {"Capture", "ADC"},
        {"Line", "Aux"},
        {"Microphone", "Front Mic"},
        {"CaptureSource", "Input Source"},
    };
    for (const auto& [name, value] : stored)
        ASSERT_TRUE(machine.writeString(key, name, value));
    EXPECT_EQ(elements(storedMixerMap()),
              (QStringList{"hw:2", "Speaker", "Wave", "ADC", "Aux", "Front Mic", "Input Source"}));
    // A stored empty name does not replace its element, so line falls back to its default, Line.
    ASSERT_TRUE(machine.writeString(key, "Line", ""));
    EXPECT_EQ(storedMixerMap().line, "Line");
    // The key is removed again, so later tests read the defaults.
    machine.deleteKey(key);
}
