#pragma once
// Pure: the calculations of the calibrations, from raw readings (device counts) and the known
// values the operator enters. Differences of readings are taken in 64 bits: two int32 readings
// may lie further apart than an int32 holds.

#include <cstdint>
#include <optional>
#include <string>

namespace qdx::diag {

// Newtons per count from an added weight in mg: w x 1e-6 x 9.81 / (r2 - r1). Readings must
// differ.
double balanceFactor(double weight_mg, std::int32_t r1, std::int32_t r2);

struct PhParameters {
    std::int32_t offset; // the raw reading at pH 0, truncated toward zero
    double value;        // pH per count: 1 / slope
};
// Slope (r2 - r1) / (pH2 - pH1) and the raw reading at pH 0; nothing when the pH values are
// equal or the offset lies beyond int32 (the device takes an int32 parameter number).
std::optional<PhParameters> phParameters(double ph1, double ph2, std::int32_t r1, std::int32_t r2);

// Volts per count: (V2 - V1) / (r2 - r1).
double potentialFactor(double v1, double v2, std::int32_t r1, std::int32_t r2);

// Litres per count: volume_ml x 0.001 / |raw end - raw start|.
double dispenserFactor(double volume_ml, std::int32_t rawStart, std::int32_t rawEnd);
// The pump speed a dispenser calibration runs at: positive drive limit x perMinute / the
// SI-to-drive factor, or 10.0 when that factor is 0.
double dispenserSpeed(std::int32_t positiveDriveLimit, double siToDrive, double perMinute);
// The second calibration parameter of a dispenser older than version 5 ("PG1"): its drive
// constant (8.38912 for version 0, else 1.0496) over the factor.
double dispenserDriveParameter(double version, double factor);

// The alternate head's stops as one parameter: front << 16 | rear << 8 | mid, after the front
// and the rear were swapped when the rear is the smaller one.
std::int32_t altHeadValue(std::int32_t front, std::int32_t mid, std::int32_t rear);
// The head takes stops from 1 to 254: each occupies one byte of the parameter.
inline constexpr int kLowestHeadStop = 1;
inline constexpr int kHighestHeadStop = 254;
// Bounds a stop as the Set buttons do: 0 or less becomes 1, more than 254 becomes 254.
std::int32_t boundedHeadStop(std::int32_t position);

// The EEPROM texts a drive calibration writes: item 0 scale / D2SI, item 1 D2SI, items 2 and 3
// the maximum speed.
struct DriveItems {
    std::string siToDrive; // item 0
    std::string dataToSi;  // item 1
    std::string limit;     // items 2 and 3
};
DriveItems driveItems(double d2si, std::int32_t maxSpeed, double scale);

} // namespace qdx::diag
