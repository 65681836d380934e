/*
 * Moves 16-bit stereo frames between interleaved blocks and adapters or channel arrays. Each
 * reader and writer advances its own frame cursor, and a sample sits at index 2 × frame + channel.
 */
#include "plim/dsp/SoundBlock.h"

#include <algorithm>
#include <cstring>

namespace qdx::dsp {

void TSoundReadDoubleSplitAdapter::putBlock(const std::int16_t* frames, int count) {
    for (int i = 0; i < count; ++i) {
        // Both arrays must hold count values. The adapter keeps no position, so each putBlock
        // writes from index 0.
        left_[i] = frames[2 * i];
        right_[i] = frames[2 * i + 1];
    }
}

double TSoundReadIntf16Stereo::read(int channel) {
    // Past the end it reads 0 and the cursor stays.
    if (cursor_ >= count_)
        return 0.0;
    return start_[2 * cursor_++ + channel];
}

int TSoundReadIntf16Stereo::feed(TSoundReadAdapter& adapter, int channel, int n) {
    // Clamped to the frames left, so a negative n feeds none.
    const int count = std::clamp(n, 0, framesLeft());
    for (int i = 0; i < count; ++i)
        adapter.put(read(channel));
    return count;
}

int TSoundReadIntf16Stereo::handBlock(TSoundReadAdapter& adapter, int n) const {
    const int count = std::clamp(n, 0, framesLeft());
    // The cursor does not move, so a second call hands the same frames again.
    adapter.putBlock(start_ + 2 * cursor_, count);
    return count;
}

int TSoundReadIntf16Stereo::copyRaw(void* target, int n) const {
    // Ignores the cursor and is clamped to the whole block, not to the frames left.
    const int count = std::clamp(n, 0, count_);
    std::memcpy(target, start_, std::size_t(count) * kFrameBytes);
    return count;
}

bool TSoundWriteIntf16Stereo::write(int channel, std::int16_t sample) {
    // A full block refuses the sample without moving the cursor.
    if (cursor_ >= count_)
        return false;
    start_[2 * cursor_++ + channel] = sample;
    return true;
}

int TSoundWriteIntf16Stereo::writeChannel(int channel, const std::int16_t* values, int n) {
    const int count = std::clamp(n, 0, framesLeft());
    for (int i = 0; i < count; ++i)
        start_[2 * (cursor_ + i) + channel] = values[i];
    cursor_ += count;
    return count;
}

void TSoundWriteIntf16Stereo::writeSilence(int channel) {
    // Leaves the cursor at the end, so later writes to either channel fail.
    for (; cursor_ < count_; ++cursor_)
        start_[2 * cursor_ + channel] = 0;
}

int TSoundWriteIntf16Stereo::copyRaw(const void* source, int n) {
    // Like the reader's copyRaw, starts at the block start and leaves the cursor where it was.
    const int count = std::clamp(n, 0, count_);
    std::memcpy(start_, source, std::size_t(count) * kFrameBytes);
    return count;
}

} // namespace qdx::dsp
