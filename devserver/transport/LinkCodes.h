#pragma once
// The link's own error codes that the transports return.

#include <cstdint>

namespace qdx {

inline constexpr std::int32_t kLinkSerialTimeout = 0x20000001;
inline constexpr std::int32_t kLinkClosedPort = 0x20000003;
inline constexpr std::int32_t kLinkNoPort = 0x20000017;

} // namespace qdx
