#pragma once
// The bytes of a frame: one part per device, {address, command code, arguments each followed
// by ",", 0x18}, with no header, length or checksum. Pure: a device's pending command and its
// record in, bytes out.

#include "devlink/DeviceRecord.h"
#include "devserver/bus/PendingCommand.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qdx::bus {

inline constexpr std::uint8_t kPartEnd = 0x18;

// The longest part: address, code, two texts of 19 characters with their commas, 0x18.
inline constexpr std::size_t kMaxPartBytes = 2 + 2 * (PendingCommand::kTextKept + 1) + 1;

// The initial search asks every address from 0x80 to 0xF3 for its ID.
inline constexpr int kSearchFirstAddress = 0x80;
inline constexpr int kSearchAddresses = 116;

// A device's part in wire terms: what Encode decided from the pending command and the record.
struct WirePart {
    enum class Args : std::uint8_t { None, Values, Texts };

    std::uint8_t address = 0;
    std::uint8_t code = 0;
    Args args = Args::None;
    std::int32_t values[2] = {0, 0};
    bool posPrefix = false; // "Pos:" stands before the second value
    char texts[2][PendingCommand::kTextKept + 1] = {};
};

// Truncation toward zero of a value sent to a device: NaN gives 0, and values beyond int32
// saturate first (a cast would be undefined there).
std::int32_t truncateToInt32(double value);

// Signed upper-case hexadecimal without prefix or leading zeros: 1A2B, -64, 0.
std::size_t writeHexValue(std::int32_t value, char* out);

// What the device's record makes of its command: SI values scaled to drive units, MOVE kept
// within the drive limits (not for the manual-control box), "Pos:" unless the model is a
// "Multidispenser", and a display's MOVE of 0 shown as "-".
WirePart resolvePart(const PendingCommand& command, const devlink::DeviceRecord& record);

// Writes the part into out (at least kMaxPartBytes); returns its length including 0x18.
std::size_t encodePart(const WirePart& part, std::span<std::uint8_t> out);

// The frame of the initial search: {0x80 + i, '0', 0x18} for i = 0 to 115.
std::vector<std::uint8_t> searchFrame();

// The model text of a dispenser whose MOVE carries no "Pos:" and whose second scale is four
// times the one it reports.
inline constexpr const char* kMultidispenserModel = "Multidispenser";
bool isMultidispenser(const devlink::DeviceRecord& record);

} // namespace qdx::bus
