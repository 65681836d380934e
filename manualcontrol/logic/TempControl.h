#pragma once
// Temperature control of the trough: the operator's Control, Bath and Stop as a state machine
// stepped once per data tick. Without the circulator the chain's temperature controllers do the
// work (a regulator installed in the device server, or a fixed output for Bath); with it, the
// program runs the same regulator law itself and its output becomes the circulator's set point.

#include "manualcontrol/logic/TempPar.h"

#include <array>
#include <limits>

namespace qdx::manlogic {

// The filter coefficients the server's temperature regulator takes, by their roles in the law
// below (P1 ... P7).
struct TempGains {
    double g1 = 0.0; // proportional gain near the set point (P7)
    double g2 = 0.0; // extra proportional gain far from it (P3)
    double g3 = 0.0; // integral gain (P2)
    double g4 = 0.0; // feed-forward offset (P1)
    double g5 = 0.0; // width of the band where the integral acts (P4)
};

// From the parameter row. For the server's regulator the output is in controller units (Tg
// per degree, 0 at T0); for the circulator in degrees (Tg taken as 1, no T0).
TempGains ComputeTempGains(const TempPar& par, bool circulator);

// The regulator law the program runs for the circulator; the server's runs the same.
class TempRegulator {
public:
    void setUp(const TempGains& gains);
    // Output for measured m and target t, kept within -(P5 x b) and P5 x c.
    double RegulatorOutput(double b, double c, double m, double t);

private:
    double P1 = 0.0, P2 = 0.0, P3 = 0.0, P4 = 0.0, P5 = 0.0, P6 = 0.0, P7 = 0.0;
    double integral_ = 0.0;
    double lastTarget_ = 0.0;
};

// One of the chain's temperature controllers as the state machine drives it.
class TempDevice {
public:
    virtual ~TempDevice() = default;
    // The water's temperature in degrees C.
    virtual double measured() const = 0;
    // Set point and output limits in the device's record, read by its regulator.
    virtual void writeSetValues(double setPoint, double upperLimit, double lowerLimit) = 0;
    virtual void installRegulator(double gain, double factor, double limitScale, double b0,
                                  double b1, double b2, double b3) = 0;
    // MOVE 0 and its regulator suspended.
    virtual void hold() = 0;
    virtual void move(double output) = 0;
};

// The two controllers of the chain; null when absent.
struct TempDevices {
    TempDevice* a = nullptr; // "TempCtlA0": reports tenths of degrees
    TempDevice* b = nullptr; // "TempCtlB0"
};

class TempControl {
public:
    enum Request { kControl = 2, kBath = 4, kStop = 6 };
    enum State {
        kIdle = 0,
        kStartControl = 2,
        kControlling = 3,
        kStartBath = 4,
        kBathRunning = 5,
        kStopping = 6,
    };

    // Taken at the next step, whatever runs then.
    void request(Request request) { request_ = request; }
    int state() const { return state_; }

    // One data tick: the circulator's variant while it is open, else the controllers' own.
    void step(const TempPar& par, bool circulatorOpen, TempDevices devices);

    // What the polling sends the circulator: the regulator's output, or the target in Bath;
    // NaN until one of them was worked out (nothing is sent then).
    double circulatorSetPoint() const { return circulatorSetPoint_; }

private:
    enum Slot { kSlotA = 0, kSlotB = 1 };

    void deviceStep(const TempPar& par, TempDevice& device, Slot slot);
    void circulatorStep(const TempPar& par, TempDevices devices);
    void startDeviceRegulator(const TempPar& par, TempDevice& device, Slot slot);
    void writeDeviceSetValues(const TempPar& par, TempDevice& device);
    void moveToBath(const TempPar& par, TempDevice& device, Slot slot);
    void startCirculatorLaw(const TempPar& par);
    void runCirculatorLaw(const TempPar& par, double measured);
    void stop(TempDevice* variantsOwn, TempDevices devices);

    int request_ = 0;
    int state_ = kIdle;
    double target_ = 0.0;
    double bathOutput_ = 0.0;
    double circulatorSetPoint_ = std::numeric_limits<double>::quiet_NaN();
    TempRegulator regulator_;
    // The circulator's law was set up since the mode started (a mode begun without the
    // circulator has none when the circulator opens).
    bool lawReady_ = false;
    // Devices this run drove, by a regulator or a bath output: Stop holds each of them.
    std::array<bool, 2> driven_{};
};

} // namespace qdx::manlogic
