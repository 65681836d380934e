/*
 * Turns POSIX errno values into the Windows codes that the link reports, with any value not listed
 * becoming 31.
 */
#include "platform/ipc/WinError.h"

#include <cerrno>

namespace qdx::ipc {

std::int32_t winErrorFromErrno(int err) {
    switch (err) {
    case 0:
        return kErrorSuccess;
    case ENOENT:
        return kErrorFileNotFound;
    case EMFILE:
    case ENFILE:
        return kErrorTooManyOpenFiles;
    case EACCES:
    case EPERM:
        return kErrorAccessDenied;
    case ENOMEM:
        return kErrorNotEnoughMemory;
    case EINVAL:
        return kErrorInvalidParameter;
    case ENOSPC:
        return kErrorDiskFull;
    case EBUSY:
        return kErrorBusy;
    case EEXIST:
        return kErrorAlreadyExists;
    case ENAMETOOLONG:
        return kErrorFilenameTooLong;
    case ETIMEDOUT:
        // A timed-out wait is reported as the wait result 258, which is stored unsigned and cast
        // here.
        return static_cast<std::int32_t>(kWaitTimeout);
    case EIO:
        return kErrorIoDevice;
    default:
        return kErrorGenFailure;
    }
}

// Checks the port-specific meanings first and passes every other errno to the general table.
std::int32_t winErrorFromPortErrno(int err) {
    switch (err) {
    case EBUSY:
    case EWOULDBLOCK:
        return kErrorAccessDenied;
    case ENXIO:
    case ENODEV:
        return kErrorFileNotFound;
    case EBADF:
        return kErrorInvalidHandle;
    default:
        return winErrorFromErrno(err);
    }
}

} // namespace qdx::ipc
