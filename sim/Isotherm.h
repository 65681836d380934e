#pragma once
// A model isotherm of a phospholipid-like monolayer: surface pressure as a function of the area
// per molecule, with a gas region, a liquid-expanded rise, the liquid-expanded/condensed
// plateau, a steep condensed region and the collapse. Continuous and never falling as the area
// shrinks.

namespace qdx::sim {

struct IsothermShape {
    double liftOff_A2 = 105; // the gas region ends here
    double liftOff_mNpm = 0.2;
    double plateau_A2 = 72; // liquid-expanded ends, the coexistence plateau begins
    double plateau_mNpm = 7;
    double condensed_A2 = 52; // the plateau ends, the condensed film begins
    double condensed_mNpm = 9;
    double collapse_A2 = 40; // the film collapses here
    double collapse_mNpm = 58;
};

class Isotherm {
public:
    explicit Isotherm(const IsothermShape& shape = {}) : shape_(shape) {}

    const IsothermShape& shape() const { return shape_; }
    // Surface pressure in mN/m at an area per molecule in square angstroms.
    double pressure_mNpm(double area_A2) const;

private:
    IsothermShape shape_;
};

} // namespace qdx::sim
