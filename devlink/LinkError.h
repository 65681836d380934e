#pragma once
// The device link's own status codes (bit 0x20000000 set) and the text of any status code the
// link reports: its own, a Windows error code, or neither.

#include <cstdint>
#include <string>

namespace qdx::devlink {

inline constexpr std::int32_t kLinkErrorBit = 0x20000000;

enum LinkError : std::int32_t {
    leSerialTimeout = 0x20000001,
    leReceiverOverflow = 0x20000002,
    leClosedPort = 0x20000003,
    leParseMutexTimeout = 0x20000004,
    leParseMutexAbandoned = 0x20000005,
    leBadIdMarker = 0x20000006,
    leFatalDeviceStatus = 0x20000007,
    leControllerMutexTimeout = 0x20000008,
    leControllerMutexAbandoned = 0x20000009,
    leInfoMutexTimeout = 0x2000000A,
    leInfoMutexAbandoned = 0x2000000B,
    leDataMutexTimeout = 0x2000000C,
    leDataMutexAbandoned = 0x2000000D,
    lePortNotOpen = 0x2000000E,
    leNoDevicesFound = 0x2000000F,
    leBadIdAtInit = 0x20000010,
    leBadId = 0x20000011,
    leResponseErrors = 0x20000012,
    leNotReady = 0x20000016,
    leNoPort = 0x20000017,
    leThreadCreation = 0x20000018,
    leCommandPipes = 0x20000019,
    leMainPipe = 0x2000001A,
    leControlThreadDied = 0x2000001B,
    leMainPipeDied = 0x2000001C,
    leUnknownCommand = 0x2000001D,
    leNoDevice = 0x2000001E,
    leNotDisplay = 0x2000001F,
    leTooManyReaders = 0x20000020,
    leClientAliveMutex = 0x20000021,
    leOtherClients = 0x20000022,
    leBadSourceIndex = 0x20000023,
    leIllegalCommand = 0x20000024,
    leCommandTooLong = 0x20000025,
    leMainChannelOpen = 0x20000026,
    leMainChannelWrite = 0x20000027,
    leDataChannelOpen = 0x20000028,
    leCommandChannelOpen = 0x20000029,
};

inline constexpr int kLinkErrorCount = 38;

// The link's text for a code with bit 0x20000000, the Windows message otherwise, and
// "Unknown error code:0x%lx" (the code as 32 bits) for a code in neither table.
std::string ErrorText(std::int32_t code);

// The built-in table of Windows messages; null for a code it does not hold (258 among them).
const char* windowsMessage(std::int32_t code);

} // namespace qdx::devlink
