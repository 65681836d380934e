#pragma once
// Windows error codes of failed line calls, as the system reports them to its clients.

namespace qdx::serial_detail {

// ENOENT 2, EACCES 5, EINVAL 87, EIO 1117, ...; anything unlisted is 31.
int windowsError(int err);

} // namespace qdx::serial_detail
