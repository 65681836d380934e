#pragma once
// The status codes the device link reports are Windows codes: peers and stored texts compare
// against these numbers, so every errno is translated here, in one place.

#include <cstdint>

namespace qdx::ipc {

inline constexpr std::int32_t kErrorSuccess = 0;
inline constexpr std::int32_t kErrorFileNotFound = 2;
inline constexpr std::int32_t kErrorTooManyOpenFiles = 4;
inline constexpr std::int32_t kErrorAccessDenied = 5;
inline constexpr std::int32_t kErrorInvalidHandle = 6;
inline constexpr std::int32_t kErrorNotEnoughMemory = 8;
inline constexpr std::int32_t kErrorGenFailure = 31;
inline constexpr std::int32_t kErrorInvalidParameter = 87;
inline constexpr std::int32_t kErrorDiskFull = 112;
inline constexpr std::int32_t kErrorBusy = 170;
inline constexpr std::int32_t kErrorAlreadyExists = 183;
inline constexpr std::int32_t kErrorFilenameTooLong = 206;
inline constexpr std::int32_t kErrorTooManyPosts = 298;
inline constexpr std::int32_t kErrorIoDevice = 1117;
inline constexpr std::int32_t kErrorTimeout = 1460;

// Results of a wait, as the Windows wait functions give them.
inline constexpr std::uint32_t kWaitObject0 = 0;
inline constexpr std::uint32_t kWaitAbandoned = 0x80;
inline constexpr std::uint32_t kWaitTimeout = 258;
inline constexpr std::uint32_t kWaitFailed = 0xFFFFFFFF;

// A time-out in milliseconds that never expires.
inline constexpr std::uint32_t kInfinite = 0xFFFFFFFF;

// ENOENT 2, EACCES 5, EINVAL 87, EEXIST 183, ETIMEDOUT 258; anything unlisted is 31.
std::int32_t winErrorFromErrno(int err);
// The same for a serial port, read as a port is read on Windows: a port that another open
// holds (EBUSY, or the flock's EWOULDBLOCK) is 5, a device node without its device 2, a port
// that is not open 6.
std::int32_t winErrorFromPortErrno(int err);

} // namespace qdx::ipc
