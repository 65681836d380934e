/*
 * Reads the rate and target edits, computes the approach speed, and runs the dispenser's per-tick
 * controller. The Start and Stop calls only set wanted_ and runTarget_. Each data tick, step ramps
 * speed_ toward wanted_ by kRampStep and caps it by the approach limit when a target is set. It
 * then writes the set point and limit through DispenserPort, installing the regulator after the
 * first write. stop and release hold an installed regulator and mark it gone.
 */
#include "manualcontrol/logic/DispenserControl.h"

#include "manualcontrol/logic/NumberText.h"

#include <cmath>

namespace qdx::manlogic {

namespace {

static_assert(std::numeric_limits<long double>::digits == 64,
              "the approach speed needs the 80-bit extended format");
// 199999.99999999998364: a double product would give 0, 1, 3, 4, 19 where the firmware's
// arithmetic gives 1, 2, 4, 4, 19 for 5e-6, 1e-5, 2e-5, 2.5e-5, 1e-4.
constexpr long double kPerRampStep = 1.0L / static_cast<long double>(5e-6);

constexpr int kRateDigits = 15;
constexpr double kPerMinuteShown = 60000000.0; // litres per second to microlitres per minute

} // namespace

// Example with nothing left: a = 0 and b = 1e-5 give n = 2, so e = 5e-6 / 3.7 ≈ 1.35e-6, which is
// below b and is returned.
double DispenserApproachSpeed(double a, double b) {
    // Truncated while still in 80 bits: rounding to a double first could carry it up.
    const double n = static_cast<double>(std::trunc(static_cast<long double>(b) * kPerRampStep));
    const double e = (7.0 * a + n * 2.5e-6) / (n + 1.7000000000000002);
    // Example from rest: a = 1e-6 and b = 0 give n = 0 and e = 7e-6 / 1.7 ≈ 4.12e-6. That is above
    // b, so the result is the mean, ≈ 2.06e-6.
    return e > b ? (e + b) / 2.0 : e;
}

EditRead ReadRate(const QString& text, double rate, double maxRate) {
    const double value = ParseNumber(text);
    // Without a number the rate drops to 0 and is always reported changed; the empty shown text
    // clears the edit.
    if (std::isnan(value))
        return {0.0, true, QString()};
    // Example: 60 entered gives 60 × 1.6667e-8 = 1e-6 litres per second.
    double newRate = value * kMicrolitresPerMinute;
    std::optional<QString> shown;
    if (newRate > maxRate) {
        newRate = maxRate;
        // The edit is rewritten with the limit converted back to microlitres per minute; a maxRate
        // of 1e-6 shows "60".
        shown = QString::fromStdString(formatGeneral(maxRate * kPerMinuteShown, kRateDigits));
    }
    return {newRate, newRate != rate, shown};
}

EditRead ReadTarget(const QString& text, double target) {
    const double value = ParseNumber(text);
    if (std::isnan(value))
        return {std::numeric_limits<double>::quiet_NaN(), !std::isnan(target), QString()};
    const double newTarget = value * kMicrolitre;
    return {newTarget, newTarget != target || std::isnan(target), std::nullopt};
}

bool DispenserControl::StartDispense(double rate) {
    // A negative rate becomes 0. Any earlier target is dropped, and the return tells whether
    // pumping will start.
    wanted_ = rate >= 0.0 ? rate : 0.0;
    runTarget_ = std::numeric_limits<double>::quiet_NaN();
    return wanted_ != 0.0;
}

bool DispenserControl::StartDispenseUntil(double rate, double target, double position) {
    runTarget_ = target;
    // The target is stored even when the run is refused. Dispensing only moves forward, so a
    // target at or behind the position gives wanted 0.
    const bool possible =
        !std::isnan(target) && !std::isnan(rate) && position < target && rate > 0.0;
    wanted_ = possible ? rate : 0.0;
    return wanted_ != 0.0;
}

void DispenserControl::StartFill(double rate) {
    // Filling pumps backwards with a negative wanted rate; a rate of zero or less falls back to
    // 3e-6 litres per second.
    wanted_ = rate > 0.0 ? -rate : -kDefaultFillRate;
    runTarget_ = std::numeric_limits<double>::quiet_NaN();
}

double DispenserControl::approachLimit(double position) const {
    // Without a target the limit equals |wanted_| and so never reduces the speed.
    if (std::isnan(runTarget_))
        return std::fabs(wanted_);
    return DispenserApproachSpeed(std::fabs(runTarget_ - position), std::fabs(speed_));
}

void DispenserControl::step(double position, DispenserPort& port) {
    // With nothing wanted, every tick repeats stop, which shows Stop down each time.
    if (wanted_ == 0.0) {
        stop(port);
        return;
    }
    const double h = approachLimit(position);
    const bool targeted = !std::isnan(runTarget_);
    double speed = 0.0;
    // Ramping continues while wanted_ is more than one step away and the approach still allows a
    // step. Example: wanted 2e-5 from rest ramps 5e-6, 1e-5, 1.5e-5, and the fourth tick takes the
    // final branch.
    if (std::fabs(wanted_ - speed_) > kRampStep && h > kRampStep) {
        speed = wanted_ > speed_ ? speed_ + kRampStep : speed_ - kRampStep;
        if (targeted && std::fabs(speed) > h)
            speed = std::copysign(h, speed);
    } else {
        // The still counter only counts identical positions on consecutive ticks in this branch;
        // any movement, or a ramping tick, restarts it.
        still_ = position == lastPosition_ ? still_ + 1 : 0;
        lastPosition_ = position;
        // The run ends once the approach limit is under 1e-7 and the position has stayed unchanged
        // for three ticks.
        if (h < kSettled && still_ >= kStillTicks) {
            stop(port);
            return;
        }
        speed = h < std::fabs(wanted_) ? std::copysign(h, wanted_) : wanted_;
    }
    speed_ = speed;
    // Without a target, the set point sits one litre beyond the position in the direction of
    // travel, so the speed limit sets the pace.
    const double setPoint = targeted      ? runTarget_
                            : speed > 0.0 ? position + 1.0
                            : speed < 0.0 ? position - 1.0
                                          : position;
    port.writeSetValues(setPoint, std::fabs(speed));
    // The regulator is installed after the first set values are written, and only once until stop
    // holds it.
    if (!installed_) {
        port.installRegulator();
        installed_ = true;
    }
}

void DispenserControl::release(DispenserPort& port) {
    wanted_ = 0.0;
    // An idle controller closes without calling stop, so showStopped is not triggered on exit.
    if (installed_)
        stop(port);
}

void DispenserControl::stop(DispenserPort& port) {
    still_ = 0;
    speed_ = 0.0;
    // Hold is sent only for an installed regulator, but the Stop button is shown down either way.
    if (installed_) {
        port.hold();
        installed_ = false;
    }
    port.showStopped();
}

} // namespace qdx::manlogic
