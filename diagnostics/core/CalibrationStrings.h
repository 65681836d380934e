#pragma once
// Pure: the texts the diagnostics program sends into devices, as calibration parameters (MODE
// with two strings) and as EEPROM items. Locale-free.

#include <cstdint>
#include <string>

namespace qdx::diag {

// "@%%f%.5g" with its first character replaced by the one of code 48 plus the text's length:
// 1.0 gives "4%f1", -0.5 "7%f-0.5", a text of 10 characters starts with ':'.
std::string lengthPrefixed(double value);

// The two strings of CalibrationPG with a flag: "PG2" when set, else "PG1"; the value
// length-prefixed.
std::string pgName(bool flag);
// The first string of CalibrationPG with a parameter number: upper-case hexadecimal, a negative
// number as "-" and the hexadecimal of its magnitude (taken in 64 bits: -2^31 gives
// "-80000000").
std::string parameterName(std::int32_t parameter);
// The second string with a parameter number: empty for the value 0, else length-prefixed.
std::string parameterValue(double value);
// The second string of CalibrationPGi: "%X" of the integer.
std::string pgiValue(std::int32_t value);

// EEPROM item texts: a factor ("%f" and "%.4g", items 0 and 1) and a drive limit ("%X" and the
// number in "%X", items 2 and 3).
std::string factorItem(double value);
std::string limitItem(std::int32_t value);

} // namespace qdx::diag
