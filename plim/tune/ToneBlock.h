#pragma once
// The tuning tool's output: blocks of 2048 stereo frames, silent or eight periods of a sine of
// amplitude 32766 on both channels (187.5 Hz at 48000 frames/s), each played four times per
// sound-card buffer of 32768 bytes. Pure.

#include <cstdint>
#include <vector>

namespace qdx::tune {

inline constexpr int kBlockFrames = 2048;
inline constexpr int kBlockBytes = kBlockFrames * 4;
inline constexpr int kBufferBytes = 4 * kBlockBytes;

// Frame j of each period of 256 holds trunc(32766 sin(2 pi j / 256)) on both channels.
std::vector<std::int16_t> toneBlock();
std::vector<std::int16_t> silentBlock();

// Fills one output buffer with four copies of the block; a buffer of another size raises
// "Buffer".
void fillBuffer(const std::vector<std::int16_t>& block, std::int16_t* samples, int bytes);

} // namespace qdx::tune
