/*
 * Converts between a device's EEPROM items and the drive dialog's edits. It strips the "%f" and
 * "%X" heads, shows the hexadecimal limit in decimal, and reads the operator's entries back into
 * numbers.
 */
#include "diagnostics/core/DriveEntry.h"

#include "devlink/EeItem.h"
#include "diagnostics/core/DiagTexts.h"
#include "diagnostics/core/NumberText.h"

#include <algorithm>
#include <charconv>

namespace qdx::diag {

namespace {
constexpr std::size_t kItemPrefix = 2; // "%f", "%X"

std::string withoutPrefix(const std::string& item) {
    // A text of two characters or fewer holds only a head and gives an empty edit.
    return item.size() > kItemPrefix ? item.substr(kItemPrefix) : std::string();
}

// "%X" of sscanf: leading blanks, then hexadecimal digits into 32 bits; 0 when there are none.
std::int32_t scanHex(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return 0;
    std::uint32_t value = 0;
    // Neither "0x" nor a sign is accepted. With no digits, or more than 32 bits, value stays 0;
    // "FFFFFFFF" casts to -1.
    std::from_chars(text.data() + first, text.data() + text.size(), value, 16);
    return static_cast<std::int32_t>(value);
}
} // namespace

DriveEntryTexts driveEntryTexts(const devlink::DeviceRecord& record) {
    // An item 2 of "%X7D0" becomes the edit text "2000".
    return {withoutPrefix(eeItemText(record, devlink::EE_POS_SI)),
            std::to_string(scanHex(withoutPrefix(eeItemText(record, devlink::EE_PDLIMIT)))),
            eeItemText(record, devlink::kEeReverse) == "1"};
}

DriveEntry readDriveEntry(const std::string& d2si, const std::string& maxSpeed, bool reverse) {
    DriveEntry entry;
    std::string pointed = d2si;
    // A comma used as decimal separator reads as a point: "0,25" gives 0.25.
    std::replace(pointed.begin(), pointed.end(), ',', '.');
    entry.d2si = scanDouble(pointed).value_or(0.0);
    const std::optional<std::int32_t> speed = readInteger(maxSpeed);
    // When the speed does not read, only d2si is filled, and reverse stays 0 and accepted false.
    if (!speed)
        return entry;
    entry.maxSpeed = *speed;
    entry.reverse = reverse ? 1 : 0;
    entry.accepted = true;
    return entry;
}

} // namespace qdx::diag
