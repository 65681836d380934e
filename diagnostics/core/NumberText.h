#pragma once
// Numbers as the diagnostics program writes them into devices and windows and reads them from
// the operator's edits: printf's and sscanf's forms in the "C" locale, whatever the user's is.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qdx::diag {

// "%.*g": formatG(9.81e-7, 4) is "9.81e-07"; "%g" and "%lg" are precision 6.
std::string formatG(double value, int precision = 6);
// "%.*f".
std::string formatFixed(double value, int decimals);

// sscanf's "%lf": leading blanks skipped, then the longest number (an optional sign, digits
// with a decimal point and exponent, or "inf"/"nan"); what follows it is left. Nothing when
// no number was read.
std::optional<double> scanDouble(std::string_view text);
// The same, and only a finite number: what an operator's known value must be.
std::optional<double> scanFinite(std::string_view text);
// A whole decimal int32, as a conversion to an integer reads an edit: blanks around it and a
// sign allowed, nothing else; nothing for an empty text or one out of range.
std::optional<std::int32_t> readInteger(std::string_view text);

} // namespace qdx::diag
