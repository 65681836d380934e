#pragma once
// The bytes of a reply: one part per device, {address, status byte, fields separated by ","},
// and the chain's closing "@". Pure: a part's bytes and the command sent in, record fields out.

#include "devlink/DeviceRecord.h"
#include "devserver/bus/PendingCommand.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qdx::bus {

// A status byte with this bit set means that the part carries no fields.
inline constexpr std::uint8_t kStatusNoFields = 0x40;

struct ReplyPart {
    std::int32_t status = 0; // bits 0-6
    bool hasFields = false;
    std::string_view texts[2]; // views into the reply, not yet cut to the record's fields
    std::size_t used = 0;      // up to the next byte with bit 7 set, or the end
};

// 0 and the part at the start of bytes; 0x20000012 when it does not begin with the address or
// ends before its status byte.
std::int32_t splitReplyPart(std::span<const std::uint8_t> bytes, std::uint8_t address,
                            ReplyPart& part);

// Signed hexadecimal with an optional sign, up to the first other character; saturates at the
// int32 range.
std::int32_t parseHex(std::string_view text);
// A decimal number in the C locale's form after leading spaces and an optional sign, up to the
// first other character; nothing when the text does not begin with one.
std::optional<double> readDecimal(std::string_view text);
// The same, 0 when none.
double parseDecimal(std::string_view text);

// Takes into the record what a reply part carries: its status, its two texts, and by the
// command sent the raw values and values, a scale item, the version, an EEPROM item or the
// item count. Texts are cut to their fields.
void applyReply(devlink::DeviceRecord& record, const PendingCommand& sent, const ReplyPart& part);

} // namespace qdx::bus
