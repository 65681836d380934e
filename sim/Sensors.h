#pragma once
// Devices that measure: the Wilhelmy balance of a trough, the pH, surface-potential and A/D
// inputs, and the temperature controller whose bath follows its output with a lag.

#include "sim/BusDevice.h"

#include <optional>

namespace qdx::sim {

class Trough;

// Reads the force on a Wilhelmy plate: the monolayer lowers the surface tension, so the plate
// is pulled down less: force = -pressure x perimeter / 1e6 N, plus any weight hung on it.
class BalanceDevice : public BusDevice {
public:
    BalanceDevice(int address, const FactoryProfile& profile, double newtonsPerCount,
                  const Trough* trough, double platePerimeter_mm);

    double force_N() const;
    // Control input: a weight on the hook in milligrams.
    bool setInput(double addedMass_mg) override;
    void step(double dt_s) override;
    std::string describe() const override;

protected:
    int status() const override { return calibrating_s_ > 0 ? 1 : 0; }
    std::pair<long long, long long> readout() override;
    void zero() override;
    Reply mode(const std::string& name, const std::string& value) override;

private:
    double newtonsPerCount_;
    const Trough* trough_;
    double perimeter_mm_;
    double addedMass_mg_ = 0;
    double tare_counts_ = 0;
    double calibrating_s_ = 0; // a self-calibrating balance reports status 1 while it works
};

// How a measuring input converts its quantity into counts.
struct SensorHardware {
    double countsPerUnit = 1000; // counts per pH unit or per volt
    double offsetCounts = 0;     // counts at input 0 before the firmware's correction
    double noiseCounts = 0.5;
    double input = 0;          // the quantity at the electrodes
    bool zeroable = false;     // ZERO takes the present reading as 0 (surface potential)
    bool offsetItem = false;   // the firmware subtracts the offset kept in item 14 (pH)
    long long outputLimit = 0; // an output channel driven by MOVE (the D/A converter)
};

class SensorDevice : public BusDevice {
public:
    SensorDevice(int address, const FactoryProfile& profile, const SensorHardware& hardware);

    bool setInput(double value) override;
    std::string describe() const override;

protected:
    std::pair<long long, long long> readout() override;
    void zero() override;
    void move(const MoveArgs& args) override;
    Reply mode(const std::string& name, const std::string& value) override;

private:
    double hardwareCounts() const;

    SensorHardware hardware_;
    double zero_counts_ = 0;
    long long output_ = 0;
};

// A heater/cooler: the output (MOVE, in drive units) sets the temperature the water settles at,
// rest + output x degreesPerDrive, reached with a first-order lag. While the circulator pumps
// its bath through the trough, the water settles from the bath's temperature instead of rest.
struct ThermalHardware {
    double rest_C = 20;
    double degreesPerDrive = 0.01;
    double timeConstant_s = 60;
    long long maxDrive = 10000;
    double countsPerDegree = 100;
    double noise_C = 0.02;
};

class TempControllerDevice : public BusDevice {
public:
    TempControllerDevice(int address, const FactoryProfile& profile,
                         const ThermalHardware& hardware);

    // Control input: the bath temperature now (a sudden change of the water).
    bool setInput(double temperature_C) override;
    // The circulator's bath while it runs; nothing while it does not.
    void setCirculatorBath(std::optional<double> bath_C) { circulatorBath_C_ = bath_C; }
    void step(double dt_s) override;
    std::string describe() const override;

protected:
    std::pair<long long, long long> readout() override;
    void move(const MoveArgs& args) override;
    void halt() override { drive_ = 0; }

private:
    double settlesAt_C() const;

    ThermalHardware hardware_;
    double temperature_C_;
    long long drive_ = 0;
    std::optional<double> circulatorBath_C_;
};

} // namespace qdx::sim
