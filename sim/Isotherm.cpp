#include "sim/Isotherm.h"

#include <cmath>

namespace qdx::sim {

double Isotherm::pressure_mNpm(double a) const {
    const IsothermShape& s = shape_;
    if (!(a > 0))
        return s.collapse_mNpm + 4.0;
    if (a >= s.liftOff_A2) // gas: pressure falls off with the area
        return s.liftOff_mNpm * s.liftOff_A2 / a;
    if (a >= s.plateau_A2) { // liquid-expanded: a rise that steepens as the film packs
        const double u = (s.liftOff_A2 - a) / (s.liftOff_A2 - s.plateau_A2);
        return s.liftOff_mNpm + (s.plateau_mNpm - s.liftOff_mNpm) * std::pow(u, 1.6);
    }
    if (a >= s.condensed_A2) { // coexistence: nearly flat
        const double u = (s.plateau_A2 - a) / (s.plateau_A2 - s.condensed_A2);
        return s.plateau_mNpm + (s.condensed_mNpm - s.plateau_mNpm) * u;
    }
    if (a >= s.collapse_A2) { // condensed: steep, slightly convex
        const double u = (s.condensed_A2 - a) / (s.condensed_A2 - s.collapse_A2);
        return s.condensed_mNpm + (s.collapse_mNpm - s.condensed_mNpm) * std::pow(u, 1.3);
    }
    // collapse: the film folds and the pressure barely rises any more
    return s.collapse_mNpm + 4.0 * (1.0 - std::exp(-(s.collapse_A2 - a) / 5.0));
}

} // namespace qdx::sim
