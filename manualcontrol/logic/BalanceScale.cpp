/*
 * Works out the factor, caption and display unit that turn a balance's force into its readout. The
 * milligram choice wins over everything else; otherwise a nonzero perimeter gives surface pressure
 * and a zero perimeter gives force.
 */
#include "manualcontrol/logic/BalanceScale.h"

namespace qdx::manlogic {

namespace {
constexpr double kNewtonsToMilliNewtons = -1000.0;
constexpr double kMilligramsPerNewton = 101937.0;
} // namespace

BalanceScale balancePressureScale(double perimeter_mm) {
    // Example: a perimeter of 40 mm gives the factor -1000000 / 40 = -25000, shown as "[mN/m]".
    if (perimeter_mm != 0.0)
        return {-1000000.0 / perimeter_mm, QStringLiteral("[mN/m]"), 1};
    return {kNewtonsToMilliNewtons, QStringLiteral("[mN]"), 2};
}

BalanceScale balanceReadoutScale(bool milligrams, double perimeter_mm) {
    if (milligrams)
        return {kMilligramsPerNewton, QStringLiteral("[mg]"), 2};
    return balancePressureScale(perimeter_mm);
}

} // namespace qdx::manlogic
