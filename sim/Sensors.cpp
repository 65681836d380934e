/*
 * Implements the measuring devices' side of the bus protocol. Each device turns a physical
 * quantity into signed counts for readout, applies its own zero or tare, and interprets mode
 * parameters that store calibration items. The balance derives its force from the trough's
 * pressure and a hung weight, the sensors scale an input by counts per unit, and the temperature
 * controller relaxes in step toward a target set by its drive. Noise is added each time a readout
 * is taken, so two readouts of unchanged state can differ.
 */
#include "sim/Sensors.h"

#include "sim/Trough.h"
#include "sim/WireText.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace qdx::sim {

namespace {

constexpr double kStandardGravity = 9.81;
constexpr double kSelfCalibration_s = 4.0;

bool isPg(const std::string& name) {
    return name == "PG1" || name == "PG2";
}

// A text that is one signed hexadecimal number and nothing else.
std::optional<long long> wholeHex(const std::string& text) {
    const auto v = parseHex(text);
    if (!v)
        return std::nullopt;
    // The text must be exactly as long as the value written back by hexSigned, plus one for a
    // leading '+', so extra characters before or after the number are refused.
    const std::size_t digits = hexSigned(*v).size();
    const bool plus = !text.empty() && text[0] == '+';
    return text.size() == digits + (plus ? 1 : 0) ? v : std::nullopt;
}

} // namespace

BalanceDevice::BalanceDevice(int address, const FactoryProfile& profile, double newtonsPerCount,
                             const Trough* trough, double platePerimeter_mm)
    : BusDevice(address, profile), newtonsPerCount_(newtonsPerCount), trough_(trough),
      perimeter_mm_(platePerimeter_mm) {}

double BalanceDevice::force_N() const {
    const double pressure = trough_ ? trough_->pressure_mNpm() : 0.0;
    // mN/m times mm is 1e-6 N: 30 mN/m on a 20 mm plate gives -6e-4 N, and 100 mg adds 9.81e-4 N.
    // Without a trough the pressure counts as 0.
    return -pressure * perimeter_mm_ / 1e6 + addedMass_mg_ * 1e-6 * kStandardGravity;
}

bool BalanceDevice::setInput(double addedMass_mg) {
    addedMass_mg_ = addedMass_mg;
    return true;
}

void BalanceDevice::step(double dt_s) {
    // The self-calibration time counts down and stops at zero, after which status() is 0 again.
    calibrating_s_ = std::max(0.0, calibrating_s_ - dt_s);
}

std::pair<long long, long long> BalanceDevice::readout() {
    // The tare is subtracted before 0.5 counts of noise are added, and the sum is rounded to the
    // nearest count.
    const double counts = force_N() / newtonsPerCount_ - tare_counts_ + gaussian(0.5);
    return {std::llround(counts), 0};
}

void BalanceDevice::zero() {
    // Taring stores the present force in counts without noise, so later readouts are relative to
    // it.
    tare_counts_ = force_N() / newtonsPerCount_;
}

Reply BalanceDevice::mode(const std::string& name, const std::string& value) {
    if (isPg(name)) {
        const auto v = parseCalibrationValue(value);
        // Item 12 decides: if it contains "Sart", PG2 starts a four-second self-calibration and
        // the value is ignored. Otherwise a nonzero value is stored as item 1 for PG2 or item 0
        // for PG1, as "%f" plus formatG at precision 4.
        if (item(12).find("Sart") != std::string::npos) {
            // This balance calibrates itself against its built-in weight when asked to.
            if (name == "PG2")
                calibrating_s_ = kSelfCalibration_s;
        } else if (v && *v != 0) {
            storeItem(name == "PG2" ? 1 : 0, "%f" + formatG(*v, 4));
        }
    }
    // The base class always handles the mode afterwards and supplies the reply.
    return BusDevice::mode(name, value);
}

std::string BalanceDevice::describe() const {
    return BusDevice::describe() + " force_N=" + formatG(force_N(), 9) +
           " added_mass_mg=" + formatG(addedMass_mg_, 9) +
           " plate_perimeter_mm=" + formatG(perimeter_mm_, 9);
}

SensorDevice::SensorDevice(int address, const FactoryProfile& profile,
                           const SensorHardware& hardware)
    : BusDevice(address, profile), hardware_(hardware) {}

double SensorDevice::hardwareCounts() const {
    return hardware_.offsetCounts + hardware_.input * hardware_.countsPerUnit;
}

bool SensorDevice::setInput(double value) {
    hardware_.input = value;
    return true;
}

std::pair<long long, long long> SensorDevice::readout() {
    // The zero is taken off before noise is added. Hardware with offsetItem also subtracts item
    // 14, and an unreadable item counts as 0.
    double counts = hardwareCounts() - zero_counts_ + gaussian(hardware_.noiseCounts);
    if (hardware_.offsetItem)
        counts -= scanDecimal(item(14)).value_or(0);
    // The second value is the last clamped MOVE output, 0 for hardware without an output.
    return {std::llround(counts), output_};
}

void SensorDevice::zero() {
    // Only zeroable hardware takes the present counts as its zero; on the others ZERO leaves
    // readouts unchanged.
    if (hardware_.zeroable)
        zero_counts_ = hardwareCounts();
}

void SensorDevice::move(const MoveArgs& args) {
    // A limit of 0 means there is no output channel, so MOVE is ignored; otherwise the first MOVE
    // value is clamped to plus or minus the limit.
    if (hardware_.outputLimit > 0)
        output_ = std::clamp(args.first, -hardware_.outputLimit, hardware_.outputLimit);
}

Reply SensorDevice::mode(const std::string& name, const std::string& value) {
    const auto v = parseCalibrationValue(value);
    if (isPg(name)) {
        if (v && *v != 0)
            storeItem(name == "PG2" ? 1 : 0, "%f" + formatG(*v, 4));
    } else if (hardware_.offsetItem) {
        // A numbered parameter: the raw value at input 0, with the units per count after it
        // (an empty value keeps the factor; "0" alone erases the calibration's offset).
        if (const auto offset = wholeHex(name)) {
            // The parameter's name is the offset itself: a mode named "-1F4" stores -500 in item
            // 14.
            storeItem(14, std::to_string(*offset));
            if (v && *v != 0)
                storeItem(1, "%f" + formatG(*v, 4));
        }
    }
    return BusDevice::mode(name, value);
}

std::string SensorDevice::describe() const {
    return BusDevice::describe() + " input=" + formatG(hardware_.input, 9) +
           " output=" + std::to_string(output_);
}

TempControllerDevice::TempControllerDevice(int address, const FactoryProfile& profile,
                                           const ThermalHardware& hardware)
    : BusDevice(address, profile), hardware_(hardware), temperature_C_(hardware.rest_C) {}

bool TempControllerDevice::setInput(double temperature_C) {
    temperature_C_ = temperature_C;
    return true;
}

double TempControllerDevice::settlesAt_C() const {
    // Without the circulator, drive 500 with the defaults gives 20 + 500 x 0.01 = 25 °C.
    return circulatorBath_C_.value_or(hardware_.rest_C) +
           double(drive_) * hardware_.degreesPerDrive;
}

void TempControllerDevice::step(double dt_s) {
    // Exact first-order step: the gap to the target shrinks by exp(-dt/timeConstant). One 60 s
    // step with the default 60 s closes about 63% of it, the same as many small steps while the
    // target stays put.
    temperature_C_ +=
        (settlesAt_C() - temperature_C_) * (1.0 - std::exp(-dt_s / hardware_.timeConstant_s));
}

std::pair<long long, long long> TempControllerDevice::readout() {
    const double t = temperature_C_ + gaussian(hardware_.noise_C);
    // With the defaults a reading is in hundredths of a degree (25.004 °C reads 2500), paired with
    // the present drive.
    return {std::llround(t * hardware_.countsPerDegree), drive_};
}

void TempControllerDevice::move(const MoveArgs& args) {
    // Drive is clamped to plus or minus maxDrive, 10000 by default, so the target moves at most
    // 100 °C from its base.
    drive_ = std::clamp(args.first, -hardware_.maxDrive, hardware_.maxDrive);
}

std::string TempControllerDevice::describe() const {
    return BusDevice::describe() + " temperature_C=" + formatG(temperature_C_, 9) +
           " settles_at_C=" + formatG(settlesAt_C(), 9) + " drive=" + std::to_string(drive_);
}

} // namespace qdx::sim
