#pragma once
// The data block of a port ("QDXSGRD%d"): an 8-byte header, then one 768-byte record per chain
// device in chain order. The server rewrites bytes 0-155, the word at 252 and bytes 256-767 of
// every record after each good bus cycle; bytes 156-251 belong to the clients, which write
// them straight into shared memory.

#include "devlink/WireDouble.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace qdx::devlink {

struct DataBlockHeader {
    std::int32_t firstRecord; // offset of record 0 from the start of the data area: 8
    std::int32_t recordCount; // chain devices
};

static_assert(sizeof(DataBlockHeader) == 8);
static_assert(offsetof(DataBlockHeader, firstRecord) == 0);
static_assert(offsetof(DataBlockHeader, recordCount) == 4);

struct DeviceRecord {
    std::int32_t address;            // bus address 0x80-0xF8; its range gives the device type
    std::int32_t status;             // status byte of the last reply, bits 0-6
    std::int32_t position;           // chain position, 0-based
    WireDouble version;              // firmware version (reply to VERS)
    char text0[24];                  // first field of the last reply
    char text1[24];                  // second field of the last reply
    std::int32_t raw0;               // first reply field as signed hexadecimal
    std::int32_t raw1;               // second reply field as signed hexadecimal
    std::int32_t negativeDriveLimit; // MOVE sends at least minus this as its first argument
    std::int32_t negativeDriveBound; // 0xFFFFFF, bound of the second MOVE argument
    std::int32_t positiveDriveLimit;
    std::int32_t positiveDriveBound; // 0xFFFFFF
    std::int32_t positiveOutputLimit;
    std::int32_t positiveOutputPair; // 0xFFFFFF
    std::int32_t negativeOutputLimit;
    std::int32_t negativeOutputPair; // 0xFFFFFF
    WireDouble value0;               // raw0 x dataToSi0
    WireDouble value1;               // raw1 x dataToSi1
    WireDouble dataToSi0;            // raw 0 to SI units
    WireDouble dataToSi1;            // raw 1 to SI units (1 / siToDrive0, or 0)
    WireDouble siToDrive0;           // SI value to the first MOVE argument
    WireDouble siToDrive1;           // SI value to the second MOVE argument (1 / dataToSi0, or 0)
    // Client-owned: read live by a controller installed on the device.
    WireDouble setPoint;          // target of the controller, or the value a display shows
    WireDouble lowerLimit;        // a regulator's output stays at or above -(limit scale x this)
    WireDouble upperLimit;        // ... and at or below limit scale x this
    unsigned char clientArea[72]; // never read by the server
    std::int32_t eeItemCount;     // reply to DEVCAP
    char eeItems[32][16];         // item d: the reply to EER d; item 12 is the model text
};

inline constexpr std::size_t kDeviceRecordSize = 768;
// The bytes 156-251 that the server leaves as the clients wrote them.
inline constexpr std::size_t kClientBytesBegin = 156;
// The head of a record, bytes 0-155: address, status, version, limits, values and factors.
inline constexpr std::size_t kRecordHeadBytes = kClientBytesBegin;
inline constexpr std::size_t kClientBytesEnd = 252;
// What a port worker requests per device for its data block.
inline constexpr std::int32_t kDataBlockBytesPerDevice = 1536;

static_assert(std::is_trivially_copyable_v<DeviceRecord>);
static_assert(std::is_standard_layout_v<DeviceRecord>);
static_assert(sizeof(DeviceRecord) == kDeviceRecordSize);
static_assert(offsetof(DeviceRecord, address) == 0);
static_assert(offsetof(DeviceRecord, status) == 4);
static_assert(offsetof(DeviceRecord, position) == 8);
static_assert(offsetof(DeviceRecord, version) == 12);
static_assert(offsetof(DeviceRecord, text0) == 20);
static_assert(offsetof(DeviceRecord, text1) == 44);
static_assert(offsetof(DeviceRecord, raw0) == 68);
static_assert(offsetof(DeviceRecord, raw1) == 72);
static_assert(offsetof(DeviceRecord, negativeDriveLimit) == 76);
static_assert(offsetof(DeviceRecord, negativeDriveBound) == 80);
static_assert(offsetof(DeviceRecord, positiveDriveLimit) == 84);
static_assert(offsetof(DeviceRecord, positiveDriveBound) == 88);
static_assert(offsetof(DeviceRecord, positiveOutputLimit) == 92);
static_assert(offsetof(DeviceRecord, positiveOutputPair) == 96);
static_assert(offsetof(DeviceRecord, negativeOutputLimit) == 100);
static_assert(offsetof(DeviceRecord, negativeOutputPair) == 104);
static_assert(offsetof(DeviceRecord, value0) == 108);
static_assert(offsetof(DeviceRecord, value1) == 116);
static_assert(offsetof(DeviceRecord, dataToSi0) == 124);
static_assert(offsetof(DeviceRecord, dataToSi1) == 132);
static_assert(offsetof(DeviceRecord, siToDrive0) == 140);
static_assert(offsetof(DeviceRecord, siToDrive1) == 148);
static_assert(offsetof(DeviceRecord, setPoint) == kClientBytesBegin);
static_assert(offsetof(DeviceRecord, lowerLimit) == 164);
static_assert(offsetof(DeviceRecord, upperLimit) == 172);
static_assert(offsetof(DeviceRecord, clientArea) == 180);
static_assert(offsetof(DeviceRecord, eeItemCount) == kClientBytesEnd);
static_assert(offsetof(DeviceRecord, eeItems) == 256);

// One device's live values as a client reads them; not shared.
struct DeviceReading {
    std::int32_t status = -1; // record offset 4; -1 when unreadable
    double value0 = 0.0;      // record offset 108
    double value1 = 0.0;      // record offset 116
};

} // namespace qdx::devlink
