/*
 * Maps head buttons to moves and indicators. Each tick, three masks split the head's previous
 * value into group states, and a pressed group is blanked for kHoldOffTicks plus one ticks.
 */
#include "manualcontrol/logic/HeadIndicators.h"

#include <cmath>

namespace qdx::manlogic {

const std::array<HeadButton, 7> kHeadButtons = {{
    {"BAltT1", "1", HeadGroup::Turning, 1},
    {"BAltC", "3", HeadGroup::Turning, 3},
    {"BAltT2", "2", HeadGroup::Turning, 2},
    {"SBUOpen", "4", HeadGroup::UpperClip, 4},
    {"SBUClose", "8", HeadGroup::UpperClip, 8},
    {"SBLOpen", "10", HeadGroup::LowerClip, 16},
    {"SBLClose", "20", HeadGroup::LowerClip, 32},
}};

// Example: Turning with state 3 gives "BAltC"; a state of 0 matches no button and gives null.
const char* headButtonFor(HeadGroup group, int shownState) {
    for (const HeadButton& button : kHeadButtons)
        if (button.group == group && button.shownState == shownState)
            return button.name;
    return nullptr;
}

void HeadIndicators::pressed(HeadGroup group) {
    const auto g = static_cast<std::size_t>(group);
    shown_[g] = 0;
    // tick counts holdOff_ down from 5 to 0, blanking the group for six ticks; at -1 the group
    // shows its state again.
    holdOff_[g] = kHoldOffTicks;
}

std::array<int, 3> HeadIndicators::tick(double headValue) {
    for (std::size_t g = 0; g < kMasks.size(); ++g) {
        if (holdOff_[g] < 0) {
            // The state shown comes from kept_, the previous tick's value. Example: 0x24 shows
            // Turning 0, UpperClip 4 and LowerClip 32.
            shown_[g] = kept_ & kMasks[g];
        } else {
            shown_[g] = 0;
            --holdOff_[g];
        }
    }
    // Truncated as an int; a value no int can hold (the record unread) keeps nothing.
    kept_ = std::fabs(headValue) < 2147483648.0 ? static_cast<int>(headValue) : 0;
    return shown_;
}

} // namespace qdx::manlogic
