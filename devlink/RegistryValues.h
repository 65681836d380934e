#pragma once
// The registry values both sides of the link meet in (current user): the server's Setup
// writes the port the clients attach to, and the device module reads it.

namespace qdx::devlink {

inline constexpr const char* kOrvelKey = "\\SOFTWARE\\Qdx\\Orvel\\1.0";
// 1-4 the serial ports COM1 to COM4, 5 the USB adapter.
inline constexpr const char* kComPortValue = "ComPort";

} // namespace qdx::devlink
