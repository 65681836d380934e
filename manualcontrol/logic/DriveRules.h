#pragma once
// The hand moves of driven devices (barriers, dippers, stirrer, dispenser, elevator): speeds
// from a device's drive limits and the speed track bar, and what to do when a device reports
// one of its end switches.

#include <array>
#include <optional>

namespace qdx::manlogic {

// SI units per second at full speed, toward positive (close, up, go) and negative positions.
struct SpeedScale {
    double positive = 0.0;
    double negative = 0.0; // below 0
};

// From a record: positive drive limit / SI-to-drive factor 0, and -(negative limit / factor);
// nothing when the factor is 0.
std::optional<SpeedScale> speedScale(int positiveDriveLimit, int negativeDriveLimit,
                                     double siToDrive);

inline constexpr int kTrackMin = 1;
inline constexpr int kTrackMax = 10;

// The speeds of a track bar position: position x 0.1 of each scale.
SpeedScale trackSpeeds(int position, SpeedScale scale);

// Status bits of a driven device at its end switches.
inline constexpr int kAtHighEnd = 0x02; // closed, up
inline constexpr int kAtLowEnd = 0x04;  // open, down

enum class TravelAction { None, Stop, MovePositive, MoveNegative };

// A device that runs into the end it moves toward stops (unless Stop is down already); one
// that sits at the other end while moving away is sent its move again.
TravelAction endOfTravel(int status, int direction, bool stopDown);

// The elevator's buttons: "8" (the speed) with the lift's mask while pressed.
struct ElevatorButton {
    const char* name;
    const char* mask;
};
extern const std::array<ElevatorButton, 8> kElevatorButtons;
inline constexpr const char* kElevatorSpeed = "8";
inline constexpr const char* kElevatorStop = "0";

} // namespace qdx::manlogic
