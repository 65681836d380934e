#pragma once
// Device types by bus address, as the whole system reads them: the address range gives the kind.

#include <string_view>

namespace qdx::sim {

enum class DeviceKind {
    Display,
    Balance,
    Ph,
    Spm,
    Barrier,
    Dispenser,
    Dipper,
    Stirrer,
    Elevator,
    PwmLight,
    Oscillator,
    TempCtlA,
    Adda,
    TempCtlB,
    TempCtlC,
    DigitalIo,
    Genout,
    Altern,
    Man,
    Unknown
};

struct DeviceTypeRow {
    std::string_view name; // the name clients give devices of this type
    int lowest;
    int highest;
    DeviceKind kind;
};

// The row whose inclusive range holds the address; the "Unknown" row (range 0..0) otherwise.
const DeviceTypeRow& deviceType(int address);

// Addresses the initial search of the bus master asks for.
inline constexpr int kFirstSearchAddress = 0x80;
inline constexpr int kLastSearchAddress = 0xF3;

} // namespace qdx::sim
