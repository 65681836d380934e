// The tuning tool: its test tone and output buffers, the oscilloscope's trace, the hand-over of
// input blocks to the scope thread, and its main window on the simulated card and mixer.

#include "platform/audio/SimulatedMixer.h"
#include "platform/audio/SimulatedSoundCard.h"
#include "platform/chart/Chart.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "plim/tune/ScopeTrace.h"
#include "plim/tune/TForm1.h"
#include "plim/tune/TFormScope.h"
#include "plim/tune/TOScopeThread.h"
#include "plim/tune/ToneBlock.h"
#include "plim/ui/TFormMixer.h"
#include "tests/audio/AudioWait.h"
#include "tests/plim/FreshSettings.h"
#include "tests/plim/PlimTestSupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

#include <vector>

using namespace qdx;
using namespace qdx::tune;
using qdx::test::raised;
using qdx::test::runUntil;

// The block is 2048 interleaved stereo frames; eight periods give 256 frames a period, so the peak
// of 32766 falls at frame 64.
TEST(QuenlitTone, EightPeriodsOfAFullScaleSineOnBothChannels) {
    const std::vector<std::int16_t> tone = toneBlock();
    ASSERT_EQ(tone.size(), 2u * 2048);
    const struct {
        int frame;
        int sample;
    } frames[] = {{0, 0}, {64, 32766}, {128, 0}, {192, -32766}, {256, 0}, {256 + 64, 32766}};
    for (const auto& f : frames) {
        EXPECT_EQ(tone[std::size_t(2 * f.frame)], f.sample) << f.frame;
        EXPECT_EQ(tone[std::size_t(2 * f.frame + 1)], f.sample) << f.frame;
    }
    // Frame 2047 is step 255 of its period; std::trunc in the expectation shows samples are cut
    // toward zero, not rounded.
    EXPECT_EQ(tone[2 * 2047], std::int16_t(std::trunc(32766 * std::sin(2 * M_PI * 255 / 256))));
}

TEST(QuenlitTone, EachBufferHoldsFourCopiesAndNoOtherSizeIsTaken) {
    const std::vector<std::int16_t> tone = toneBlock();
    // Prefilled with 7 so any sample fillBuffer fails to write would break the comparison.
    std::vector<std::int16_t> buffer(kBufferBytes / 2, 7);
    fillBuffer(tone, buffer.data(), kBufferBytes);
    for (int copy = 0; copy < 4; ++copy)
        EXPECT_TRUE(std::equal(tone.begin(), tone.end(), buffer.begin() + copy * tone.size()));
    // Only the full buffer size is taken; one block's size raises "Buffer".
    EXPECT_EQ(raised([&] { fillBuffer(tone, buffer.data(), kBlockBytes); }), "Buffer");
}

namespace {

// A ramp on the left and a saw on the right: every point, peak and rms has a value of its own.
struct Channels {
    Channels() {
        for (std::size_t i = 0; i < left.size(); ++i) {
            // The left channel is i - 1000, so sample 20 is -980. The right channel steps down 30
            // a sample from 600 and repeats every 50 samples.
            left[i] = std::int16_t(int(i) - 1000);
            right[i] = std::int16_t(600 - int(i % 50) * 30);
        }
    }
    std::vector<std::int16_t> left = std::vector<std::int16_t>(kScopeFrames);
    std::vector<std::int16_t> right = std::vector<std::int16_t>(kScopeFrames);
};

} // namespace

TEST(QuenlitScope, TraceTakesEveryTwentiethSampleWithPeaksAndRms) {
    const Channels block;
    const ScopeTrace trace = scopeTrace(block.left.data(), block.right.data());
    // Every twentieth frame of 2048 gives 103 points, the last at frame 2040, which is 2040 - 1000
    // = 1040.
    ASSERT_EQ(trace.left.size(), 103u);
    EXPECT_EQ(trace.left[0], QPointF(0, -1000));
    EXPECT_EQ(trace.left[1], QPointF(0.390625, -980));
    EXPECT_EQ(trace.left[2], QPointF(0.78125, -960));
    EXPECT_EQ(trace.right[0], QPointF(0, 600));
    EXPECT_EQ(trace.right[1], QPointF(0.390625, 0));
    EXPECT_EQ(trace.right[2], QPointF(0.78125, -600));
    EXPECT_EQ(trace.left[102], QPointF(39.84375, 1040));
    // The peak is the largest magnitude over all frames: left reaches 2047 - 1000 = 1047 at the
    // last frame, which is not a kept point. Right's 870 is the magnitude of 600 - 49*30.
    EXPECT_EQ(trace.peakLeft, 1047);
    EXPECT_EQ(trace.peakRight, 870);
    EXPECT_EQ(trace.rmsLeft, 591);
    EXPECT_EQ(trace.rmsRight, 452);
}

TEST(QuenlitScope, TheWindowShowsEachChannelsTraceAndFiguresInItsOwnPlace) {
    TFormScope scope;
    const Channels block;
    scope.showBlock(block.left.data(), block.right.data());
    const struct {
        const char* edit;
        const char* text;
    } figures[] = {{"ELeft", "1047"}, {"ERight", "870"}, {"ERmsL", "591"}, {"ERmsR", "452"}};
    for (const auto& f : figures)
        EXPECT_EQ(scope.findChild<QLineEdit*>(f.edit)->text(), f.text) << f.edit;
    // Both charts on the same fixed scales: 0..22 across, the sample range with room up.
    const auto scales = [](chart::Chart& c) {
        return QStringList{c.title(), QString::number(c.range(chart::Axis::X).lower),
                           QString::number(c.range(chart::Axis::X).upper),
                           QString::number(c.range(chart::Axis::Y).lower),
                           QString::number(c.range(chart::Axis::Y).upper)};
    };
    EXPECT_EQ(scales(scope.leftChart()), (QStringList{"Left", "0", "22", "-40000", "40000"}));
    EXPECT_EQ(scales(scope.rightChart()), (QStringList{"Right", "0", "22", "-40000", "40000"}));
    ASSERT_EQ(scope.leftChart().pointCount(0), 103);
    ASSERT_EQ(scope.rightChart().pointCount(0), 103);
    EXPECT_EQ(scope.leftChart().point(0, 1), QPointF(0.390625, -980));
    EXPECT_EQ(scope.rightChart().point(0, 2), QPointF(0.78125, -600));
}

TEST(QuenlitScope, BlocksArrivingWhileOneIsDrawnAreDropped) {
    std::vector<std::int16_t> block(2 * 2048);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = std::int16_t(i % 2 ? -int(i / 2) : int(i / 2));
    int drawn = 0;
    bool droppedWhileDrawing = false;
    std::vector<std::int16_t> rightSeen;
    TOScopeThread* thread = nullptr;
    TOScopeThread scope([&](const std::int16_t* left, const std::int16_t* right) {
        ++drawn;
        EXPECT_EQ(left[100], 100);
        rightSeen.assign(right, right + 2048);
        // A hand-over made from inside the drawing must be refused as well.
        droppedWhileDrawing = !thread->handOver(block.data());
    });
    thread = &scope;
    scope.Resume();
    ASSERT_TRUE(scope.handOver(block.data()));
    EXPECT_FALSE(scope.handOver(block.data())) << "the first one is still being handled";
    ASSERT_TRUE(runUntil([&] { return drawn == 1; }));
    EXPECT_TRUE(droppedWhileDrawing);
    // Two drops: the refused hand-over above and the one made during the drawing.
    EXPECT_EQ(scope.dropped(), 2);
    EXPECT_EQ(rightSeen[100], -100);
    // Once the drawing ends, a block is taken again.
    EXPECT_TRUE(scope.handOver(block.data()));
    EXPECT_TRUE(runUntil([&] { return drawn == 2; }));
}

namespace {

// Members are built in order, so the scratch folder is current before anything writes files. The
// settings exist before the form that is given them.
struct Quenlit {
    Quenlit() {
        card.setSpeed(0);
        form.setScope(&scope);
        QObject::connect(&form, &TForm1::closed, [this] { ++closed; });
    }
    QLineEdit* edit(const char* name) { return scope.findChild<QLineEdit*>(name); }
    QPushButton* button(const char* name) { return form.findChild<QPushButton*>(name); }

    test::ScratchFolder folder;
    ScriptedPrompt prompt;
    std::unique_ptr<plim::TPersistentTable> settings = test::freshSettings();
    audio::SimulatedSoundCard card{[] {
        audio::PlateSettings plate;
        // With no noise a plate at rest reads exactly 0, which the window test waits for.
        plate.noiseRms = 0;
        return plate;
    }()};
    TForm1 form{*settings, &card, std::make_unique<audio::SimulatedMixer>()};
    TFormScope scope;
    int closed = 0;
};

} // namespace

TEST(QuenlitWindow, PlaysTheToneWhenAskedAndShowsBothInputs) {
    Quenlit q;
    // What the card is asked for: 48000 frames/s in buffers of 32768 bytes, both ways.
    for (const audio::AudioStream* stream :
         {static_cast<const audio::AudioStream*>(&q.form.audioOut()),
          static_cast<const audio::AudioStream*>(&q.form.audioIn())}) {
        EXPECT_EQ(stream->frameRate(), 48000);
        EXPECT_EQ(stream->bufferSize(), 32768);
    }
    q.form.show();
    EXPECT_TRUE(q.scope.isVisible());
    EXPECT_EQ(q.scope.windowTitle(), "Input Display");
    EXPECT_TRUE(q.form.audioOut().isActive());
    EXPECT_TRUE(q.form.audioIn().isActive());
    // Silence out, a plate at rest: both channels read nothing.
    ASSERT_TRUE(runUntil([&] { return q.edit("ELeft")->text() == "0"; }));
    EXPECT_EQ(q.edit("ERight")->text(), "0");
    // Silence goes out until the tone is asked for, then four tone blocks a buffer.
    std::vector<std::int16_t> buffer(kBufferBytes / 2, 7);
    const auto played = [&] {
        q.form.AudioOut1FillBuffer(buffer.data(), kBufferBytes);
        // Only the first block of the buffer is compared; the four-copy layout is covered above.
        return std::vector<std::int16_t>(buffer.begin(), buffer.begin() + 2 * kBlockFrames);
    };
    EXPECT_EQ(played(), silentBlock());
    q.button("Button1")->click();
    EXPECT_EQ(q.button("Button1")->text(), "Signal Off");
    EXPECT_TRUE(q.form.toneOn());
    EXPECT_EQ(played(), toneBlock());
    // The tone drives the plate: both inputs come alive.
    ASSERT_TRUE(runUntil(
        [&] {
            return q.edit("ELeft")->text().toInt() > 100 && q.edit("ERight")->text().toInt() > 0;
        },
        20000));
    q.button("Button1")->click();
    EXPECT_EQ(q.button("Button1")->text(), "Test Signal");
    EXPECT_EQ(played(), silentBlock());
    // "Display" brings the oscilloscope back.
    q.scope.hide();
    q.button("Button2")->click();
    EXPECT_TRUE(q.scope.isVisible());
    EXPECT_EQ(q.scope.leftChart().title(), "Left");
    EXPECT_EQ(q.scope.rightChart().range(chart::Axis::X).upper, 22.0);
    EXPECT_EQ(q.scope.rightChart().range(chart::Axis::Y).lower, -40000.0);
    // Closing emits closed once, stops the output stream and ends the scope thread.
    q.form.close();
    EXPECT_EQ(q.closed, 1);
    EXPECT_FALSE(q.form.audioOut().isActive());
    EXPECT_EQ(q.form.scopeThread(), nullptr);
}

TEST(QuenlitWindow, AnInputBufferOfAnotherSizeIsRefused) {
    Quenlit q;
    std::vector<std::int16_t> buffer(kBufferBytes / 2);
    // The full-size buffer is accepted; any other size raises "Buffer" on input and output alike.
    EXPECT_TRUE(q.form.AudioIn1BufferFilled(buffer.data(), kBufferBytes));
    EXPECT_EQ(raised([&] { q.form.AudioIn1BufferFilled(buffer.data(), 4096); }), "Buffer");
    EXPECT_EQ(raised([&] { q.form.AudioOut1FillBuffer(buffer.data(), 4096); }), "Buffer");
}

TEST(QuenlitWindow, ACloseWhileABlockIsDrawnEndsAfterTheDrawing) {
    Quenlit q;
    bool closedDuringDrawing = false;
    // The peak is shown in the middle of a drawing: the operator closes the window then.
    QObject::connect(q.edit("ELeft"), &QLineEdit::textChanged, [&] {
        EXPECT_TRUE(q.form.drawing());
        if (q.closed == 0)
            QMetaObject::invokeMethod(&q.form, &QWidget::close, Qt::QueuedConnection);
    });
    QObject::connect(&q.form, &TForm1::closed, [&] { closedDuringDrawing = q.form.drawing(); });
    q.form.show();
    ASSERT_TRUE(runUntil([&] { return q.closed == 1; }));
    EXPECT_FALSE(closedDuringDrawing);
    // ERmsR is the last figure shown, so its text proves that the drawing finished after the close
    // request.
    EXPECT_FALSE(q.edit("ERmsR")->text().isEmpty()) << "the drawing went to its end";
    EXPECT_EQ(q.form.scopeThread(), nullptr);
    EXPECT_FALSE(q.form.audioIn().isActive());
}

TEST(QuenlitWindow, SelectsTheLineInputWithoutTouchingTheMicrophone) {
    Quenlit q;
    // These settings are made while the form is built, before it is shown.
    auto* mixer = static_cast<audio::SimulatedMixer*>(q.form.mixerPanel().binding().mixer());
    EXPECT_EQ(mixer->recordingSource(0), 0);
    EXPECT_TRUE(mixer->isMuted(0, 1));
    EXPECT_EQ(mixer->volume(1, 0), 46);
}

// Levels the tuning tool stores as defaults are the levels the meter applies at its next start.
TEST(QuenlitWindow, SetAsDefaultStoresTheLevelsTheMeterAppliesAtItsNextStart) {
    {
        Quenlit q;
        plimui::MixerPanel& panel = q.form.mixerPanel();
        panel.bar(plim::MixerBinding::OutMain)->setValue(30);
        panel.bar(plim::MixerBinding::Out)->setValue(70);
        panel.bar(plim::MixerBinding::In)->setValue(20);
        q.button("Button3")->click();
        Registry machine(RegistryHive::LocalMachine);
        const QString key = "SOFTWARE\\Qdx\\Plim\\Controlset";
        // Percentages scale to 0..65535 with the fraction cut: 30% gives 19660.5 → 19660, 70%
        // gives 45874.5 → 45874, 20% gives exactly 13107. The key is given without a leading
        // backslash and still matches.
        EXPECT_EQ(machine.readDword(key, "MixerMaster"), 19660u);
        EXPECT_EQ(machine.readDword(key, "MixerSignal"), 45874u);
        EXPECT_EQ(machine.readDword(key, "MixerInput"), 13107u);
    }
    // A new table and mixer window start from the stored values, as the meter does at its next
    // start.
    auto settings = std::make_unique<plim::TPersistentTable>(plim::plimSettings());
    auto card = std::make_unique<audio::SimulatedMixer>();
    audio::SimulatedMixer* mixer = card.get();
    plimui::TFormMixer meter(*settings, std::move(card));
    // 19660 comes back as 30 although 19660*100/65535 is just under 30, so the way back does not
    // simply cut the fraction.
    EXPECT_EQ(mixer->volume(1, audio::Mixer::kNone), 30);
    EXPECT_EQ(mixer->volume(1, 0), 70);
    EXPECT_EQ(mixer->volume(0, 0), 20);
    EXPECT_EQ(meter.panel().bar(plim::MixerBinding::In)->value(), 20);
}
