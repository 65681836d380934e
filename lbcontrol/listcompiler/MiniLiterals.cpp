// Numbers of the programme text, read without the locale: "1.5" is one and a half everywhere.

#include "lbcontrol/listcompiler/MiniCompilation.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace qdx::listcompiler {

namespace {

// For a text out of the double range: whether its magnitude is too large (else too small).
// The power of ten of the first significant digit plus the exponent tells which.
bool tooLarge(std::string_view text) {
    std::size_t exponentAt = text.find_first_of("eE");
    std::string_view mantissa = text.substr(0, exponentAt);
    std::size_t point = mantissa.find('.');
    std::size_t integerDigits = point == std::string_view::npos ? mantissa.size() : point;
    std::size_t first = mantissa.find_first_of("123456789");
    if (first == std::string_view::npos) {
        return false;
    }
    long long magnitude = first < integerDigits ? static_cast<long long>(integerDigits - first) - 1
                                                : -static_cast<long long>(first - integerDigits);
    long long exponent = 0;
    if (exponentAt != std::string_view::npos) {
        std::string_view digits = text.substr(exponentAt + 1);
        bool negative = !digits.empty() && digits.front() == '-';
        if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
            digits.remove_prefix(1);
        }
        for (char digit : digits) {
            exponent = std::min(exponent * 10 + (digit - '0'), 1'000'000'000LL);
        }
        exponent = negative ? -exponent : exponent;
    }
    return magnitude + exponent > 0;
}

} // namespace

double miniReadReal(std::string_view text) {
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) {
        return tooLarge(text) ? HUGE_VAL : 0.0;
    }
    return value;
}

std::int32_t miniReadInteger(std::string_view text) {
    long long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range ||
        value > std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(value);
}

} // namespace qdx::listcompiler
