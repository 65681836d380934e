#pragma once
// What the external dispenser's texts mean, both ways. Pure: numbers in, command texts out,
// reply texts in, numbers out; no line in sight.

#include "devserver/bus/PendingCommand.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qdx::bus {

// The calibration the pump takes with "r", in its compact form: "%.3e" without the decimal
// point; after the exponent letter a "-" stays and is followed by the exponent's last digit,
// a "+" goes and both digits follow (4.000e+01 is "400001", 1.234e-05 is "1234-5").
std::string compactForm(double value);

// The speed command "S" with six decimal digits; nothing for a speed outside 0 to 999999.
std::optional<std::string> speedCommand(std::int32_t speed);

// The calibration a MODE "PG2" carries: the number after "%f" (the diagnostics program writes
// the value's length first, '8%f1e-06'), else the text read from its first digit; nothing
// when that is no number, not finite or not above 0.
std::optional<double> pg2Calibration(std::string_view text);

// The volume the pump reports, in litres: a number with an optional unit letter, "m" for
// millilitres and "u" for microlitres ("12.5m" is 0.0125).
std::optional<double> pumpVolume_L(std::string_view reply);

// The first number in a reply ("150\r\n"), for the version and the rate.
std::optional<double> firstNumber(std::string_view reply);

// The speed a MOVE asks of the pump, in drive units within [-negativeLimit, positiveLimit]:
// the first integer, the first text read as a decimal number, or the first double x SI-to-drive
// + 0.5. NaN gives 0, and values beyond int32 saturate before the limits.
std::int32_t moveSpeed(const PendingCommand& move, double siToDrive, std::int32_t negativeLimit,
                       std::int32_t positiveLimit);

// A volume in whole calibration units: volume / calibration + 0.5, truncated and saturated.
std::int32_t calibrationUnits(double volume_L, double calibration);

} // namespace qdx::bus
