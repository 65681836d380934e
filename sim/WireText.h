#pragma once
// Numbers as the instrument writes and reads them: ASCII, never the locale's. Integers on the
// bus are signed upper-case hexadecimal; EEPROM items carry "%f"/"%X" prefixed numbers.

#include <optional>
#include <string>
#include <string_view>

namespace qdx::sim {

// "-1A", "64", "0".
std::string hexSigned(long long value);
// Upper-case hexadecimal of a non-negative value without sign ("29AB").
std::string hexUnsigned(unsigned long long value);

// The leading signed hexadecimal number of text, as a firmware scanner reads it: an optional
// "+" or "-", then hex digits; 0 when there are none. Stops at the first other character.
long long scanHex(std::string_view text);
// The same, but nullopt when there are no digits.
std::optional<long long> parseHex(std::string_view text);

// A bus address written in hexadecimal ("A0", "a0" or "0xA0"), 0x80 to 0xF8.
std::optional<int> parseAddress(std::string_view text);

// A decimal number ("2.5", "-1e-05", "+3"); nullopt unless the whole text is one number.
std::optional<double> parseDecimal(std::string_view text);
// The same, but only a finite number: "inf" and "nan" are numbers to from_chars.
std::optional<double> parseFinite(std::string_view text);
// A whole decimal number from lowest to highest, checked before it becomes an int.
std::optional<int> parseWhole(std::string_view text, int lowest, int highest);
// The leading decimal number of text, skipping leading blanks; nullopt when there is none.
std::optional<double> scanDecimal(std::string_view text);

// printf's "%.*g" and "%.*f" without the locale.
std::string formatG(double value, int precision);
std::string formatFixed(double value, int decimals);

// A calibration value as the diagnostics program sends it: a length character, "%f" and the
// number ("4%f1"); also accepted without the length character or as a plain number.
std::optional<double> parseCalibrationValue(std::string_view text);

} // namespace qdx::sim
