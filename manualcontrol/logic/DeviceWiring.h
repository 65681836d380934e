#pragma once
// Which device value each of the chain's displays shows, and which devices the manual-control
// box moves, as the program wires them once at the start. Two layouts, chosen by whether the
// chain has the alternate head; each is a table walked in order with a display cursor.

#include <array>
#include <cstdint>
#include <set>
#include <vector>

namespace qdx::manlogic {

enum class WiredDevice {
    Balance0,
    Balance1,
    Barrier0,
    Barrier1,
    Dipper0,
    Dipper1,
    TempCtlA0,
    TempCtlB0,
    Spm0,
    Ph0,
    Stirrer0,
    Elevator0,
};

inline constexpr int kDisplays = 16;

struct WiringInput {
    std::set<WiredDevice> present;
    std::array<bool, kDisplays> displays{}; // "Display0" to "Display15" present
    bool altern = false;                    // the chain has "Altern0"
    double perimeter0_mm = 0.0;             // LBDev's Bal0Perimeter
    double perimeter1_mm = 0.0;             // ... and Bal1Perimeter
    double boxVersion = 0.0;                // of "Man0"
};

struct DisplayInstall {
    int display; // index of "Display<n>"
    WiredDevice source;
    int precision;
    double gain;
    std::int8_t unit;
};

struct ChannelLink {
    WiredDevice device;
    int channel;
    double fast;
    double slow;
};

// The display installations in the order they are sent. A row whose device is absent, or
// whose display at the cursor is absent, is skipped and leaves the cursor; otherwise the
// cursor becomes the row's value (not cursor + 1, so a row may reuse the display of the one
// before).
std::vector<DisplayInstall> displayPlan(const WiringInput& input);

// The box's channel links in the order they are sent (the caller sends them only when the
// chain has the box).
std::vector<ChannelLink> boxPlan(const WiringInput& input);

} // namespace qdx::manlogic
