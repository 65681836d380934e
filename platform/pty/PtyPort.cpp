/*
 * Wraps one pseudo-terminal slave descriptor: the constructor opens it and makes it raw, read and
 * write leave the waiting to the pty_detail helpers and map their outcomes, and failures there or
 * in construction leave an errno value in error_ for error().
 */
#include "platform/pty/PtyPort.h"

#include "platform/pty/FdIo.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace qdx {

PtyPort::PtyPort(const std::string& path) {
    // O_NOCTTY keeps the line from becoming the process's controlling terminal; O_NONBLOCK keeps
    // calls on it from blocking, so any waiting rests on the timeouts given.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error_ = errno;
        return;
    }
    if (const int e = pty_detail::makeRaw(fd); e != 0) {
        error_ = e;
        ::close(fd);
        return;
    }
    fd_ = fd;
}

PtyPort::~PtyPort() {
    if (fd_ >= 0)
        ::close(fd_);
}

long PtyPort::read(void* buffer, std::size_t size, int timeoutMs) {
    const pty_detail::ReadResult r = pty_detail::readSome(fd_, buffer, size, timeoutMs);
    switch (r.status) {
    case pty_detail::ReadStatus::Data:
        return long(r.count);
    case pty_detail::ReadStatus::TimedOut:
        return 0;
    case pty_detail::ReadStatus::HungUp:
        // A hang-up has no errno of its own, so EIO stands for it.
        error_ = EIO;
        return -1;
    case pty_detail::ReadStatus::Failed:
        error_ = r.error;
        return -1;
    }
    return -1;
}

bool PtyPort::write(const void* data, std::size_t size, int timeoutMs) {
    const int e = pty_detail::writeAll(fd_, data, size, timeoutMs);
    if (e != 0)
        error_ = e;
    return e == 0;
}

void PtyPort::discardInput() {
    tcflush(fd_, TCIFLUSH);
}

bool PtyPort::waitReadable(int timeoutMs) const {
    pollfd pfd{fd_, POLLIN, 0};
    return poll(&pfd, 1, timeoutMs) == 1 && (pfd.revents & POLLIN);
}

int PtyPort::settings(termios& out) const {
    return tcgetattr(fd_, &out) == 0 ? 0 : errno;
}

} // namespace qdx
