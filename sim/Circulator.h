#pragma once
// The bath circulator on its own line (4800 7E1): text commands ended by CR; reads are answered
// with a line ended by CR LF, settings are not answered. It takes settings only in remote mode;
// the bath follows the set point with a lag while it runs and drifts to the room otherwise.

#include <optional>
#include <string>
#include <string_view>

namespace qdx::sim {

class Circulator {
public:
    Circulator() = default;

    std::optional<std::string> command(std::string_view line);
    void step(double dt_s);
    std::string describe() const;

    void setRemote(bool remote) { remote_ = remote; }
    bool running() const { return running_; }
    double bath_C() const { return bath_C_; }

private:
    int statusNumber() const { return (remote_ ? 2 : 0) + (running_ ? 1 : 0); }

    bool remote_ = true;
    bool running_ = false;
    double setPoint_C_ = 20.0;
    double bath_C_ = 22.0;
    double room_C_ = 22.0;
    double heatingTime_s_ = 120.0;
    double idleTime_s_ = 900.0;
};

} // namespace qdx::sim
