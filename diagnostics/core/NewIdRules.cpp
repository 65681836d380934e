/*
 * Reads a device's allowed address range from EEPROM items 10 and 11. Also finds any other listed
 * device that already holds a proposed address, comparing low bytes only.
 */
#include "diagnostics/core/NewIdRules.h"

#include "devlink/EeItem.h"
#include "devlink/client/Device.h"
#include "diagnostics/core/DiagTexts.h"
#include "diagnostics/core/NumberText.h"
#include "diagnostics/core/TDiagDevModule.h"

namespace qdx::diag {

std::optional<IdRange> newIdRange(const devlink::DeviceRecord& record) {
    if (record.eeItemCount == 0)
        return std::nullopt;
    const auto lowest = readInteger(eeItemText(record, devlink::EE_MINID));
    const auto highest = readInteger(eeItemText(record, devlink::EE_MAXID));
    // Items "130" and "140" give {130, 140}; "0x82" or a reversed pair gives nothing.
    if (!lowest || !highest || *lowest < kLowestId || *lowest > *highest || *highest > kHighestId)
        return std::nullopt;
    return IdRange{*lowest, *highest};
}

std::optional<std::string> idConflict(const TDiagDevModule& module, int row, int id) {
    for (int index = 0; index < module.count(); ++index) {
        const devlink::Device* other = module.device(index);
        // The device's own row is skipped, so keeping its current address is no conflict; the
        // first other match is the one named.
        if (index != row && (other->Address() & 0xFF) == id)
            return "Id " + std::to_string(id) + " is used by " + other->Name();
    }
    return std::nullopt;
}

} // namespace qdx::diag
