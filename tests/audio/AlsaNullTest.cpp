/*
 * Runs AudioOut and AudioIn on a real AlsaBackend. The tests cover a live run on ALSA's null
 * device in both directions, a start failure on a device that does not exist, and how
 * AlsaBackend::deviceName turns a DeviceRequest into an ALSA device string.
 */
#include "platform/audio/AlsaBackend.h"
#include "platform/audio/AudioStream.h"
#include "tests/audio/AudioWait.h"

#include <gtest/gtest.h>

using namespace qdx::audio;
using qdx::test::runUntil;

// ALSA's "null" device needs no sound card: it takes and gives silence.
TEST(AlsaBackend, TheNullDeviceRunsBothDirectionsAtFortyEightKilohertz) {
    AlsaBackend alsa;
    AudioOut out(&alsa);
    AudioIn in(&alsa);
    int outCalls = 0;
    int inCalls = 0;
    for (AudioStream* s : {static_cast<AudioStream*>(&out), static_cast<AudioStream*>(&in)}) {
        s->setDeviceName("null");
        // 2400 frames of kBytesPerFrame bytes each make the 9600 bytes that both handlers check.
        // At 48000 frames per second that is 50 ms of audio per buffer.
        s->setBufferSize(2400 * kBytesPerFrame);
        s->setBufferCount(4);
        s->setFrameRate(48000);
    }
    out.setFillBuffer([&](std::int16_t*, int bytes) {
        EXPECT_EQ(bytes, 9600);
        ++outCalls;
        return true;
    });
    in.setBufferFilled([&](const std::int16_t*, int bytes) {
        EXPECT_EQ(bytes, 9600);
        ++inCalls;
        return true;
    });
    ASSERT_TRUE(out.start()) << out.errorText().toStdString();
    ASSERT_TRUE(in.start()) << in.errorText().toStdString();
    EXPECT_EQ(out.frameRate(), 48000);
    EXPECT_EQ(in.frameRate(), 48000);
    // runUntil pumps this thread's event loop, where the handlers run, for up to its default 10 s.
    // It waits for several rounds of the four-buffer ring in each direction.
    EXPECT_TRUE(runUntil([&] { return outCalls >= 8 && inCalls >= 4; }));
    out.stop();
    in.stop();
    EXPECT_FALSE(out.isActive());
    EXPECT_FALSE(in.isActive());
}

TEST(AlsaBackend, AnUnknownDeviceFailsWithItsName) {
    AlsaBackend alsa;
    AudioIn in(&alsa);
    in.setDeviceName("no_such_device_qdx");
    EXPECT_FALSE(in.start());
    // The error text must name the device that failed, not only say that opening failed.
    EXPECT_TRUE(in.errorText().contains("no_such_device_qdx")) << in.errorText().toStdString();
}

TEST(AlsaBackend, WaveDeviceNumbersNameTheDefaultAndThePlugDevices) {
    DeviceRequest request;
    // An empty request names "default". Device number 2 names "plughw:1", one below the number. A
    // set deviceName wins over the number.
    EXPECT_EQ(AlsaBackend::deviceName(request), "default");
    request.deviceNumber = 2;
    EXPECT_EQ(AlsaBackend::deviceName(request), "plughw:1");
    request.deviceName = "null";
    EXPECT_EQ(AlsaBackend::deviceName(request), "null");
}
