/*
 * Builds the texts sent into devices as calibration parameters and EEPROM items. Hexadecimal comes
 * from snprintf and decimal numbers from formatG, each behind a fixed "%f" or "%X" head or a
 * length-prefixed head.
 */
#include "diagnostics/core/CalibrationStrings.h"

#include "diagnostics/core/NumberText.h"

#include <cstdio>
#include <cstdlib>

namespace qdx::diag {

namespace {
constexpr int kLengthBase = 48; // '0': the length character of a text of n characters is '0' + n

std::string hexUpper(unsigned long long value) {
    char text[24];
    // A 64-bit value has at most sixteen hex digits, so 24 bytes always hold the text and its NUL.
    std::snprintf(text, sizeof text, "%llX", value);
    return text;
}
} // namespace

std::string lengthPrefixed(double value) {
    std::string text = "@%f" + formatG(value, 5);
    // The replaced '@' counts in the length: 2.5 gives "@%f2.5", which has 6 characters, so the
    // text starts with '6'.
    text.front() = static_cast<char>(kLengthBase + static_cast<int>(text.size()));
    return text;
}

std::string pgName(bool flag) {
    return flag ? "PG2" : "PG1";
}

std::string parameterName(std::int32_t parameter) {
    if (parameter < 0)
        return "-" + hexUpper(static_cast<unsigned long long>(-std::int64_t{parameter}));
    return hexUpper(static_cast<unsigned long long>(parameter));
}

std::string parameterValue(double value) {
    return value == 0 ? std::string() : lengthPrefixed(value);
}

std::string pgiValue(std::int32_t value) {
    // The cast keeps the 32-bit pattern, so -1 gives "FFFFFFFF" rather than a minus sign.
    return hexUpper(static_cast<std::uint32_t>(value));
}

std::string factorItem(double value) {
    return "%f" + formatG(value, 4);
}

std::string limitItem(std::int32_t value) {
    return "%X" + hexUpper(static_cast<std::uint32_t>(value));
}

} // namespace qdx::diag
