/*
 * Builds the simulated bus device for one chain-file entry. makeDevice picks the kind from the
 * entry's address, fills a FactoryProfile with model, version, scale factors and drive limits, and
 * constructs the matching device class. Options can override the model, the version and settings
 * specific to each kind. Only dippers and balances receive the Trough pointer. Any problems
 * Options records while being read are reported afterwards, each under the device's address.
 */
#include "sim/DeviceCatalog.h"

#include "sim/Drives.h"
#include "sim/Head.h"
#include "sim/Panels.h"
#include "sim/Sensors.h"
#include "sim/WireText.h"

#include <algorithm>
#include <cmath>

namespace qdx::sim {

namespace {

// Converts a speed in mm/min to m/s: 200 mm/min times 1/60000 is about 0.003333 m/s.
constexpr double kMmPerMinute = 1.0 / 60000.0; // metres per second

FactoryProfile profile(Options& o, const std::string& model, double version) {
    FactoryProfile p;
    p.model = o.text("model", model);
    p.version = o.number("version", version);
    return p;
}

// Sets the scale items and limits of a drive from its hardware: SI-to-drive = scale / resolution.
void describeDrive(FactoryProfile& p, const DriveHardware& h) {
    // Both drive limits are set to maxDrive, and dataToSi is the size of one count in SI units.
    p.siToDrive = h.driveScale / h.siPerCount;
    p.dataToSi = h.siPerCount;
    p.positiveDrive = h.maxDrive;
    p.negativeDrive = h.maxDrive;
}

long long driveFor(double speed_siPerS, const DriveHardware& h) {
    // Rounds to the nearest drive unit. With siPerCount 2e-6 and driveScale 6.4, 0.003333 m/s
    // gives llround(1666.7 * 6.4) = 10667.
    return std::llround(speed_siPerS / h.siPerCount * h.driveScale);
}

// Barriers and dippers: a travel between end switches in mm and a top speed in mm/min.
std::unique_ptr<BusDevice> makeTravelDrive(DeviceEntry& entry, Trough* trough, DriveHardware h,
                                           const std::string& model, double speed_mm_min,
                                           std::pair<double, double> travel_mm, bool dipper) {
    Options& o = entry.options;
    FactoryProfile p = profile(o, model, 2.0);
    // The travel is read in mm and stored in metres.
    const auto [low, high] = o.range("travel_mm", travel_mm);
    h.low_si = low / 1000.0;
    h.high_si = high / 1000.0;
    // The start position defaults to 0 clamped into the travel, and an explicit start_mm is
    // clamped too. A travel of 10:150 with no start option starts at 10 mm.
    h.start_si = std::clamp(o.number("start_mm", std::clamp(0.0, low, high)), low, high) / 1000.0;
    // speed_mm_min is converted to m/s and then to drive units with the same hardware scale that
    // describeDrive uses next.
    h.maxDrive = driveFor(o.number("speed_mm_min", speed_mm_min) * kMmPerMinute, h);
    describeDrive(p, h);
    if (dipper) {
        const double perimeter = o.number("perimeter_mm", 54.0);
        return std::make_unique<DipperDevice>(entry.address, p, h, trough, perimeter);
    }
    return std::make_unique<DriveDevice>(entry.address, p, h);
}

std::unique_ptr<BusDevice> makeEndlessDrive(DeviceEntry& entry, DriveHardware h,
                                            const std::string& model, double version,
                                            double maxSpeed_siPerS) {
    FactoryProfile p = profile(entry.options, model, version);
    // Endless drives have no end switches, and their top speed is given in SI units per second
    // rather than read from an option.
    h.endSwitches = false;
    h.maxDrive = driveFor(maxSpeed_siPerS, h);
    describeDrive(p, h);
    return std::make_unique<DriveDevice>(entry.address, p, h);
}

std::unique_ptr<BusDevice> makeSensor(DeviceEntry& entry, SensorHardware h,
                                      const std::string& model, const std::string& offsetItem) {
    Options& o = entry.options;
    FactoryProfile p = profile(o, model, 2.0);
    // The hardware's input is only a default; the "input" option overrides it.
    h.input = o.number("input", h.input);
    // For example, 100 counts per pH unit makes one count 0.01 pH.
    p.dataToSi = 1.0 / h.countsPerUnit;
    p.extra = offsetItem;
    // Output scaling and drive limits are set only for sensors with a nonzero output limit; among
    // the sensors built here, that is only the Adda.
    if (h.outputLimit > 0) {
        p.siToDrive = h.countsPerUnit;
        p.positiveDrive = p.negativeDrive = h.outputLimit;
    }
    return std::make_unique<SensorDevice>(entry.address, p, h);
}

std::unique_ptr<BusDevice> makeTempController(DeviceEntry& entry, double dataToSi) {
    Options& o = entry.options;
    FactoryProfile p = profile(o, "TempCtl", 2.0);
    ThermalHardware h;
    h.rest_C = o.number("rest_C", h.rest_C);
    h.timeConstant_s = o.number("time_constant_s", h.timeConstant_s);
    p.dataToSi = dataToSi;
    p.siToDrive = 10.0 / h.degreesPerDrive; // output 1 settles 10 degrees from rest
    p.positiveDrive = p.negativeDrive = h.maxDrive;
    return std::make_unique<TempControllerDevice>(entry.address, p, h);
}

} // namespace

std::unique_ptr<BusDevice> makeDevice(DeviceEntry& entry, Trough* trough,
                                      std::vector<std::string>& problems) {
    Options& o = entry.options;
    std::unique_ptr<BusDevice> device;
    // The device kind depends only on the entry's address.
    switch (deviceType(entry.address).kind) {
    case DeviceKind::Barrier:
        device = makeTravelDrive(entry, trough, {2e-6, 6.4}, "Barrier", 200, {0, 150}, false);
        break;
    case DeviceKind::Dipper:
        device = makeTravelDrive(entry, trough, {1e-6, 4.194304}, "Stepping dipper", 120,
                                 {-100, 60}, true);
        break;
    case DeviceKind::Stirrer: // position in turns, top speed 12.5 turns per second
        device = makeEndlessDrive(entry, {0.01, 6.4}, "Stirrer", 2.0, 12.5);
        break;
    case DeviceKind::Dispenser: // position in litres, top rate 10 microlitres per second
        device = makeEndlessDrive(entry, {1e-9, 6.4}, "Dispenser", 5.0, 1e-5);
        break;
    case DeviceKind::Elevator: {
        FactoryProfile p = profile(o, "Elevator", 2.0);
        p.siToDrive = 1;
        p.dataToSi = 1e-6;
        p.positiveDrive = p.negativeDrive = 8;
        device = std::make_unique<ElevatorDevice>(entry.address, p,
                                                  o.number("lift_travel_mm", 50.0) / 1000.0);
        break;
    }
    case DeviceKind::Balance: {
        constexpr double kNewtonsPerCount = 9.81e-8; // a hundredth of a milligram
        FactoryProfile p = profile(o, "Balance", 2.0);
        p.dataToSi = kNewtonsPerCount;
        device = std::make_unique<BalanceDevice>(entry.address, p, kNewtonsPerCount, trough,
                                                 o.number("perimeter_mm", 39.24));
        break;
    }
    case DeviceKind::Ph: // 100 counts per pH unit, 50 counts at pH 0 before correction
        device = makeSensor(entry, {100, 50, 0.3, 7.0, false, true, 0}, "pH meter", "50");
        break;
    case DeviceKind::Spm: // millivolts
        device = makeSensor(entry, {1000, 0, 0.5, 0.1, true, false, 0}, "Spm", "");
        break;
    case DeviceKind::Adda: // 16 bits over +-10 V, with a D/A output
        device = makeSensor(entry, {3276.8, 0, 0.5, 1.0, false, false, 0x7FFF}, "Adda 3916", "");
        break;
    case DeviceKind::TempCtlA: // reports tenths of its temperature
        device = makeTempController(entry, 0.001);
        break;
    case DeviceKind::TempCtlB:
    case DeviceKind::TempCtlC:
        device = makeTempController(entry, 0.01);
        break;
    case DeviceKind::Altern: {
        FactoryProfile p = profile(o, "Altern head", 2.0);
        p.siToDrive = p.dataToSi = 1;
        p.positiveDrive = 0xFF;
        p.extra = "28D880"; // front 40, rear 216, centre 128
        device = std::make_unique<AlternHead>(entry.address, p);
        break;
    }
    case DeviceKind::Man: {
        // The manual box and the display get an empty default model and no items.
        FactoryProfile p = profile(o, "", 3.0);
        p.itemCount = 0;
        device = std::make_unique<ManualBox>(entry.address, p);
        break;
    }
    case DeviceKind::Display: {
        FactoryProfile p = profile(o, "", 1.0);
        p.itemCount = 0;
        device = std::make_unique<DisplayDevice>(entry.address, p);
        break;
    }
    // Any other kind becomes a GenericDevice with unit scales and limits of 0x7FFF.
    default: {
        FactoryProfile p = profile(o, "Generic", 1.0);
        p.siToDrive = p.dataToSi = 1;
        p.positiveDrive = p.negativeDrive = 0x7FFF;
        device = std::make_unique<GenericDevice>(entry.address, p);
        break;
    }
    }
    // Problems are gathered after construction because the options are read inside the make
    // helpers.
    for (const std::string& problem : o.problems())
        problems.push_back("device " + hexUnsigned(unsigned(entry.address)) + ": " + problem);
    return device;
}

} // namespace qdx::sim
