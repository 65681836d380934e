/*
 * Turns a device record into the diagnostics window's texts: the grid row, the EEPROM item names
 * and texts, and the "Additional Info" lines. Integers go through a bounded snprintf helper and
 * doubles through formatG or formatFixed. infoLines combines all of these and appends the in-flash
 * note to the version item only.
 */
#include "diagnostics/core/DiagTexts.h"

#include "devlink/EeItem.h"
#include "diagnostics/core/NumberText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qdx::diag {

namespace {
constexpr int kItemSlots = 32;
constexpr int kMostFlashDecimals = 12;
constexpr double kFlashTolerance = 0.00001;

constexpr const char* kItemNames[] = {
    "EE_SI_MOVE", "EE_POS_SI", "EE_PDLIMIT", "EE_NDLIMIT",  "EE_POLIMIT", "EE_NOLIMIT",
    "EE_ID",      "EE_CPU",    "EE_VERS",    "EE_VERS_EXT", "EE_MINID",   "EE_MAXID",
};

template <typename... Args> std::string format(const char* pattern, Args... args) {
    char text[128];
    // Output longer than 127 characters is cut, so the buffer is never overrun.
    std::snprintf(text, sizeof text, pattern, args...);
    return text;
}

std::string labelled(const char* label, double value) {
    return label + formatG(value);
}
} // namespace

std::string gridNumber(std::int32_t value) {
    // Only the low byte is shown: 0x1A0 gives "160 (A0H)".
    const int byte = value & 0xFF;
    return format("%3d (%2XH)", byte, static_cast<unsigned>(byte));
}

GridRow gridRow(const std::string& name, const devlink::DeviceRecord& head) {
    return {name,
            gridNumber(head.address),
            gridNumber(head.status),
            formatG(head.version),
            formatG(head.dataToSi0),
            formatG(head.siToDrive0)};
}

std::string eeItemName(int item) {
    if (item >= 0 && item < static_cast<int>(std::size(kItemNames)))
        return kItemNames[item];
    return "OPT";
}

std::string eeItemText(const devlink::DeviceRecord& record, int item) {
    if (item < 0 || item >= kItemSlots)
        return {};
    const char* text = record.eeItems[item];
    // strnlen stops at the slot's size, so a slot filled to its end without a NUL is read in full
    // and no further.
    return std::string(text, strnlen(text, sizeof record.eeItems[item]));
}

int flashPrecision(double version) {
    double scaled = version;
    for (int decimals = 1; decimals <= kMostFlashDecimals; ++decimals) {
        scaled *= 10;
        // Adding 0.5 before floor rounds half up. For 1.25, ten times gives 12.5, which is 0.5 off
        // 13; a hundred times gives 125, so 2 decimals.
        if (std::abs(scaled - std::floor(scaled + 0.5)) <= kFlashTolerance)
            return decimals;
    }
    return kMostFlashDecimals;
}

std::string inFlashSuffix(double version, const std::string& item8) {
    if (!std::isfinite(version))
        return {};
    const std::optional<double> inFlash = scanDouble(item8);
    // A text with no number, or one equal to the version, adds nothing; "1.25" with a version of
    // 1.3 gives " [In flash: 1.3]".
    if (!inFlash || *inFlash == version)
        return {};
    return " [In flash: " + formatFixed(version, flashPrecision(version)) + "]";
}

std::vector<std::string> infoLines(const devlink::DeviceRecord& record) {
    const int id = record.address & 0xFF;
    std::vector<std::string> lines{
        format("Id: %d (dec) %x (hex)", id, static_cast<unsigned>(id)),
        format("Position in chain: %d", record.position),
        format("Negative Drive limit: %d", record.negativeDriveLimit),
        format("Positive Drive limit: %d", record.positiveDriveLimit),
        format("Negative output limit: %d", record.negativeOutputLimit),
        format("Positive output limit: %d", record.positiveOutputLimit),
        labelled("Data to SI conversion  0: ", record.dataToSi0),
        labelled("Data to SI conversion  1: ", record.dataToSi1),
        labelled("SI to drive conversion  0: ", record.siToDrive0),
        labelled("SI to drive conversion  1: ", record.siToDrive1),
        format("EEPROM supports %d items", record.eeItemCount),
    };
    if (record.eeItemCount <= 0)
        return lines;
    lines.push_back("EEPROM Contents:");
    // The loop runs to last inclusive: a count of 12 lists items 0 to 12, and a count of 40 stops
    // at item 31.
    const int last = std::min(record.eeItemCount, kItemSlots - 1);
    for (int item = 0; item <= last; ++item) {
        std::string line = eeItemName(item) + " " + eeItemText(record, item);
        if (item == devlink::EE_VERS)
            line += inFlashSuffix(record.version, eeItemText(record, item));
        lines.push_back(line);
    }
    return lines;
}

} // namespace qdx::diag
