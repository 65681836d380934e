/*
 * Forks test children only from a single-threaded parent, counting threads by the entries of
 * /proc/self/task. A held child waits on a close-on-exec pipe until release() writes one byte or
 * its bound passes. wait polls a pidfd within its bound and then reaps the child with waitpid,
 * caching the exit code. A Beacon moves ints over another pipe, one int per write.
 */
#include "tests/support/ForkedChild.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qdx::test {

namespace {
bool readable(int fd, std::chrono::milliseconds bound) {
    pollfd entry{fd, POLLIN, 0};
    // True only when poll reports the fd ready; a time-out gives 0 and an error gives -1, and both
    // give false.
    return poll(&entry, 1, static_cast<int>(bound.count())) == 1;
}

int threadsRunning() {
    int count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

void refuseBesideThreads() {
    // A thread just joined is still listed for a moment while the kernel ends it.
    const auto settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    int threads = threadsRunning();
    while (threads > 1 && std::chrono::steady_clock::now() < settled) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        threads = threadsRunning();
    }
    if (threads > 1)
        throw std::logic_error(
            "ForkedChild: the test process runs " + std::to_string(threads) +
            " threads. A child forked now keeps every lock they hold at the fork held for ever "
            "(the sanitizers' allocator takes such locks) and can hang. Fork it held, before the "
            "threads start (ForkedChild::held, then release()), or run it as a program of its "
            "own.");
}
} // namespace

ForkedChild::ForkedChild(const std::function<int()>& body) {
    refuseBesideThreads();
    fork(body);
}

ForkedChild::ForkedChild(Held, const std::function<int()>& body, std::chrono::milliseconds bound) {
    refuseBesideThreads();
    if (pipe2(release_, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    // The body runs in the child inside this call, so the captures by reference are still alive.
    fork([&] {
        char go = 0;
        // Both a time-out and end of file, where the read returns 0 once every write end is
        // closed, end the child with kNeverReleased.
        if (!readable(release_[0], bound) || read(release_[0], &go, 1) != 1)
            return kNeverReleased;
        return body();
    });
}

void ForkedChild::fork(const std::function<int()>& body) {
    pid_ = ::fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // A body that throws leaves code at kThrew. _exit skips atexit handlers and static
        // destructors, so the child never runs the test framework's teardown.
        int code = kThrew;
        try {
            code = body();
        } catch (...) {
        }
        _exit(code);
    }
}

ForkedChild::~ForkedChild() {
    // A child not yet reaped is killed and then reaped, within wait's default bound.
    if (!exit_) {
        kill();
        wait();
    }
    // Both ends of the release pipe are closed; a child that was not held keeps -1 in both.
    for (const int fd : release_)
        if (fd >= 0)
            close(fd);
}

void ForkedChild::release() {
    if (release_[1] < 0)
        throw std::logic_error("ForkedChild: only a held child is released");
    const char go = 1;
    if (write(release_[1], &go, 1) != 1)
        throw std::runtime_error("release failed");
}

void ForkedChild::kill() {
    if (!exit_)
        ::kill(pid_, SIGKILL);
}

std::optional<int> ForkedChild::wait(std::chrono::milliseconds bound) {
    if (exit_)
        return exit_;
    // A pidfd becomes readable when the process ends, which gives a bounded wait. waitpid then
    // finds the child already ended and returns at once.
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    if (pidfd < 0)
        throw std::runtime_error("pidfd_open failed");
    const bool ended = readable(pidfd, bound);
    close(pidfd);
    if (!ended)
        return std::nullopt;
    int status = 0;
    waitpid(pid_, &status, 0);
    // An end by signal, including kill(), gives -1. exit_ is cached, so later waits return it and
    // kill() does nothing.
    exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return exit_;
}

int awaitKill(std::chrono::milliseconds bound) {
    // A child that its test means to kill sleeps here; kNeverKilled as its exit code shows that
    // the kill never came.
    std::this_thread::sleep_for(bound);
    return ForkedChild::kNeverKilled;
}

Beacon::Beacon() {
    if (pipe2(fds_, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
}

Beacon::~Beacon() {
    close(fds_[0]);
    close(fds_[1]);
}

void Beacon::send(int value) {
    if (write(fds_[1], &value, sizeof value) != static_cast<ssize_t>(sizeof value))
        throw std::runtime_error("beacon write failed");
}

std::optional<int> Beacon::receive(std::chrono::milliseconds bound) {
    int value = 0;
    // Nothing is returned on a time-out or on a read shorter than one int.
    if (!readable(fds_[0], bound) || read(fds_[0], &value, sizeof value) != sizeof value)
        return std::nullopt;
    return value;
}

} // namespace qdx::test
