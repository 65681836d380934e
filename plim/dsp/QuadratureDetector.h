#pragma once
// The quadrature detector of the measuring generator: a damped resonator at the drive frequency
// whose state gives the in-phase and quadrature parts of the filtered plate signal, each scaled
// to the signal's amplitude.

namespace qdx::dsp {

class QuadratureDetector {
public:
    struct Output {
        double re;
        double im;
    };

    QuadratureDetector(double f, double frameRate) { design(f, frameRate); }

    void design(double f, double frameRate);
    Output step(double l) {
        const double previous = s1_;
        s1_ = (2.0 * cos_ * s1_ - s2_ + l) * e_;
        s2_ = previous * e_;
        return {(cos_ * s1_ - s2_) * 2.0 * c_ / e_, 2.0 * c_ * sin_ * s1_};
    }

private:
    double c_ = 0.0; // frequency in cycles per frame
    double e_ = 1.0; // damping
    double cos_ = 1.0;
    double sin_ = 0.0;
    double s1_ = 0.0;
    double s2_ = 0.0;
};

} // namespace qdx::dsp
