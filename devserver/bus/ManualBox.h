#pragma once
// The keys of the manual-control box: four key bytes K0-K3 (K0 the first character of the
// box's reply text) and, for each of its seven channels, the key that drives the linked device
// in the negative and in the positive direction and the key that makes it fast.

#include <cstdint>

namespace qdx::bus {

inline constexpr int kManChannels = 7;

class ManKeys {
public:
    // The four key bytes packed big-endian into raw 0 of the box's record.
    explicit ManKeys(std::int32_t packed) : packed_(static_cast<std::uint32_t>(packed)) {}

    bool negative(int channel) const;
    bool positive(int channel) const;
    bool fast(int channel) const;

private:
    struct Key {
        std::uint8_t byte; // K0-K3
        std::uint8_t bit;
    };
    bool held(Key key) const;

    std::uint32_t packed_;
};

// The bits an elevator's MOVE carries in its second value for channels 2 to 6 (the elevator's
// own motors); channels 0 and 1 have none.
std::int32_t elevatorMask(int channel, bool positive);

// The first four characters of a text packed big-endian, missing ones as 0.
std::int32_t packKeys(const char* text);

} // namespace qdx::bus
