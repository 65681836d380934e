#pragma once
// What the engine installs its barrier and dipper regulators with, and the bus command that
// zeroes a drive's position.

namespace qdx::lbengine {

// The regulator takes set points in thousandths of the device's SI values and its limits in
// mm/min (1.667e-05 scales them to m/s).
inline constexpr double kSetPointFactor = 0.001;
inline constexpr double kLimitScale = 1.667e-05;
// Filter coefficients b0 to b3 of a run and of a manual move.
inline constexpr double kRunCoefficients[4] = {1.0, -0.5, 0.2, 0.6};
inline constexpr double kManualCoefficients[4] = {0.6, -0.5, 0.2, 0.6};
// ZERO: the drive's position becomes 0.
inline constexpr char kZero = '4';

} // namespace qdx::lbengine
