#include "platform/chart/CurveStyle.h"

#include <array>

namespace qdx::chart {

namespace {

constexpr int kPaletteSize = 40;

// Ten strong hues first (the usual one to four curves get these), then lighter and darker
// turns of the colour wheel.
constexpr std::array<QRgb, 10> kFirstColours = {0x0000c8, 0xc80000, 0x008c00, 0xb400b4, 0x008c8c,
                                                0xe67800, 0x000000, 0x8c5014, 0x643cc8, 0x787800};

} // namespace

QColor curveColour(int index) {
    const int slot = index % kPaletteSize;
    if (slot < static_cast<int>(kFirstColours.size()))
        return QColor::fromRgb(kFirstColours[slot]);
    const int turn = slot - static_cast<int>(kFirstColours.size());
    const int hue = (turn * 360 / 15 + 7) % 360;
    const int value = turn < 15 ? 150 : 230;
    const int saturation = turn < 15 ? 255 : 190;
    return QColor::fromHsv(hue, saturation, value);
}

} // namespace qdx::chart
