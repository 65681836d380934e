/*
 * Each design recomputes the coefficients through DesignResonator and clears both state values.
 */
#include "plim/dsp/Filter120_180.h"

namespace qdx::dsp {

Resonator::Resonator() {
    design(160.0, 48000.0, kResonatorQ);
}

void Resonator::design(double f, double frameRate, double q) {
    d_ = DesignResonator(f, frameRate, q);
    s1_ = s2_ = 0.0;
}

} // namespace qdx::dsp
