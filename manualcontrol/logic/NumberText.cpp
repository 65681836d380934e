/*
 * Reads and writes numbers through <charconv>, so the locale never changes the decimal point.
 * scanDouble imitates "%lf" on top of from_chars. ParseNumber adapts it to Qt edits, turning
 * commas into dots and rejecting values that are not finite. The format functions write fixed or
 * general notation into a stack buffer.
 */
#include "manualcontrol/logic/NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace qdx::manlogic {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string formatWith(double value, std::chars_format format, int digits) {
    char text[400];
    const auto result = std::to_chars(text, text + sizeof text, value, format, digits);
    return std::string(text, result.ptr);
}

} // namespace

std::optional<double> scanDouble(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    // from_chars takes a minus but no plus; a plus may only stand before the digits.
    bool negative = false;
    // Only one sign is taken here; from_chars handles what follows.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // A second sign ("+-1", "--1") or a bare sign means no number.
    if (i >= text.size() || text[i] == '+' || text[i] == '-')
        return std::nullopt;
    double value = 0.0;
    // from_chars stops at the first character it cannot use, so "12abc" reads 12.
    const auto result = std::from_chars(text.data() + i, text.data() + text.size(), value);
    if (result.ec == std::errc::invalid_argument)
        return std::nullopt;
    // Example: "1e400" becomes infinity and "1e-400" becomes 0.
    if (result.ec == std::errc::result_out_of_range) {
        // Too large gives infinity, too small 0, as the C library reads them.
        const std::string_view number(text.data() + i, std::size_t(result.ptr - text.data()) - i);
        const std::size_t exponent = number.find_first_of("eE");
        // Only a minus right after 'e' or 'E' marks underflow.
        const bool tiny = exponent != std::string_view::npos && exponent + 1 < number.size() &&
                          number[exponent + 1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    // The sign is applied last, so "-1e400" gives negative infinity.
    return negative ? -value : value;
}

double ParseNumber(const QString& text) {
    constexpr double kNoNumber = std::numeric_limits<double>::quiet_NaN();
    if (text.isEmpty())
        return kNoNumber;
    QString dotted = text;
    // Every comma is replaced: "1,5" reads 1.5, and "1,5,3" becomes "1.5.3", which also reads 1.5.
    dotted.replace(QLatin1Char(','), QLatin1Char('.'));
    // "inf", "nan" and an overflow scan as numbers, but no device or limit can take them.
    const std::optional<double> value = scanDouble(dotted.toStdString());
    return value && std::isfinite(*value) ? *value : kNoNumber;
}

std::string formatFixed(double value, int digits) {
    return formatWith(value, std::chars_format::fixed, digits);
}

std::string formatGeneral(double value, int digits) {
    return formatWith(value, std::chars_format::general, digits);
}

QString readoutText(double value, int digits) {
    if (!std::isfinite(value))
        return {};
    return QString::fromStdString(formatFixed(value, digits));
}

} // namespace qdx::manlogic
