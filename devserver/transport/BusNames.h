#pragma once
// The names the bus log gives to addresses and command codes.

#include <cstdint>
#include <string>

namespace qdx {

// The server's name of the device type at the address.
std::string serverTypeName(std::uint8_t address);
// The name of a bus command code, "INVLID" for a code without one.
const char* busCommandName(std::uint8_t code);

} // namespace qdx
