#pragma once
// Device types by bus address, with the names clients give devices ("Balance0") and the
// names the server logs, and the naming of a chain's devices. Clients type a published record
// by its address, except the external dispenser's.

#include <string>
#include <vector>

namespace qdx::devlink {

struct DeviceRecord;

enum DeviceType : int {
    dtDisplay = 0,
    dtBalance = 1,
    dtPh = 2,
    dtSpm = 3,
    dtBarrier = 4,
    dtDispenser = 5,
    dtDipper = 6,
    dtStirrer = 7,
    dtElevator = 8,
    dtPwmLight = 9,
    dtOscillator = 10,
    dtTempCtlA = 11,
    dtAdda = 12,
    dtTempCtlB = 13,
    dtTempCtlC = 14,
    dtDigitalIo = 15,
    dtGenout = 16,
    dtAltern = 17,
    dtMan = 18,
    dtUnknown = 19,
};

// Room for every type in per-type tables.
inline constexpr int kDeviceTypeSlots = 20;

struct DeviceTypeRow {
    const char* name;
    int lowest;  // inclusive
    int highest; // inclusive
    DeviceType type;
};

// The first row whose range holds the address, else the "Unknown" row; client names.
DeviceTypeRow LookupDeviceType(int address);
// The same with the names the server logs ("pH-meter", "A/D - D/A").
DeviceTypeRow lookupServerDeviceType(int address);
const char* DeviceTypeName(int address);

// The client row of a type; the "Unknown" row for any other number.
DeviceTypeRow deviceTypeRow(int type);

// The external dispenser, a pump on a serial line of its own, is published at a barrier's
// address, 0xA3, but keeps 0 in both MOVE bounds (offsets 80 and 88), where the bus start
// leaves 0xFFFFFF on every device of the bus.
inline constexpr int kExternalDispenserAddress = 0xA3;
bool isExternalDispenser(const DeviceRecord& record);
// The type of a published record: its address's, Dispenser for the external dispenser.
DeviceType recordDeviceType(const DeviceRecord& record);

// The name of each device of a chain, in the order given: its type's client name and its
// index among the devices of that type in ascending address order ("%s%d": "Balance0").
std::vector<std::string> deviceNames(const std::vector<int>& addresses);

} // namespace qdx::devlink
