/*
 * Emulates the pump's command interpreter and its motion. command parses one line addressed to
 * pump "1" into a state change or a read reply, and step turns speed and direction into head
 * counts over simulated time. Two volumes are kept apart: delivered_L_ uses the hardware's true
 * litres per count, while the reported volume multiplies the same counts by the host-set
 * calibration, so a wrong calibration shows as a gap between them. Speed and running take effect
 * only at the next step.
 */
#include "sim/Pump.h"

#include "sim/WireText.h"

#include <cmath>

namespace qdx::sim {

namespace {

const std::string kDone = "*";
const std::string kRefused = "#";

// The calibration's compact form: four digits of mantissa, then a two-digit positive exponent
// or "-" and one digit ("400001" = 4.000e+01, "1234-5" = 1.234e-05).
std::optional<double> readCompact(std::string_view text) {
    // Four mantissa digits plus at least one exponent character are required, which also keeps
    // exponent.front() below from touching an empty view.
    if (text.size() < 5)
        return std::nullopt;
    for (int i = 0; i < 4; ++i)
        if (text[std::size_t(i)] < '0' || text[std::size_t(i)] > '9')
            return std::nullopt;
    // The digits are read as d.ddd, so "4000" gives 4.000.
    const double mantissa = (text[0] - '0') + (text[1] - '0') / 10.0 + (text[2] - '0') / 100.0 +
                            (text[3] - '0') / 1000.0;
    std::string_view exponent = text.substr(4);
    int sign = 1;
    if (exponent.front() == '-') {
        sign = -1;
        exponent.remove_prefix(1);
    }
    // One or two exponent digits after an optional minus; "-" alone or three digits are refused.
    if (exponent.empty() || exponent.size() > 2)
        return std::nullopt;
    int e = 0;
    for (char c : exponent) {
        if (c < '0' || c > '9')
            return std::nullopt;
        e = e * 10 + (c - '0');
    }
    return mantissa * std::pow(10.0, sign * e);
}

} // namespace

Pump::Pump(const PumpHardware& hardware)
    : hardware_(hardware), calibration_(hardware.litresPerCount) {}

std::optional<std::string> Pump::command(std::string_view line) {
    if (line.empty() || line.front() != '1')
        return std::nullopt; // meant for another pump address
    const std::string_view c = line.substr(1);
    if (c.empty())
        return kRefused;
    if (c == "-" || c == "B")
        return kDone;
    if (c == "x!")
        return std::to_string(hardware_.version) + "\r\n";
    if (c == "!") {
        // Litres per second for each unit of speed, times 3.6e5, in thousandths for firmware
        // from version 2 on.
        const double perSpeed = hardware_.countsPerSpeedSecond * calibration_;
        // With the default hardware, perSpeed is 1/2400 x 4e-5, about 1.667e-8 L/s; times 3.6e5
        // that is 0.006, and version 150 scales it to 6e-6.
        const double rate = perSpeed * 3.6e5 * (hardware_.version >= 2 ? 0.001 : 1.0);
        return formatG(rate, 6) + "\r\n";
    }
    if (c == ":")
        return volumeText() + "\r\n";
    if (c.front() == 'D') {
        display_ = std::string(c.substr(1));
        return kDone;
    }
    if (c.front() == 'S') {
        const std::string_view digits = c.substr(1);
        // Speed is one to six plain decimal digits, at most 999999; a sign or any other character
        // is refused.
        if (digits.empty() || digits.size() > 6)
            return kRefused;
        long speed = 0;
        for (char d : digits) {
            if (d < '0' || d > '9')
                return kRefused;
            speed = speed * 10 + (d - '0');
        }
        speed_ = speed;
        return kDone;
    }
    if (c.front() == 'r') {
        const auto value = readCompact(c.substr(1));
        if (!value || *value <= 0)
            return kRefused;
        // The host sends millionths of a litre per count: "400001" is 40.00, stored as 4e-5 L.
        calibration_ = *value * 1e-6;
        return kDone;
    }
    if (c.size() == 1) {
        switch (c.front()) {
        case 'H':
            running_ = true;
            return kDone;
        case 'I':
            running_ = false;
            return kDone;
        case 'J':
            clockwise_ = true;
            return kDone;
        case 'K':
            clockwise_ = false;
            return kDone;
        case 'W':
            counts_ = 0;
            return kDone;
        default:
            // Any other single capital letter becomes the mode letter; the letters matched earlier
            // never reach here.
            if (c.front() >= 'A' && c.front() <= 'Z') {
                mode_ = c.front();
                return kDone;
            }
        }
    }
    return kRefused;
}

void Pump::step(double dt_s) {
    // While stopped or at speed 0, elapsed time moves nothing.
    if (!running_ || speed_ == 0)
        return;
    const double counts =
        double(speed_) * hardware_.countsPerSpeedSecond * dt_s * (clockwise_ ? 1.0 : -1.0);
    counts_ += counts;
    delivered_L_ += counts * hardware_.litresPerCount;
}

std::string Pump::volumeText() const {
    const double ml = reportedVolume_L() * 1000.0;
    // At least one millilitre either way is sent with "m", smaller volumes in microlitres with
    // "u": 0.5 mL goes out as formatG(500) plus "u".
    if (std::abs(ml) >= 1.0)
        return formatG(ml, 6) + "m";
    return formatG(ml * 1000.0, 6) + "u";
}

std::string Pump::describe() const {
    return std::string(" running=") + (running_ ? "1" : "0") + " speed=" + std::to_string(speed_) +
           " clockwise=" + (clockwise_ ? "1" : "0") + " mode=" + mode_ +
           " calibration_L=" + formatG(calibration_, 6) +
           " reported_L=" + formatG(reportedVolume_L(), 9) +
           " delivered_L=" + formatG(delivered_L_, 9) + " display=" + display_;
}

} // namespace qdx::sim
