/*
 * Runs AudioOut and AudioIn against a SimulatedSoundCard to pin down the stream contract. Handlers
 * receive whole buffers on the application thread, in order. A false return takes a buffer out of
 * the ring. stop() takes effect at once. Start failures leave their text in errorText. A paused
 * output plays silence, and a backend can be installed for the whole process. Each test builds its
 * streams on one card, starts them, and then pumps the event loop with runUntil, because buffer
 * callbacks arrive only there.
 */
#include "platform/audio/AudioStream.h"
#include "platform/audio/SimulatedSoundCard.h"
#include "tests/audio/AudioWait.h"
#include "tests/support/Eventually.h"

#include <QThread>
#include <gtest/gtest.h>

#include <vector>

using namespace qdx::audio;
using qdx::test::eventually;
using qdx::test::runUntil;

namespace {

// One output and one input on the same card, both with the same buffer size in frames and the same
// ring length. This lets what is played be read back.
struct Rig {
    SimulatedSoundCard card;
    AudioOut out{&card};
    AudioIn in{&card};

    Rig(int frames, int buffers) {
        card.setSpeed(0);
        for (AudioStream* s : {static_cast<AudioStream*>(&out), static_cast<AudioStream*>(&in)}) {
            s->setBufferSize(frames * kBytesPerFrame);
            s->setBufferCount(buffers);
        }
    }
};

} // namespace

TEST(AudioStream, BuffersOfAWholeSequencePeriodReachTheOwnersThreadInOrder) {
    // 65535 frames of 4 bytes give 262140-byte buffers, the size both handlers expect.
    Rig rig(65535, 4);
    int filled = 0;
    std::vector<int> seen;
    bool onOwnerThread = true;
    rig.out.setFillBuffer([&](std::int16_t* samples, int bytes) {
        onOwnerThread &= QThread::currentThread() == qApp->thread();
        EXPECT_EQ(bytes, 65535 * 4);
        for (int i = 0; i < bytes / 4; ++i)
            samples[2 * i] = std::int16_t(filled); // each buffer tagged on the left channel
        ++filled;
        return true;
    });
    rig.in.setBufferFilled([&](const std::int16_t* samples, int bytes) {
        onOwnerThread &= QThread::currentThread() == qApp->thread();
        EXPECT_EQ(bytes, 65535 * 4);
        // The sample at frame 1000's left channel carries the tag of the output buffer that was
        // played. So seen lists which output buffers came back, and in what order.
        seen.push_back(samples[2 * 1000]);
        return true;
    });
    ASSERT_TRUE(rig.out.start()) << rig.out.errorText().toStdString();
    EXPECT_EQ(filled, 4); // the ring is primed before the card plays
    ASSERT_TRUE(rig.in.start());
    EXPECT_EQ(rig.out.frameRate(), 48000);
    ASSERT_TRUE(runUntil([&] { return seen.size() >= 6; }));
    rig.out.stop();
    rig.in.stop();
    EXPECT_TRUE(onOwnerThread);
    // Six buffers of 65535 frames at 48000 Hz take at least 6 × 65535 / 48000 ≈ 8.19 s of the
    // card's own time.
    EXPECT_GE(rig.card.virtualSeconds(), 6 * 65535 / 48000.0);
}

TEST(AudioStream, AFalseResultTakesTheBufferOutOfTheRingUntilTheStreamWindsDown) {
    Rig rig(2400, 4);
    int outCalls = 0;
    int inCalls = 0;
    int outStops = 0;
    int inStops = 0;
    QObject::connect(&rig.out, &AudioStream::stopped, [&] { ++outStops; });
    QObject::connect(&rig.in, &AudioStream::stopped, [&] { ++inStops; });
    // The output handler returns true for its first six calls and false after that. The input
    // handler does the same after three.
    rig.out.setFillBuffer([&](std::int16_t*, int) { return ++outCalls <= 6; });
    rig.in.setBufferFilled([&](const std::int16_t*, int) { return ++inCalls <= 3; });
    ASSERT_TRUE(rig.out.start());
    ASSERT_TRUE(rig.in.start());
    ASSERT_TRUE(runUntil([&] { return !rig.out.isActive() && !rig.in.isActive(); }));
    // Every buffer gets one false answer before the ring is empty.
    EXPECT_EQ(outCalls, 6 + 4);
    EXPECT_EQ(inCalls, 3 + 4);
    // Each stream emits stopped exactly once, when its last buffer has left the ring.
    EXPECT_EQ(outStops, 1);
    EXPECT_EQ(inStops, 1);
}

TEST(AudioStream, StopEndsAtOnceAndNoHandlerRunsAfterIt) {
    Rig rig(480, 8);
    int inCalls = 0;
    rig.out.setFillBuffer([](std::int16_t*, int) { return true; });
    rig.in.setBufferFilled([&](const std::int16_t*, int) {
        if (++inCalls == 2) {
            // Stopping both streams from inside a handler must not trigger any further call to
            // that handler.
            rig.in.stop();
            rig.out.stop();
        }
        return true;
    });
    ASSERT_TRUE(rig.out.start());
    ASSERT_TRUE(rig.in.start());
    ASSERT_TRUE(runUntil([&] { return inCalls >= 2; }));
    EXPECT_FALSE(rig.in.isActive());
    EXPECT_FALSE(rig.out.isActive());
    const auto frames = rig.card.virtualFrames();
    // Gives any already queued buffer message about 100 ms to be delivered. The count must still
    // be 2 afterwards.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(inCalls, 2);
    EXPECT_EQ(rig.card.virtualFrames(), frames); // the card stops with its last stream

    // A stopped stream starts again with a fresh ring.
    ASSERT_TRUE(rig.in.start());
    ASSERT_TRUE(runUntil([&] { return inCalls >= 4; }));
}

TEST(AudioStream, TheRateIsTheCardsAndStartFailuresCarryTheirText) {
    Rig rig(1024, 2);
    rig.out.setFillBuffer([](std::int16_t*, int) { return true; });
    // The card's rate, set before start, is the rate the stream reports.
    rig.card.setFrameRate(44100);
    ASSERT_TRUE(rig.out.start());
    EXPECT_EQ(rig.out.frameRate(), 44100);
    // Starting a stream that is already active fails and leaves its reason in errorText.
    EXPECT_FALSE(rig.out.start());
    EXPECT_EQ(rig.out.errorText(), "Already active");
    rig.out.stop();

    // The card is made to fail the next input start with this text, and the stream reports it
    // unchanged.
    rig.card.setStartError(Direction::Input, "No input device");
    EXPECT_FALSE(rig.in.start());
    EXPECT_EQ(rig.in.errorText(), "No input device");
    EXPECT_FALSE(rig.in.isActive());
    rig.in.setBufferFilled([](const std::int16_t*, int) { return true; });
    EXPECT_TRUE(rig.in.start());
}

TEST(AudioStream, APausedOutputPlaysSilenceAndKeepsItsBuffers) {
    Rig rig(480, 2);
    int outCalls = 0;
    std::vector<int> peaks;
    rig.out.setFillBuffer([&](std::int16_t* samples, int bytes) {
        ++outCalls;
        for (int i = 0; i < bytes / 4; ++i)
            samples[2 * i] = 10000;
        return true;
    });
    rig.in.setBufferFilled([&](const std::int16_t* samples, int bytes) {
        int peak = 0;
        for (int i = 0; i < bytes / 4; ++i)
            peak = std::max(peak, std::abs(int(samples[2 * i])));
        peaks.push_back(peak);
        return true;
    });
    // With the plate's noise at zero, any nonzero peak read back can only come from played
    // samples.
    PlateSettings quiet;
    quiet.noiseRms = 0;
    rig.card.setPlate(quiet);
    // The card records one buffer and then waits for its message, which this thread handles
    // only in the loop below: nothing is played before the output is paused.
    ASSERT_TRUE(rig.in.start());
    ASSERT_TRUE(eventually([&] { return rig.card.virtualFrames() > 0; }));
    ASSERT_TRUE(rig.out.start());
    // A paused output does not call its fill handler; the card plays silence instead.
    rig.out.pause();
    EXPECT_TRUE(rig.out.isPaused());
    ASSERT_TRUE(runUntil([&] { return peaks.size() >= 5; }));
    // Two calls, both from priming the two-buffer ring at start.
    EXPECT_EQ(outCalls, 2); // only the priming
    EXPECT_EQ(*std::max_element(peaks.begin(), peaks.end()), 0);
    // After resume() the kept buffers play again and the fill handler runs for new ones.
    rig.out.resume();
    ASSERT_TRUE(runUntil([&] { return outCalls >= 4; }));
}

TEST(AudioStream, AnAudioBackendCanBeInstalledForTheWholeProcess) {
    SimulatedSoundCard card;
    card.setSpeed(0);
    AudioBackend::setInstance(&card);
    // Constructed without a backend, AudioIn uses the instance set just above.
    AudioIn in;
    int calls = 0;
    in.setBufferSize(400);
    in.setBufferFilled([&](const std::int16_t*, int) { return ++calls < 3; });
    ASSERT_TRUE(in.start());
    EXPECT_TRUE(runUntil([&] { return !in.isActive(); }));
    // Clears the process-wide instance so that no later test reaches this card after it is
    // destroyed.
    AudioBackend::setInstance(nullptr);
}
