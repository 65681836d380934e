/*
 * Simulates the circulator's command set and its bath temperature. command answers "status",
 * "in_pv_00" and "in_sp_00" with a text line. It applies "out_mode_05" and "out_sp_00" only in
 * remote mode and never answers them. Unknown lines get no answer, and step moves the bath toward
 * its target.
 */
#include "sim/Circulator.h"

#include "sim/WireText.h"

#include <cmath>

namespace qdx::sim {

namespace {

// statusNumber indexes this table, adding 2 for remote and 1 for running, so remote and running
// gives entry 3.
const char* const kStatusTexts[] = {"MANUAL STOP", "MANUAL START", "REMOTE STOP", "REMOTE START"};

// "name value": the value after the first blank.
std::optional<double> settingValue(std::string_view line, std::string_view name) {
    // The name must match exactly and be followed by one blank: "out_sp_00 25" gives 25, while
    // "out_sp_0025" does not match.
    if (line.substr(0, name.size()) != name || line.size() <= name.size() ||
        line[name.size()] != ' ')
        return std::nullopt;
    return scanDecimal(line.substr(name.size() + 1));
}

} // namespace

std::optional<std::string> Circulator::command(std::string_view line) {
    if (line == "status") {
        const int s = statusNumber();
        return "0" + std::to_string(s) + " " + kStatusTexts[s] + "\r\n";
    }
    if (line == "in_pv_00")
        return formatFixed(bath_C_, 2) + "\r\n";
    if (line == "in_sp_00")
        return formatFixed(setPoint_C_, 2) + "\r\n";
    if (const auto v = settingValue(line, "out_mode_05")) {
        if (remote_)
            running_ = *v == 1;
        return std::nullopt;
    }
    if (const auto v = settingValue(line, "out_sp_00")) {
        if (remote_)
            setPoint_C_ = *v;
        return std::nullopt;
    }
    return std::nullopt;
}

void Circulator::step(double dt_s) {
    const double target = running_ ? setPoint_C_ : room_C_;
    const double tau = running_ ? heatingTime_s_ : idleTime_s_;
    // This is a first-order lag that closes 1-exp(-dt/tau) of the gap each step. Running from 22
    // toward 20 with tau 120 s, a 120 s step covers 63.2% of the gap and leaves the bath at about
    // 20.74.
    bath_C_ += (target - bath_C_) * (1.0 - std::exp(-dt_s / tau));
}

std::string Circulator::describe() const {
    return std::string(" remote=") + (remote_ ? "1" : "0") + " running=" + (running_ ? "1" : "0") +
           " status=" + std::to_string(statusNumber()) + " set_point_C=" + formatG(setPoint_C_, 6) +
           " bath_C=" + formatG(bath_C_, 6);
}

} // namespace qdx::sim
