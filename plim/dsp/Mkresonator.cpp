#include "plim/dsp/Mkresonator.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>

namespace qdx::dsp {

namespace {

using Complex = std::complex<double>;

constexpr int kMaxEvaluations = 50;
constexpr double kTolerance = 1e-10; // of the phase at the centre, and of imaginary parts

Complex response(Complex z, Complex p1, Complex p2) {
    return (z - 1.0) * (z + 1.0) / ((z - p1) * (z - p2));
}

// The pole angle at radius r that gives zero phase at z, by bisection between 0 and pi from
// theta0.
double zeroPhaseAngle(Complex z, double r, double theta0) {
    double lower = 0.0;
    double upper = std::numbers::pi;
    double theta = theta0;
    for (int i = 0; i < kMaxEvaluations; ++i) {
        const Complex h = response(z, std::polar(r, theta), std::polar(r, -theta));
        const double phi = h.imag() / h.real();
        if (std::abs(phi) < kTolerance)
            return theta;
        if (phi > 0)
            upper = theta;
        else
            lower = theta;
        theta = (lower + upper) / 2.0;
    }
    throw std::runtime_error("Filter: warning: failed to converge\n");
}

} // namespace

ResonatorDesign DesignResonator(double f, double frameRate, double q) {
    const double alpha = f / frameRate;
    const double theta0 = 2.0 * std::numbers::pi * alpha;
    const double r = std::exp(-theta0 / (2.0 * q));
    const Complex z = std::polar(1.0, 2.0 * std::numbers::pi * alpha);
    const double theta = zeroPhaseAngle(z, r, theta0);
    const Complex p1 = std::polar(r, theta);
    const Complex p2 = std::polar(r, -theta);

    // z^2 + c1 z + c0 from the poles; the zeros give z^2 - 1.
    const Complex c1 = -(p1 + p2);
    const Complex c0 = p1 * p2;
    if (std::abs(c1.imag()) > kTolerance || std::abs(c0.imag()) > kTolerance)
        throw std::runtime_error("Filter: poles/zeros not complex conjugates");

    const double gain = std::abs(response(z, p1, p2));
    ResonatorDesign d;
    d.b0 = 1.0 / gain;
    d.b1 = 0.0;
    d.b2 = -1.0 / gain;
    d.a1 = -c1.real();
    d.a2 = -c0.real();
    d.r = r;
    d.theta = theta;
    return d;
}

} // namespace qdx::dsp
