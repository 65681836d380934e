/*
 * Writes calibration texts into a device's EEPROM items through the device module, then reloads
 * the device list through the host. Each writer first checks the record and skips a device without
 * items. An exception from that check or from a write is shown and ends the call before the
 * reload, so a reload follows only a complete set of writes. The drive writer's argument checks
 * instead throw to the caller.
 */
#include "diagnostics/core/CalibrationWriter.h"

#include "devlink/EeItem.h"
#include "diagnostics/core/CalibrationHost.h"
#include "diagnostics/core/CalibrationMath.h"
#include "diagnostics/core/CalibrationStrings.h"
#include "diagnostics/core/ModelRules.h"
#include "diagnostics/core/NumberText.h"
#include "diagnostics/core/TDiagDevModule.h"
#include "platform/prompt/Prompt.h"

#include <cmath>
#include <stdexcept>

namespace qdx::diag {

namespace {
void writingFailed(const std::exception& error) {
    Prompt::error(QStringLiteral("Writing id failed"), QString::fromLocal8Bit(error.what()));
}
} // namespace

CalibrationWriter::CalibrationWriter(TDiagDevModule& module, CalibrationHost& host)
    : module_(module), host_(host) {}

bool CalibrationWriter::hasItems(int row) const {
    devlink::DeviceRecord record{};
    module_.readRecord(row, record);
    return record.eeItemCount != 0;
}

void CalibrationWriter::reload() {
    reloadShowing(host_, QStringLiteral("Reloading device data"));
}

void CalibrationWriter::WriteCalStrings(int row, const std::string& text0, const std::string& text1,
                                        std::int32_t item13, const std::string& text2) {
    try {
        if (!hasItems(row))
            return;
        module_.NewString(row, devlink::EE_SI_MOVE, text0);
        module_.NewString(row, devlink::EE_POS_SI, text1);
        // Both drive limits take the same text, so the positive and negative limits stay equal.
        module_.NewString(row, devlink::EE_PDLIMIT, text2);
        module_.NewString(row, devlink::EE_NDLIMIT, text2);
        module_.NewInt(row, devlink::kEeReverse, item13);
    } catch (const std::exception& error) {
        writingFailed(error);
        return;
    }
    reload();
}

void CalibrationWriter::writeDriveCalibration(int row, double d2si, std::int32_t maxSpeed,
                                              std::int32_t reverse, double scale) {
    if (d2si == 0)
        return;
    // A tiny D2SI can overflow the quotient: 6.4 / 1e-320 is infinite, even though 1e-320 itself
    // is finite.
    if (!std::isfinite(d2si) || !std::isfinite(scale / d2si))
        throw std::runtime_error("Invalid D2SI: " + formatG(d2si));
    if (maxSpeed < 0)
        throw std::runtime_error("Invalid Max. Speed: " + std::to_string(maxSpeed));
    const DriveItems items = driveItems(d2si, maxSpeed, scale);
    WriteCalStrings(row, items.siToDrive, items.dataToSi, reverse, items.limit);
}

void CalibrationWriter::writeDispenserCalibration(int row, double d2si) {
    if (d2si == 0)
        return;
    try {
        if (!hasItems(row))
            return;
        // The dispenser factor always uses 6.4, whatever the address or model: a D2SI of 0.5
        // writes "%f12.8" and "%f0.5".
        module_.NewString(row, devlink::EE_SI_MOVE, factorItem(kDriveScale / d2si));
        module_.NewString(row, devlink::EE_POS_SI, factorItem(d2si));
    } catch (const std::exception& error) {
        writingFailed(error);
        return;
    }
    reload();
}

} // namespace qdx::diag
