/*
 * Temperature control. ComputeTempGains derives the gains from TempPar, TempRegulator runs the
 * circulator's control law, and TempControl steps a state machine once per tick. step first adopts
 * a pending request. It then takes one of two paths. The circulator path sets up regulator_ and
 * updates circulatorSetPoint_. The device path installs a regulator on each present controller, or
 * moves it straight to a bath output. Stopping holds every device marked driven and returns to
 * idle.
 */
#include "manualcontrol/logic/TempControl.h"

#include <cmath>

namespace qdx::manlogic {

namespace {

// The set-point factor of each controller: "TempCtlA0" measures tenths of degrees.
constexpr double kFactor[] = {0.1, 1.0};
// Below this the integral band is widened to it.
constexpr double kNarrowestBand = 1.0;

} // namespace

TempGains ComputeTempGains(const TempPar& par, bool circulator) {
    // The circulator's gains ignore Tg and use 1.
    const double tg = circulator ? 1.0 : par.Tg;
    TempGains g;
    g.g1 = tg * 0.7;
    g.g2 = 3.3 * g.g1;
    // Example: Tg 2, CycleTime 1 and Tc 40 give g1 = 1.4, g2 = 4.62 and g3 = 0.2.
    g.g3 = tg * 4.0 * par.CycleTime / par.Tc;
    g.g4 = (par.T_tgt - par.T_amb) * par.T_loss;
    // Example: T_tgt 40, T_amb 20 and T_loss 0.1 give g4 = 2; a quarter of that is 0.5, so g5 is
    // raised to 1.
    g.g5 = std::fabs(0.25 * g.g4);
    if (g.g5 < kNarrowestBand)
        g.g5 = kNarrowestBand;
    // T0 is subtracted after the band is set, so the band depends on the unshifted offset.
    if (!circulator)
        g.g4 -= par.T0;
    return g;
}

void TempRegulator::setUp(const TempGains& gains) {
    // Gains go into the law's coefficients; P5 and P6 stay 1. The integral and remembered target
    // start over.
    P1 = gains.g4;
    P2 = gains.g3;
    P3 = gains.g2;
    P4 = gains.g5;
    P5 = 1.0;
    P6 = 1.0;
    P7 = gains.g1;
    integral_ = 0.0;
    lastTarget_ = 0.0;
}

double TempRegulator::RegulatorOutput(double b, double c, double m, double t) {
    const double e = P6 * t - m;
    // A new target restarts the integral.
    if (t != lastTarget_) {
        lastTarget_ = t;
        integral_ = 0.0;
    }
    // Far from the target the gain grows and the integral stops.
    const double a = P4 / (std::fabs(e) + P4);
    // Example weights: at e = 0 both are 1; at |e| = P4 both are 0.5; at |e| = 3 P4, a = 0.25 and
    // q = 0.1.
    const double q = P4 * P4 / (e * e + P4 * P4);
    integral_ += q * P2 * e;
    // The output is the proportional term, plus the integral, plus t + P1 as a feed-forward, all
    // clamped to [-P5 b, P5 c].
    double u = (a * P3 + P7) * e + integral_ + (t + P1) * P5;
    if (u > P5 * c)
        u = P5 * c;
    if (u < -(P5 * b))
        u = -(P5 * b);
    return u;
}

void TempControl::step(const TempPar& par, bool circulatorOpen, TempDevices devices) {
    // A request takes effect once and forces the circulator law to be set up again.
    if (request_ != 0) {
        state_ = request_;
        request_ = 0;
        lawReady_ = false;
    }
    if (state_ == kIdle)
        return;
    if (state_ == kStopping) {
        // Each variant holds the device it ran on; the first controller ends the state.
        stop(circulatorOpen ? devices.b : (devices.a ? devices.a : devices.b), devices);
        return;
    }
    if (circulatorOpen) {
        circulatorStep(par, devices);
        return;
    }
    // Both controllers see the state as the first one leaves it.
    if (devices.a)
        deviceStep(par, *devices.a, kSlotA);
    if (devices.b)
        deviceStep(par, *devices.b, kSlotB);
}

void TempControl::deviceStep(const TempPar& par, TempDevice& device, Slot slot) {
    switch (state_) {
    case kStartControl:
        startDeviceRegulator(par, device, slot);
        break;
    case kControlling:
        // A target change holds the device; its regulator is installed again on the next tick.
        if (par.T_tgt != target_) {
            device.hold();
            state_ = kStartControl;
        } else {
            writeDeviceSetValues(par, device);
        }
        break;
    case kStartBath:
        moveToBath(par, device, slot);
        state_ = kBathRunning;
        break;
    case kBathRunning:
        if (par.T_tgt != target_)
            moveToBath(par, device, slot);
        break;
    default:
        break;
    }
}

void TempControl::startDeviceRegulator(const TempPar& par, TempDevice& device, Slot slot) {
    const TempGains g = ComputeTempGains(par, false);
    target_ = par.T_tgt;
    writeDeviceSetValues(par, device);
    // The slot picks the set-point factor: 0.1 for A, 1.0 for B.
    device.installRegulator(g.g1, kFactor[slot], par.Tg, g.g5, g.g2, g.g3, g.g4);
    driven_[slot] = true;
    state_ = kControlling;
}

void TempControl::writeDeviceSetValues(const TempPar& par, TempDevice& device) {
    // Output limits are offsets from T0: T_max 80, T0 20 and T_min 5 give 60 and 15.
    device.writeSetValues(target_, par.T_max - par.T0, par.T0 - par.T_min);
}

void TempControl::moveToBath(const TempPar& par, TempDevice& device, Slot slot) {
    target_ = par.T_tgt;
    // Example: Tg 2, target 40 and T0 20 give a bath output of 40.
    bathOutput_ = par.Tg * (target_ - par.T0);
    device.move(bathOutput_);
    driven_[slot] = true;
}

void TempControl::circulatorStep(const TempPar& par, TempDevices devices) {
    switch (state_) {
    case kStartControl:
        startCirculatorLaw(par);
        break;
    case kControlling:
        if (par.T_tgt != target_ || !lawReady_) {
            state_ = kStartControl;
            break;
        }
        // With both controllers the law runs for each, the second one's output winning.
        if (devices.a)
            runCirculatorLaw(par, devices.a->measured());
        if (devices.b)
            runCirculatorLaw(par, devices.b->measured());
        break;
    case kStartBath:
        target_ = par.T_tgt;
        // On the circulator, the bath set point is the target itself.
        bathOutput_ = target_;
        circulatorSetPoint_ = target_;
        state_ = kBathRunning;
        break;
    case kBathRunning:
        if (par.T_tgt != target_) {
            target_ = par.T_tgt;
            bathOutput_ = target_;
            circulatorSetPoint_ = target_;
        }
        break;
    default:
        break;
    }
}

void TempControl::startCirculatorLaw(const TempPar& par) {
    target_ = par.T_tgt;
    regulator_.setUp(ComputeTempGains(par, true));
    lawReady_ = true;
    state_ = kControlling;
}

void TempControl::runCirculatorLaw(const TempPar& par, double measured) {
    // Passing -T_min as b makes the lower clamp T_min, so the output stays within [T_min, T_max].
    const double output = regulator_.RegulatorOutput(-par.T_min, par.T_max, measured, target_);
    // A broken measurement or parameter row must never reach the circulator as its set point.
    if (std::isfinite(output))
        circulatorSetPoint_ = output;
}

void TempControl::stop(TempDevice* variantsOwn, TempDevices devices) {
    TempDevice* const bySlot[] = {devices.a, devices.b};
    // The variant's own device is held first and skipped in the loop, so it is not held twice.
    // Every driven_ flag is cleared even when its device is absent.
    if (variantsOwn)
        variantsOwn->hold();
    for (std::size_t slot = 0; slot < driven_.size(); ++slot) {
        if (driven_[slot] && bySlot[slot] && bySlot[slot] != variantsOwn)
            bySlot[slot]->hold();
        driven_[slot] = false;
    }
    state_ = kIdle;
}

} // namespace qdx::manlogic
