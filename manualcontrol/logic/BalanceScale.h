#pragma once
// How a balance's force (value 0, newtons) becomes what the operator reads: surface pressure
// over the plate's perimeter, or force alone when no perimeter is known, or mass.

#include <QString>

#include <cstdint>

namespace qdx::manlogic {

struct BalanceScale {
    double factor;           // value 0 x factor is the readout
    QString caption;         // the readout's unit
    std::int8_t displayUnit; // the unit number a display is given for it
};

// Surface pressure: -1 000 000 / perimeter "[mN/m]" (display unit 1); with perimeter 0 the
// force, -1000 "[mN]" (unit 2). The window's readout and the chain's displays share it.
BalanceScale balancePressureScale(double perimeter_mm);
// The window's readout: with "mg" chosen 101937.0 "[mg]" whatever the perimeter.
BalanceScale balanceReadoutScale(bool milligrams, double perimeter_mm);

} // namespace qdx::manlogic
