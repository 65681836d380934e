#pragma once
// Pure: the texts the diagnostics window shows of a device: its grid row, the names of its
// EEPROM items and the lines of "Additional Info". Locale-free.

#include "devlink/DeviceRecord.h"

#include <array>
#include <string>
#include <vector>

namespace qdx::diag {

// "%3d (%2XH)" of the number AND 0xFF: 144 gives "144 (90H)", 0 "  0 ( 0H)".
std::string gridNumber(std::int32_t value);

// The six columns of a device's grid row: name, address, status, version, D2SI 0, SI2D 0.
inline constexpr int kGridColumns = 6;
using GridRow = std::array<std::string, kGridColumns>;
GridRow gridRow(const std::string& name, const devlink::DeviceRecord& head);

// 0 to 11 by their names ("EE_SI_MOVE" ... "EE_MAXID"), every other number "OPT".
std::string eeItemName(int item);
// The text of EEPROM item i (0-31) up to its NUL, at most its 16 bytes.
std::string eeItemText(const devlink::DeviceRecord& record, int item);

// The decimals a version is shown with "in flash": the smallest i from 1 to 12 for which
// version x 10^i lies within 0.00001 of the nearest integer (rounded half up), else 12.
int flashPrecision(double version);
// " [In flash: %.*f]" with the version, when the version is finite, the item's text reads as
// one number with "%lf" and that number differs from the version; else empty.
std::string inFlashSuffix(double version, const std::string& item8);

// The lines of "Additional Info": identity, chain position, limits, conversion factors, the
// item count and, when the device has items, "EEPROM Contents:" and items 0 to the count
// (never beyond item 31).
std::vector<std::string> infoLines(const devlink::DeviceRecord& record);

} // namespace qdx::diag
