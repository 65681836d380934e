#pragma once
// Motor-driven devices: barriers, dippers and lifts with end switches, and the endless drives
// of stirrers and dispensers. MOVE gives a speed in drive units (signed); the hardware turns it
// into counts per second with its fixed drive scale, whatever the EEPROM says, and stops at an
// end switch, reporting it in the status byte.

#include "sim/BusDevice.h"

#include <optional>

namespace qdx::sim {

class Trough;

// What the motor and encoder of a drive are, fixed when it is built.
struct DriveHardware {
    double siPerCount = 1e-6;         // encoder resolution: metres (or litres, turns) per count
    double driveScale = 6.4;          // drive units per count per second
    long long maxDrive = 10000;       // the firmware refuses faster commands
    bool endSwitches = true;          // barriers, dippers and lifts have them
    double low_si = 0, high_si = 0.1; // end-switch positions
    double start_si = 0;
};

class DriveDevice : public BusDevice {
public:
    static constexpr int kHighEndSwitch = 0x02; // compression end / upper end
    static constexpr int kLowEndSwitch = 0x04;  // expansion end / lower end

    DriveDevice(int address, const FactoryProfile& profile, const DriveHardware& hardware);

    // Physical position in SI units, from the low end switch's coordinate system.
    double position_si() const { return position_; }
    double lowEnd_si() const { return hardware_.low_si; }
    // Speed the drive really moves at (0 while held by an end switch).
    double speed_siPerS() const;

    void step(double dt_s) override;
    std::string describe() const override;

protected:
    int status() const override;
    std::pair<long long, long long> readout() override;
    void move(const MoveArgs& args) override;
    void zero() override { zero_ = position_; }
    void halt() override;
    Reply mode(const std::string& name, const std::string& value) override;

    // The speed the command asks for, in SI units per second, before end switches.
    double commandedSpeed() const;
    // Called after every step with the positions before and after.
    virtual void moved(double /*from_si*/, double /*to_si*/) {}

private:
    DriveHardware hardware_;
    bool wiredReversed_;
    double position_;
    double zero_;
    long long drive_ = 0;
    std::optional<double> target_; // a positioned MOVE stops here
};

// A dipper carries a substrate through the surface of its trough; the film it takes leaves
// the trough, so a regulated barrier has to close in to keep the pressure.
class DipperDevice : public DriveDevice {
public:
    DipperDevice(int address, const FactoryProfile& profile, const DriveHardware& hardware,
                 Trough* trough, double substratePerimeter_mm);

protected:
    void moved(double from_si, double to_si) override;

private:
    Trough* trough_;
    double perimeter_mm_;
};

// Four lifts moved by a mask: per lift a run bit and a direction bit (set = down), lift 1 in
// bits 7 and 6 down to lift 4 in bits 1 and 0; the first value is the speed code.
class ElevatorDevice : public BusDevice {
public:
    static constexpr int kLifts = 4;
    ElevatorDevice(int address, const FactoryProfile& profile, double travel_m);

    void step(double dt_s) override;
    std::string describe() const override;

protected:
    int status() const override;
    std::pair<long long, long long> readout() override;
    void move(const MoveArgs& args) override;
    void halt() override { mask_ = 0; }

private:
    double travel_m_;
    double lift_m_[kLifts] = {};
    int mask_ = 0;
    int speedCode_ = 0;
};

} // namespace qdx::sim
