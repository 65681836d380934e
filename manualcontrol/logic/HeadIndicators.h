#pragma once
// The alternate head's buttons and indicators. The head reports its state in value 1: bits 0-1
// the turning position, bits 2-3 the upper clip, bits 4-5 the lower clip. A button press sends
// the head its move and blanks the indicators of the button's group for a while, so the old
// state does not flash back before the head has started to move.

#include <array>

namespace qdx::manlogic {

enum class HeadGroup { Turning = 0, UpperClip = 1, LowerClip = 2 };

struct HeadButton {
    const char* name;     // the control
    const char* moveText; // MOVE's first text
    HeadGroup group;
    int shownState; // the group's state that puts the button down
};
extern const std::array<HeadButton, 7> kHeadButtons;

// The control a group's shown state puts down; null for any other state.
const char* headButtonFor(HeadGroup group, int shownState);

class HeadIndicators {
public:
    // After a press the group shows nothing for this many ticks and one more.
    static constexpr int kHoldOffTicks = 5;

    void pressed(HeadGroup group);
    // One data tick with the head's value 1: the shown state of each group (indexed by
    // HeadGroup), worked out from the value of the previous tick; this one is kept.
    std::array<int, 3> tick(double headValue);

private:
    static constexpr std::array<int, 3> kMasks = {0x03, 0x0C, 0x30};

    int kept_ = 0;
    std::array<int, 3> shown_{};
    std::array<int, 3> holdOff_{};
};

} // namespace qdx::manlogic
