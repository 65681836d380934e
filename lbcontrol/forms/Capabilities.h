#pragma once
// What the instrument can do, derived once when the main window is first shown from the chain
// the device server reports: which troughs, dippers and heads exist, their maximum speeds, the
// auxiliary devices, and which dipper slot drives the BAM instead of dipping. Pure, so the
// rules are tested without a chain.

#include "lbcontrol/engine/MainWindowView.h"

#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>

namespace qdx::lbforms {

// A drive's own record: bus address, positive drive limit (record byte 84) and SI-to-drive
// factor 0 (byte 140).
struct DriveFacts {
    std::int32_t address = 0;
    std::int32_t positiveDriveLimit = 0;
    double siToDrive0 = 0;
};

// The chain as the main window sees it; absent devices are empty or false.
struct ChainFacts {
    bool balance0 = false;
    bool balance1 = false;
    std::optional<DriveFacts> barrier0;
    std::optional<DriveFacts> barrier1;
    std::array<std::optional<DriveFacts>, 3> dippers; // Dipper0, Dipper1, Dipper2
    bool altern0 = false;
    bool tempCtlA0 = false;
    bool tempCtlB0 = false;
    bool spm0 = false;
    bool ph0 = false;
    bool adda0 = false;
    bool man0 = false;
    bool extSpm = false; // LBDev.ExtSpm
    bool bam = false;    // LBDev.Bam
};

struct DerivedCapabilities {
    lbengine::Capabilities caps;
    // The dipper slot (0-2) whose device drives the BAM, or -1.
    int bamLiftSlot = -1;
    // Drives whose SI-to-drive factor is 0 or not finite ("Barrier0", "Dipper1", ...): their
    // maximum speed is 0.
    QStringList badDriveFactors;
};

// The address at which a dipper-type device drives the BAM's vertical stage.
inline constexpr std::int32_t kBamLiftAddress = 0xAA;

// True when the chain has one complete trough: a balance with its barrier.
bool hasCompleteTrough(const ChainFacts& chain);

// False when the SI-to-drive factor is 0 or not finite.
bool driveFactorUsable(const DriveFacts& drive);

// The first dipper slot (0-2) whose device sits at the lift's address, or -1.
int bamLiftSlot(const std::array<std::optional<DriveFacts>, 3>& dippers);

// Positive drive limit / SI-to-drive factor, in SI units per second; 0 when the factor is 0 or
// not finite.
double driveMaxSpeed(const DriveFacts& drive);

// The "Warning !" text naming the drives whose maximum speed is taken as 0.
QString badDriveFactorText(const QStringList& drives);

// The lift is taken out of the dipper slots before anything else is derived, so a lift in
// slot 1 never counts as the alternate head's second dipper.
DerivedCapabilities deriveCapabilities(const ChainFacts& chain);

} // namespace qdx::lbforms
