#pragma once
// Windows error codes of failed line calls: the system's one errno map, read as a port is read
// on Windows (a port that another open holds is "access denied", a device node without its
// device "not found").

namespace qdx::serial_detail {

int windowsError(int err);

} // namespace qdx::serial_detail
