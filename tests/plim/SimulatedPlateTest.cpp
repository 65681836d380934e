#include "platform/audio/AudioStream.h"
#include "platform/audio/SimulatedSoundCard.h"
#include "platform/events/MessageEvent.h"
#include "plim/Mlsthread.h"
#include "plim/TMLSGenerator.h"
#include "plim/TSpmGenerator.h"
#include "plim/TSpmGeneratorProxy.h"
#include "plim/ThreadProxy.h"
#include "plim/dsp/ResonancePeak.h"
#include "tests/audio/AudioWait.h"
#include "tests/plim/FreshSettings.h"
#include "tests/plim/PlimTestSupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

using namespace qdx::plim;
using namespace qdx::dsp;
using namespace qdx::audio;
using qdx::test::runUntil;

namespace {

PlateSettings plateAt(double hz) {
    PlateSettings plate;
    plate.resonanceHz = hz;
    return plate;
}

// Collects posted messages.
class Window : public QObject {
public:
    bool event(QEvent* e) override {
        if (const std::uint32_t message = qdx::postedMessage(e)) {
            messages.push_back(message);
            return true;
        }
        return QObject::event(e);
    }
    std::vector<std::uint32_t> messages;
};

void configure(AudioStream& stream, int frames, int buffers) {
    stream.setBufferSize(frames * kBytesPerFrame);
    stream.setBufferCount(buffers);
    stream.setFrameRate(48000);
}

// What the controller does for a resonance search: play the sequence continuously, skip four
// periods, collect the fifth, compute the spectrum and find the peak.
double searchResonance(SimulatedSoundCard& card, TMLSGenerator& mls) {
    AudioOut out(&card);
    AudioIn in(&card);
    Window window;
    TMLSCalc calc;
    const int period = int(mls.param(1));
    configure(out, period, 4);
    configure(in, period, 4);
    int blocks = 0;
    bool collected = false;
    mls.Reset();
    out.setFillBuffer([&](std::int16_t* samples, int bytes) {
        TSoundWriteIntf16Stereo writer(samples, bytes / kFrameBytes);
        return mls.FillOutput(writer);
    });
    in.setBufferFilled([&](const std::int16_t* samples, int bytes) {
        if (collected)
            return false;
        if (++blocks <= 4)
            return true;
        TSoundReadIntf16Stereo reader(samples, bytes / kFrameBytes);
        if (mls.ProcessInput(reader))
            return true;
        collected = true;
        out.stop();
        EXPECT_TRUE(calc.start(&window, in.frameRate(), mls.response(), mls.sequence()));
        return false;
    });
    EXPECT_TRUE(out.start());
    EXPECT_TRUE(in.start());
    EXPECT_TRUE(runUntil([&] { return !window.messages.empty(); }, 60000));
    EXPECT_EQ(window.messages, std::vector<std::uint32_t>{kResonanceReady});
    EXPECT_TRUE(calc.finished());
    return findResonance(mls.response(), period, 48000.0, 50, 200);
}

} // namespace

TEST(SimulatedPlate, TheResonanceSearchFindsThePlatesLowerFlank) {
    qdx::test::ScratchFolder folder;
    TMLSGenerator mls;
    for (const double hz : {161.0, 142.0}) {
        SimulatedSoundCard card(plateAt(hz));
        card.setSpeed(0);
        const double found = searchResonance(card, mls);
        // 5/6 of the peak of a Q 30 resonance lies 1.77 Hz below it; a bin is 0.73 Hz.
        EXPECT_NEAR(found, hz - 1.77, 0.8) << hz;
    }
}

namespace {

// What the controller does from the start of measuring: gain check (4 s at level 0, 2 s at
// level 1000, loop off), then the loop on; runs until `seconds` of operation have passed.
struct MeasuringRun {
    SimulatedSoundCard& card;
    TSignalGeneratorIntf& generator;
    AudioOut out{&card};
    AudioIn in{&card};
    double blockSeconds = 0;
    double elapsed = 0;
    int state = 11;
    double first = 0;
    double operating = 0;

    MeasuringRun(SimulatedSoundCard& c, TSignalGeneratorIntf& g, double frequency)
        : card(c), generator(g) {
        generator.Reset();
        generator.setParam(FrameRate, 48000);
        generator.setParam(DriveFrequency, frequency);
        generator.setParam(DriveAmplitude, 3000);
        generator.setParam(CompensationLevel, 0);
        const int n = int(48000 / frequency * 8);
        configure(out, n, 4);
        configure(in, n, 4);
        generator.setParam(BlockFrames, n);
        blockSeconds = n / 48000.0;
        out.setFillBuffer([this](std::int16_t* samples, int bytes) {
            TSoundWriteIntf16Stereo writer(samples, bytes / kFrameBytes);
            return generator.FillOutput(writer);
        });
        in.setBufferFilled([this](const std::int16_t* samples, int bytes) {
            TSoundReadIntf16Stereo reader(samples, bytes / kFrameBytes);
            generator.ProcessInput(reader);
            elapsed += blockSeconds;
            if (state == 11 && elapsed > 4) {
                first = generator.param(SignalValue);
                generator.setParam(CompensationLevel, 1000);
                state = 12;
            } else if (state == 12 && elapsed > 6) {
                const double second = generator.param(SignalValue);
                generator.setParam(CompensationLevel, 0);
                generator.setParam(RelativeGainInput, first - second);
                generator.setParam(LoopEnable, 1);
                state = 14;
            } else if (state == 14) {
                operating += blockSeconds;
            }
            return true;
        });
        EXPECT_TRUE(out.start());
        EXPECT_TRUE(in.start());
    }

    double runFor(double seconds) {
        const double until = operating + seconds;
        EXPECT_TRUE(runUntil([&] { return operating >= until; }, 120000));
        return generator.param(CompensationOutput);
    }
};

} // namespace

TEST(SimulatedPlate, TheMeasuringLoopFollowsThePotentialInSignAndProportion) {
    auto settings = qdx::test::freshSettings();
    TSpmGenerator generator(*settings);
    SimulatedSoundCard card(plateAt(161.0));
    card.setSpeed(0);
    card.setPotential(4000);
    MeasuringRun run(card, generator, 159.3);
    const double high = run.runFor(10);
    EXPECT_GT(generator.param(RelativeGain), 0.0);
    EXPECT_NEAR(generator.param(PlateAmplitude), 2000, 100);
    card.setPotential(-2000);
    const double low = run.runFor(10);
    EXPECT_NEAR(high, 4000, 40);
    EXPECT_NEAR(low / high, -0.5, 0.01);
}

TEST(SimulatedPlate, TheWorkerThreadRunsTheSameLoopBehindTheProxy) {
    auto settings = qdx::test::freshSettings();
    TSpmGeneratorProxy proxy(*settings);
    // The card keeps step with this thread, not with the worker: a worker that gets no time
    // while the gain check runs would drop every block of its level step. Each hand-over
    // waits for the worker instead, so the worker processes every block.
    proxy.setHandOverWait(std::chrono::seconds(10));
    // A plate of its own, far from the filters' first tuning: they must follow the drive.
    SimulatedSoundCard card(plateAt(142.0));
    card.setSpeed(0);
    card.setPotential(-3000);
    MeasuringRun run(card, proxy, 140.3);
    EXPECT_NEAR(run.runFor(8), -3000, 100);
    EXPECT_GT(proxy.BlocksProcessed(), 100);
    EXPECT_GT(proxy.param(RelativeGain), 0.0);
    // Driven 1.7 Hz below its resonance like the 161 Hz plate, it takes about the same drive.
    EXPECT_NEAR(proxy.param(DriveAmplitudeValue), 16000, 3000);
}
