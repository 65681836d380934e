#pragma once
// Which new bus addresses a device may take: the range its EEPROM allows (items 10 and 11),
// only within 128 to 250, and never an address another listed device holds (two devices on one
// address break every bus start, so neither could be reached again).

#include "devlink/DeviceRecord.h"

#include <optional>
#include <string>

namespace qdx::diag {

class TDiagDevModule;

struct IdRange {
    int lowest;
    int highest;
};

inline constexpr int kLowestId = 128;
inline constexpr int kHighestId = 250;

// Items 10 and 11 as decimal integers when the device has items and 128 <= min <= max <= 250.
std::optional<IdRange> newIdRange(const devlink::DeviceRecord& record);
// "Id %d is used by %s" when a listed device other than the one at row has the address.
std::optional<std::string> idConflict(const TDiagDevModule& module, int row, int id);

} // namespace qdx::diag
