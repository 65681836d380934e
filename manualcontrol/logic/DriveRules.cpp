/*
 * Holds the elevator button table and the pure drive rules. speedScale turns a record's drive
 * limits into SI speeds, trackSpeeds scales them by the track bar position, and endOfTravel picks
 * the reaction to a device's end-switch bits.
 */
#include "manualcontrol/logic/DriveRules.h"

namespace qdx::manlogic {

const std::array<ElevatorButton, 8> kElevatorButtons = {{
    {"BElev0U", "80"},
    {"BElev0D", "C0"},
    {"BElev1U", "20"},
    {"BElev1D", "30"},
    {"BElev2U", "8"},
    {"BElev2D", "C"},
    {"BElev3U", "2"},
    {"BElev3D", "3"},
}};

std::optional<SpeedScale> speedScale(int positiveDriveLimit, int negativeDriveLimit,
                                     double siToDrive) {
    if (siToDrive == 0.0)
        return std::nullopt;
    // Example: limits 1000 and 500 with factor 200000 give 0.005 and -0.0025.
    return SpeedScale{positiveDriveLimit / siToDrive, -(negativeDriveLimit / siToDrive)};
}

SpeedScale trackSpeeds(int position, SpeedScale scale) {
    // Position 10 gives the full scale and 1 a tenth; positions outside 1 to 10 are not clamped.
    return {position * 0.1 * scale.positive, position * 0.1 * scale.negative};
}

TravelAction endOfTravel(int status, int direction, bool stopDown) {
    const bool high = (status & kAtHighEnd) != 0;
    const bool low = (status & kAtLowEnd) != 0;
    // With Stop already down, this check is skipped and a device at the end it moves toward gets
    // None.
    if (!stopDown && ((high && direction == 1) || (low && direction == -1)))
        return TravelAction::Stop;
    if (high && direction == -1)
        return TravelAction::MoveNegative;
    if (low && direction == 1)
        return TravelAction::MovePositive;
    return TravelAction::None;
}

} // namespace qdx::manlogic
