#pragma once
// Unit factors of the LB programs: the devices report SI values (balance in N, positions in m,
// speeds in m/s); windows, machines and tables show mm, mm/min, mN/m, mm², cm² and Å² or nm²
// per molecule.

namespace qdx::lbdata {

constexpr double kMmPerM = 1000;
constexpr double kMmPerMinPerMPerS = 60000;
// Surface pressure (mN/m) = -factor x balance (N) / wetted length (mm).
constexpr double kMilliNewtonPerMetrePerNewtonPerMm = 1e6;
constexpr double kCm2PerMm2 = 0.01;
constexpr double kA2PerCm2 = 1e16;
constexpr double kNm2PerA2 = 0.01;
constexpr double kSecondsPerMinute = 60;

} // namespace qdx::lbdata
