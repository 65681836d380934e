#pragma once
// What the oscilloscope draws of one block of 2048 frames: every 20th sample of each channel
// at x = i x 40 / 2048 (so the charts' 0..22 show about the first 1100 frames), and the peak
// and RMS of each channel over the whole block. Pure.

#include <QPointF>

#include <cstdint>
#include <vector>

namespace qdx::tune {

inline constexpr int kScopeFrames = 2048;

struct ScopeTrace {
    std::vector<QPointF> left;
    std::vector<QPointF> right;
    int peakLeft = 0;
    int peakRight = 0;
    int rmsLeft = 0; // truncated
    int rmsRight = 0;
};

ScopeTrace scopeTrace(const std::int16_t* left, const std::int16_t* right);

} // namespace qdx::tune
