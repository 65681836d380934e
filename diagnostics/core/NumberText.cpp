/*
 * Formats and parses numbers with std::to_chars and std::from_chars, which ignore the locale.
 * Around them it adds sscanf's blank skipping, sign handling and overflow results, and a strict
 * whole-integer read.
 */
#include "diagnostics/core/NumberText.h"

#include <array>
#include <charconv>
#include <cmath>

namespace qdx::diag {

namespace {
bool isBlank(char c) {
    // This is the same set of characters as isspace in the "C" locale.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}
} // namespace

std::string formatG(double value, int precision) {
    std::array<char, 64> buffer;
    // The general format with a precision gives the same text as "%.*g".
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::general, precision);
    return std::string(buffer.data(), result.ptr);
}

std::string formatFixed(double value, int decimals) {
    // The widest fixed form of a double: 309 digits before the point and the decimals.
    std::array<char, 400> buffer;
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, decimals);
    return std::string(buffer.data(), result.ptr);
}

std::optional<double> scanDouble(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    // from_chars takes a '-' but no '+'.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // "+-5" is refused here, since from_chars would otherwise read the '-'.
        if (!text.empty() && text.front() == '-')
            return std::nullopt;
    }
    double value = 0;
    const auto result =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (result.ec == std::errc::invalid_argument)
        return std::nullopt;
    // Out of range reads as the infinity or the zero that sscanf gives.
    if (result.ec == std::errc::result_out_of_range) {
        const std::string_view read = text.substr(0, result.ptr - text.data());
        const double sign = read.front() == '-' ? -1.0 : 1.0;
        const auto exponent = read.find_first_of("eE");
        // Only a '-' right after the exponent letter counts as underflow; "1e+999" and "1e999"
        // count as overflow.
        const bool tiny = exponent != std::string_view::npos && exponent + 1 < read.size() &&
                          read[exponent + 1] == '-';
        // "1e999" gives +infinity, and "-1e-999" gives -0.0 because the sign is applied to zero.
        return sign * (tiny ? 0.0 : HUGE_VAL);
    }
    return value;
}

std::optional<double> scanFinite(std::string_view text) {
    const std::optional<double> value = scanDouble(text);
    // Infinities and NaN that scanDouble reads are refused here.
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

std::optional<std::int32_t> readInteger(std::string_view text) {
    text = trimmed(text);
    // The '+' is dropped because from_chars accepts none.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    std::int32_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole trimmed text must be consumed: " 12 " reads 12, while "12x", "" and the
    // out-of-range "3000000000" read nothing.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace qdx::diag
