#pragma once
// Pumping with the chain's first dispenser at a rate, to a target or backwards to refill it.
// The program never sends raw pump moves: each data tick it works out a speed that ramps
// toward the wanted rate and slows down before the target, and writes a set point with
// symmetric output limits for the regulator it installed on the dispenser in the server.

#include <QString>

#include <limits>
#include <optional>

namespace qdx::manlogic {

inline constexpr double kMicrolitresPerMinute = 1.6666666666666667e-8; // litres per second
inline constexpr double kMicrolitre = 0.000001;                        // litres
// The rate of Fill when none is entered: 180 microlitres per minute.
inline constexpr double kDefaultFillRate = 0.000003;

// n = trunc(b / 5e-6) as the instrument's firmware computes it, through the reciprocal of the
// double 5e-6 held in 80 bits; e = (7 a + n 2.5e-6) / (n + 1.7); the mean of e and b when e
// is the larger, else e. a: distance left (litres), b: present |speed| (litres per second).
double DispenserApproachSpeed(double a, double b);

// An edit read by ReadRate or ReadTarget: the new value, whether it changed, and the text the
// edit must show instead of the operator's (emptied or limited).
struct EditRead {
    double value;
    bool changed;
    std::optional<QString> shownText;
};

// "EdRate" in microlitres per minute, limited to maxRate (litres per second): no number gives 0.
EditRead ReadRate(const QString& text, double rate, double maxRate);
// "EdTarget" in microlitres: no number gives NaN (no target).
EditRead ReadTarget(const QString& text, double target);

// The dispenser's side of a tick, as DispenserControl uses it.
class DispenserPort {
public:
    virtual ~DispenserPort() = default;
    // Set point and |speed| as both output limits, under the data block's writer lock.
    virtual void writeSetValues(double setPoint, double limit) = 0;
    // The regulator on the dispenser, fed by itself.
    virtual void installRegulator() = 0;
    // MOVE 0 and its regulator suspended.
    virtual void hold() = 0;
    // The page's Stop button shown down.
    virtual void showStopped() = 0;
};

class DispenserControl {
public:
    static constexpr double kRampStep = 5e-6; // litres per second per tick
    static constexpr double kSettled = 1e-7;  // approach speed that counts as there
    static constexpr int kStillTicks = 3;

    bool StartDispense(double rate);
    bool StartDispenseUntil(double rate, double target, double position);
    void StartFill(double rate);
    void StopDispense() { wanted_ = 0.0; }

    // One data tick at the dispenser's position (litres).
    void step(double position, DispenserPort& port);
    // Closing the program: a regulator left installed would pump on, so it is held.
    void release(DispenserPort& port);

    double wantedRate() const { return wanted_; }
    double speed() const { return speed_; }
    bool regulatorInstalled() const { return installed_; }

private:
    double approachLimit(double position) const;
    void stop(DispenserPort& port);

    double wanted_ = 0.0;
    double runTarget_ = std::numeric_limits<double>::quiet_NaN();
    double speed_ = 0.0;
    double lastPosition_ = 0.0;
    int still_ = 0;
    bool installed_ = false;
};

} // namespace qdx::manlogic
