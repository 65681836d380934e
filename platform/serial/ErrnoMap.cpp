#include "platform/serial/ErrnoMap.h"

#include <cerrno>

namespace qdx::serial_detail {

int windowsError(int err) {
    switch (err) {
    case 0:
        return 0;
    case ENOENT:
    case ENXIO:
    case ENODEV:
        return 2; // ERROR_FILE_NOT_FOUND: no such port
    case EMFILE:
    case ENFILE:
        return 4; // ERROR_TOO_MANY_OPEN_FILES
    case EACCES:
    case EPERM:
    case EBUSY:
    case EWOULDBLOCK:
        return 5; // ERROR_ACCESS_DENIED: what Windows says of a port in use
    case EBADF:
        return 6; // ERROR_INVALID_HANDLE: the line is closed
    case ENOMEM:
        return 8; // ERROR_NOT_ENOUGH_MEMORY
    case ENOTTY:
        return 1; // ERROR_INVALID_FUNCTION
    case EINVAL:
        return 87; // ERROR_INVALID_PARAMETER
    case ETIMEDOUT:
        return 258; // WAIT_TIMEOUT
    case EIO:
        return 1117; // ERROR_IO_DEVICE
    default:
        return 31; // ERROR_GEN_FAILURE
    }
}

} // namespace qdx::serial_detail
