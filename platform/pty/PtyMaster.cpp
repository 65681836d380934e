#include "platform/pty/PtyMaster.h"

#include "platform/ipc/Deadline.h"
#include "platform/pty/FdIo.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace qdx {

PtyMaster::PtyMaster() {
    const int fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error_ = errno;
        return;
    }
    char name[128];
    if (grantpt(fd) != 0 || unlockpt(fd) != 0 || ptsname_r(fd, name, sizeof name) != 0) {
        error_ = errno;
        ::close(fd);
        return;
    }
    // The settings of the pair live with the slave; setting them here makes the line raw
    // until the program that opens it chooses its own.
    if (const int e = pty_detail::makeRaw(fd); e != 0) {
        error_ = e;
        ::close(fd);
        return;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        error_ = errno;
        ::close(fd);
        return;
    }
    fd_ = fd;
    slavePath_ = name;
}

PtyMaster::~PtyMaster() {
    if (fd_ >= 0)
        ::close(fd_);
}

long PtyMaster::read(void* buffer, std::size_t size, int timeoutMs) {
    if (fd_ < 0) {
        error_ = EBADF;
        return -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const int leftMs = ipc::millisecondsLeft(deadline);
        const pty_detail::ReadResult r = pty_detail::readSome(fd_, buffer, size, leftMs);
        switch (r.status) {
        case pty_detail::ReadStatus::Data:
            return long(r.count);
        case pty_detail::ReadStatus::TimedOut:
            return 0;
        case pty_detail::ReadStatus::Failed:
            error_ = r.error;
            return -1;
        case pty_detail::ReadStatus::HungUp:
            // Nobody holds the slave open: the master polls as hung up at once, so wait a
            // little before looking again instead of spinning.
            if (leftMs == 0)
                return 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(leftMs < 10 ? leftMs : 10));
            break;
        }
    }
}

bool PtyMaster::write(const void* data, std::size_t size, int timeoutMs) {
    if (fd_ < 0) {
        error_ = EBADF;
        return false;
    }
    const int e = pty_detail::writeAll(fd_, data, size, timeoutMs);
    if (e != 0)
        error_ = e;
    return e == 0;
}

} // namespace qdx
