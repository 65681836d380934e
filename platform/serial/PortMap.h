#pragma once
// Where the serial port "COM<n>" lives on this machine: the registry value "COM<n>" (a string,
// the device path) under the current user's key "SOFTWARE\Qdx\Orvel\1.0\Ports", else
// /dev/ttyS<n-1>. The start command and the tests point ports at the simulator's
// pseudo-terminals this way.

#include <QString>

#include <optional>

namespace qdx {

inline constexpr const char* kSerialPortMapKey = "SOFTWARE\\Qdx\\Orvel\\1.0\\Ports";

// The device path of port n (n >= 1).
QString serialPortPath(int n);
// Points port n at a device path; false when the registry cannot be written.
bool setSerialPortPath(int n, const QString& path);

// The number of a port name "COM<n>" (any case, n >= 1); empty for any other name.
std::optional<int> comPortNumber(const QString& portName);

} // namespace qdx
