#pragma once
// Design of a two-pole band-pass resonator with zeros at DC and Nyquist: unit gain and zero
// phase at its centre frequency, bandwidth set by the quality factor.

namespace qdx::dsp {

struct ResonatorDesign {
    double a1 = 0, a2 = 0;         // feedback
    double b0 = 0, b1 = 0, b2 = 0; // feed-forward; b1 = 0 and b2 = -b0 always
    double r = 0;                  // pole radius
    double theta = 0;              // pole angle, radians per frame
};

// Finds the pole angle that gives zero phase at f by bisection. Raises
// "Filter: warning: failed to converge\n" (a design for 0 Hz never converges) and
// "Filter: poles/zeros not complex conjugates".
ResonatorDesign DesignResonator(double f, double frameRate, double q);

} // namespace qdx::dsp
