/*
 * Unix-domain stream sockets in which every wait is bounded by a deadline on the steady clock. The
 * server binds and listens under a restrictive umask and accepts nonblocking streams. A client
 * connects with a blocking socket, retrying while the server is missing, and then switches it to
 * nonblocking. readLine() and write() loop over recv and send, and wait with poll whenever the
 * socket would block. Each LocalStream owns its descriptor and closes it when destroyed, and the
 * server removes its path only when it got as far as listening.
 */
#include "platform/localsocket/LocalSocket.h"

#include "platform/ipc/Deadline.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace qdx {

namespace {

using SteadyClock = std::chrono::steady_clock;

// The path must fit with its terminating zero, which memset supplies: a path as long as sun_path
// or longer, or an empty one, is refused.
bool fillAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

// Waits for one of the events on fd; true when it came within the time-out.
bool waitFor(int fd, short events, int timeoutMs) {
    // The deadline is fixed once, so a poll interrupted by a signal waits only for the time still
    // left.
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        pollfd pfd{fd, events, 0};
        const int r = poll(&pfd, 1, ipc::millisecondsLeft(deadline));
        if (r < 0 && errno == EINTR)
            continue;
        // A timeout (0) and an error (-1) both give false. A hang-up or error event counts as
        // ready, so the caller's next recv or send reports it.
        return r > 0;
    }
}

} // namespace

LocalStream::~LocalStream() {
    ::close(fd_);
}

std::unique_ptr<LocalStream> LocalStream::connect(const std::string& path, int timeoutMs,
                                                  int* error) {
    sockaddr_un address;
    if (!fillAddress(path, address)) {
        if (error)
            *error = ENAMETOOLONG;
        return nullptr;
    }
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Each attempt uses a new socket, and a failed one is closed before the retry.
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            if (error)
                *error = errno;
            return nullptr;
        }
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            // The connect itself blocks; the stream is made nonblocking afterwards because
            // readLine() and write() wait through poll.
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            return std::unique_ptr<LocalStream>(new LocalStream(fd));
        }
        const int e = errno;
        ::close(fd);
        // Only ENOENT (no socket file yet) and ECONNREFUSED (no listener) are retried, every 10 ms
        // until the deadline. With timeoutMs 100 that is about ten attempts.
        if ((e != ENOENT && e != ECONNREFUSED) || ipc::millisecondsLeft(deadline) == 0) {
            if (error)
                *error = e;
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// For example, a buffer holding "ab\r\ncd" gives the line "ab" and keeps "cd" for the next call.
LocalStream::LineStatus LocalStream::readLine(std::string& line, int timeoutMs) {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // A line already in the buffer is returned before any recv, so a second line that arrived
        // with the first costs no wait.
        if (const auto end = buffer_.find('\n'); end != std::string::npos) {
            line.assign(buffer_, 0, end);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            buffer_.erase(0, end + 1);
            return LineStatus::Line;
        }
        char chunk[512];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n > 0) {
            buffer_.append(chunk, std::size_t(n));
            continue;
        }
        // The peer closed the stream; bytes after the last newline stay in buffer_ and are not
        // returned.
        if (n == 0)
            return LineStatus::Closed;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            return LineStatus::Closed;
        // Waits only for what is left of this call's deadline, so several partial chunks together
        // still take at most timeoutMs.
        if (!waitFor(fd_, POLLIN, ipc::millisecondsLeft(deadline)))
            return LineStatus::TimedOut;
    }
}

bool LocalStream::write(std::string_view data, int timeoutMs) {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    while (!data.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error rather than a SIGPIPE
        // signal.
        const ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
        if (n > 0) {
            data.remove_prefix(std::size_t(n));
            continue;
        }
        // A zero count, EAGAIN or EINTR waits for room to write; partial sends go round the loop
        // with what is left.
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (!waitFor(fd_, POLLOUT, ipc::millisecondsLeft(deadline)))
            return false;
    }
    return true;
}

LocalServer::LocalServer(const std::string& path) : path_(path) {
    sockaddr_un address;
    if (!fillAddress(path, address)) {
        error_ = ENAMETOOLONG;
        return;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error_ = errno;
        return;
    }
    // Only a socket file may be replaced; anything else at the path is left alone.
    struct stat st;
    // lstat does not follow a link at the path, so only a real socket file is removed.
    if (lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
        ::unlink(path.c_str());
    // With umask 0077 the socket file that bind creates can be reached only by its owner; the old
    // umask is put back straight away.
    const mode_t old = umask(0077);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    umask(old);
    if (!bound || ::listen(fd, 8) != 0) {
        error_ = errno;
        ::close(fd);
        return;
    }
    // fd_ is set only once listening works, and isListening() and the destructor depend on that.
    fd_ = fd;
}

LocalServer::~LocalServer() {
    // The path is removed only by a server that was listening, so one whose bind failed leaves
    // another server's file alone.
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
}

std::unique_ptr<LocalStream> LocalServer::accept(int timeoutMs) {
    // Waits for a pending client first, because the listening socket is nonblocking.
    if (fd_ < 0 || !waitFor(fd_, POLLIN, timeoutMs))
        return nullptr;
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    // A client that went away between the poll and the accept gives null.
    if (fd < 0)
        return nullptr;
    return std::unique_ptr<LocalStream>(new LocalStream(fd));
}

} // namespace qdx
