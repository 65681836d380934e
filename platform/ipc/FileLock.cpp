#include "platform/ipc/FileLock.h"

#include "platform/ipc/Deadline.h"
#include "platform/ipc/ObjectNames.h"
#include "platform/ipc/WinError.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace qdx::ipc {

namespace {
// A look (isHeld) takes a shared lock for an instant, longer when the looking process is paused
// on a busy machine. An acquire that meets only looks tries again until they have ended; it
// gives up on looks that outlast this, or its own time-out when it has one.
constexpr std::uint32_t kLooksBound_ms = 2000;

// Shared, so that two processes looking at once never take each other for a holder.
bool heldOnDescriptor(int fd) {
    if (fd < 0)
        return false;
    const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}
} // namespace

FileLock FileLock::acquire(const std::string& name) {
    return acquireBefore(name, Deadline(kLooksBound_ms));
}

FileLock FileLock::acquireWithin(const std::string& name, std::uint32_t timeout_ms) {
    // flock has no time-out of its own: look again every few milliseconds until the end.
    constexpr long kPollNanos = 2000000L;
    const Deadline deadline(timeout_ms);
    for (;;) {
        // Looks are waited out within the time-out, never beyond it.
        FileLock lock = acquireBefore(name, deadline);
        if (lock.error() != kErrorAlreadyExists)
            return lock;
        if (deadline.hasPassed() || deadline.isImmediate())
            return FileLock(static_cast<std::int32_t>(kWaitTimeout));
        const timespec pause{0, kPollNanos};
        nanosleep(&pause, nullptr);
    }
}

bool FileLock::isHeld(const std::string& name) {
    std::filesystem::path file;
    if (runtimeFile(name, file) != kErrorSuccess)
        return false;
    return heldOnDescriptor(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
}

FileLock FileLock::acquireFile(const std::filesystem::path& file) {
    return take(::open(file.c_str(), O_RDONLY | O_CLOEXEC), Deadline(kLooksBound_ms));
}

bool FileLock::isFileHeld(const std::filesystem::path& file) {
    return heldOnDescriptor(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
}

FileLock FileLock::acquireBefore(const std::string& name, const Deadline& looksEnd) {
    std::filesystem::path file;
    if (const std::int32_t error = runtimeFile(name, file))
        return FileLock(error);
    return take(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600), looksEnd);
}

FileLock FileLock::take(int fd, const Deadline& looksEnd) {
    if (fd < 0)
        return FileLock(winErrorFromErrno(errno));
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            FileLock lock;
            lock.fd_ = fd;
            return lock;
        }
        const int err = errno;
        if (err != EWOULDBLOCK && err != EINTR) {
            ::close(fd);
            return FileLock(winErrorFromErrno(err));
        }
        // A shared lock of our own is refused only while a holder has it; beside looks alone
        // it is granted, and let go at once.
        if (err == EWOULDBLOCK) {
            const bool holder = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
            if (!holder)
                flock(fd, LOCK_UN);
            if (holder || looksEnd.hasPassed()) {
                ::close(fd);
                return FileLock(kErrorAlreadyExists);
            }
        }
        const timespec pause{0, 1000000L};
        nanosleep(&pause, nullptr);
    }
}

FileLock::FileLock(FileLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), error_(other.error_) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
        error_ = other.error_;
    }
    return *this;
}

FileLock::~FileLock() {
    release();
}

void FileLock::release() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

} // namespace qdx::ipc
