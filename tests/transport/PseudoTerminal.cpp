/*
 * Opens a pseudo-terminal pair in raw mode and gives the test byte-level access to the master end.
 * read gathers up to a count of bytes before one steady-clock deadline, and write loops until
 * every byte is taken. waitUntilSlaveReadable polls the test's own slave descriptor. The
 * constructor throws if openpty fails, so a built object always holds both descriptors.
 * closeMaster marks the master as -1, so the destructor's later close of it is skipped after a
 * test has hung the line up.
 */
#include "tests/transport/PseudoTerminal.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace qdx::test {

PseudoTerminal::PseudoTerminal() {
    char name[256] = {};
    // The test keeps a slave descriptor of its own, so the line stays up between opens.
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    slavePath_ = name;
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    // Raw mode is set through the slave, so the line neither echoes nor translates line ends, and
    // bytes reach the other side as written.
    termios tio{};
    ::tcgetattr(slave_, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave_, TCSANOW, &tio);
}

PseudoTerminal::~PseudoTerminal() {
    closeMaster();
    ::close(slave_);
}

std::vector<std::uint8_t> PseudoTerminal::read(std::size_t count,
                                               std::chrono::milliseconds within) {
    std::vector<std::uint8_t> got;
    // The deadline is fixed once, so all polls share the one budget rather than each getting
    // within again.
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (got.size() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // A used-up budget ends the loop with what has arrived, which may be fewer than count
        // bytes.
        if (left.count() <= 0)
            break;
        pollfd pfd{master_, POLLIN, 0};
        // A poll that times out or is interrupted goes round again; the next pass sees the expired
        // deadline and stops.
        if (::poll(&pfd, 1, int(left.count())) <= 0)
            continue;
        std::uint8_t buffer[1024];
        // Asks for no more than is still missing, so later bytes stay in the terminal: with count
        // 5 and 3 bytes already read, at most 2 are read.
        const ssize_t n = ::read(master_, buffer, std::min(sizeof buffer, count - got.size()));
        // End of file or a read error ends the loop, and the bytes gathered so far are returned.
        if (n <= 0)
            break;
        got.insert(got.end(), buffer, buffer + n);
    }
    return got;
}

void PseudoTerminal::write(const std::vector<std::uint8_t>& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(master_, data.data() + done, data.size() - done);
        // An interrupted write is retried without counting anything as done.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::runtime_error("write to the master failed");
        // A partial write advances the offset, and the loop sends the rest.
        done += std::size_t(n);
    }
}

void PseudoTerminal::write(const std::string& text) {
    write(bytes(text));
}

bool PseudoTerminal::waitUntilSlaveReadable(std::chrono::milliseconds within) {
    pollfd pfd{slave_, POLLIN, 0};
    // Only a result of 1 is true; a timeout gives 0 and an error gives -1, and both give false.
    return ::poll(&pfd, 1, int(within.count())) == 1;
}

void PseudoTerminal::closeMaster() {
    // The -1 mark makes a second call, as from the destructor, close nothing.
    if (master_ >= 0)
        ::close(master_);
    master_ = -1;
}

std::vector<std::uint8_t> bytes(const std::string& text) {
    // Each char becomes one byte, and NULs are kept because the range follows the string's size.
    return {text.begin(), text.end()};
}

} // namespace qdx::test
