#pragma once
// The numbered EEPROM items every chain device keeps: its identity, limits, conversion factors
// and model text. The server reads them at bus start into each DeviceRecord (eeItems); the
// diagnostics program writes them with EEW.

namespace qdx::devlink {

enum EeItem : int {
    EE_SI_MOVE = 0,  // SI units to drive units: "%f" and "%.4g"
    EE_POS_SI = 1,   // data to SI units ("D2SI"): "%f" and "%.4g"
    EE_PDLIMIT = 2,  // positive drive limit: "%X" and upper-case hexadecimal
    EE_NDLIMIT = 3,  // negative drive limit, as item 2
    EE_POLIMIT = 4,  // positive output limit
    EE_NOLIMIT = 5,  // negative output limit
    EE_ID = 6,       // bus address, decimal
    EE_CPU = 7,      // processor
    EE_VERS = 8,     // firmware version, a decimal number
    EE_VERS_EXT = 9, // version extension
    EE_MINID = 10,   // lowest bus address the device accepts, decimal
    EE_MAXID = 11,   // highest bus address the device accepts, decimal
};

// Items without a name of their own ("OPT") that the system reads.
inline constexpr int kEeModel = 12;   // model text ("Barrier", "Stepping ...", "Sart ...")
inline constexpr int kEeReverse = 13; // "1" when the drive direction is reversed

// Of an 's' item the device keeps this many characters.
inline constexpr int kEeTextKept = 14;

} // namespace qdx::devlink
