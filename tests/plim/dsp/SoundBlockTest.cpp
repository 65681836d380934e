/*
 * Tests for the 16-bit stereo block reader and writer, their double adapters, and toSample's
 * conversion of values to samples.
 */
#include "plim/dsp/SoundBlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace qdx::dsp;

TEST(SoundBlock, ReadersAndWritersWalkOneChannelAtATime) {
    std::vector<std::int16_t> samples = {1, -1, 2, -2, 3, -3};
    TSoundReadIntf16Stereo r(samples.data(), 3);
    // read(1) takes the right channel of frame 0, which is -1, and moves on to the next frame.
    EXPECT_EQ(r.read(1), -1);
    EXPECT_EQ(r.framesLeft(), 2);
    double got[3] = {};
    TSoundReadDoubleAdapter adapter(got);
    // Channel 0 of the 2 frames left, 2 and 3: asking for 5 stops at the end of the block.
    EXPECT_EQ(r.feed(adapter, 0, 5), 2);
    EXPECT_EQ(got[0], 2);
    EXPECT_EQ(got[1], 3);
    r.rewind();
    double left[3], right[3];
    TSoundReadDoubleSplitAdapter split(left, right);
    // handBlock splits all 3 frames and leaves the position where it was.
    EXPECT_EQ(r.handBlock(split, 3), 3);
    EXPECT_EQ(right[2], -3);
    EXPECT_EQ(r.framesLeft(), 3);

    std::vector<std::int16_t> out(6, 0);
    TSoundWriteIntf16Stereo w(out.data(), 3);
    const std::int16_t values[] = {5, 6, 7, 8};
    // Only 3 frames fit, so 5, 6 and 7 go to the right channel and the block is full; a further
    // write fails.
    EXPECT_EQ(w.writeChannel(1, values, 4), 3);
    EXPECT_FALSE(w.write(0, 1));
    w.rewind();
    // After rewind, the left channel of frame 0 takes 9; the other left samples stay 0.
    EXPECT_TRUE(w.write(0, 9));
    EXPECT_EQ(out, (std::vector<std::int16_t>{9, 5, 0, 6, 0, 7}));
    // Nothing asked for, nothing written.
    w.rewind();
    EXPECT_EQ(w.writeChannel(0, values, 0), 0);
    EXPECT_EQ(w.framesLeft(), 3);
    EXPECT_EQ(w.copyRaw(values, 0), 0);
    EXPECT_EQ(out, (std::vector<std::int16_t>{9, 5, 0, 6, 0, 7}));
}

TEST(SoundBlock, ValuesBecomeSamplesHeldToSixteenBitsAndTruncated) {
    const struct {
        double value;
        std::int16_t sample;
    } cases[] = {{12.7, 12},       {-12.7, -12},     {40000, 32767},
                 {-40000, -32768}, {32767.9, 32767}, {std::nan(""), 0}};
    // Values truncate toward zero and clamp to -32768..32767, and NaN gives 0.
    for (const auto& c : cases)
        EXPECT_EQ(toSample(c.value), c.sample) << c.value;
}
