#pragma once
// The peristaltic pump on its own line (9600 8N1): commands are the pump address "1", a
// command text and a carriage return; most are answered "*" (done) or "#" (refused), reads
// with a number and CR LF. It counts what it pumps in turns of its head and reports the volume
// with the calibration the host sent it.

#include <optional>
#include <string>
#include <string_view>

namespace qdx::sim {

struct PumpHardware {
    double countsPerSpeedSecond = 1.0 / 2400; // head counts per second for each unit of speed
    double litresPerCount = 4e-5;             // what one count really delivers
    int version = 150;
};

class Pump {
public:
    explicit Pump(const PumpHardware& hardware = {});

    // One command line without its carriage return; the reply to send, or nothing.
    std::optional<std::string> command(std::string_view line);
    void step(double dt_s);
    std::string describe() const;

    // Litres the pump reports since its counter was reset ("W").
    double reportedVolume_L() const { return counts_ * calibration_; }

private:
    std::string volumeText() const;

    PumpHardware hardware_;
    bool running_ = false;
    bool clockwise_ = true;
    long speed_ = 0;
    char mode_ = 'L';
    std::string display_;
    double calibration_; // litres per count as the host set it ("r")
    double counts_ = 0;  // since the last reset
    double delivered_L_ = 0;
};

} // namespace qdx::sim
