#pragma once
// How generators see audio buffers: 16-bit signed stereo frames, left then right, read or
// written one channel at a time through a cursor.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace qdx::dsp {

inline constexpr int kFrameBytes = 4;

// A value as a sample: held to the 16-bit range, then truncated; NaN is silence.
inline std::int16_t toSample(double value) {
    if (std::isnan(value))
        return 0;
    return std::int16_t(std::clamp(value, double(std::numeric_limits<std::int16_t>::min()),
                                   double(std::numeric_limits<std::int16_t>::max())));
}

// Receives samples from a reader, one at a time or a whole block.
class TSoundReadAdapter {
public:
    virtual ~TSoundReadAdapter() = default;
    virtual void put(double) {}
    virtual void putBlock(const std::int16_t* /*frames*/, int /*count*/) {}
};

// Stores each sample into an array of doubles and advances.
class TSoundReadDoubleAdapter : public TSoundReadAdapter {
public:
    explicit TSoundReadDoubleAdapter(double* target) : next_(target) {}
    void put(double sample) override { *next_++ = sample; }

private:
    double* next_;
};

// Splits a whole block into a left and a right array of doubles.
class TSoundReadDoubleSplitAdapter : public TSoundReadAdapter {
public:
    TSoundReadDoubleSplitAdapter(double* left, double* right) : left_(left), right_(right) {}
    void putBlock(const std::int16_t* frames, int count) override;

private:
    double* left_;
    double* right_;
};

class TSoundReadIntf16Stereo {
public:
    TSoundReadIntf16Stereo(const std::int16_t* frames, int frameCount)
        : start_(frames), count_(frameCount) {}

    // One sample of a channel (0 left, 1 right); the cursor moves one frame.
    double read(int channel);
    // Up to n frames of one channel into the adapter, sample by sample; returns the count.
    int feed(TSoundReadAdapter& adapter, int channel, int n);
    void rewind() { cursor_ = 0; }
    int framesLeft() const { return count_ - cursor_; }
    // The block from the cursor (up to n frames) to the adapter at once; the cursor stays.
    int handBlock(TSoundReadAdapter& adapter, int n) const;
    int totalFrames() const { return count_; }
    // Up to n frames from the block start as raw bytes; returns the count.
    int copyRaw(void* target, int n) const;

private:
    const std::int16_t* start_;
    int count_;
    int cursor_ = 0;
};

class TSoundWriteIntf16Stereo {
public:
    TSoundWriteIntf16Stereo(std::int16_t* frames, int frameCount)
        : start_(frames), count_(frameCount) {}

    // False when the block is full.
    bool write(int channel, std::int16_t sample);
    // n values into one channel from the cursor; returns how many fitted.
    int writeChannel(int channel, const std::int16_t* values, int n);
    // Zeros into one channel from the cursor to the end of the block.
    void writeSilence(int channel);
    // n raw frames to the block start.
    int copyRaw(const void* source, int n);
    void rewind() { cursor_ = 0; }
    int framesLeft() const { return count_ - cursor_; }
    int totalFrames() const { return count_; }

private:
    std::int16_t* start_;
    int count_;
    int cursor_ = 0;
};

} // namespace qdx::dsp
