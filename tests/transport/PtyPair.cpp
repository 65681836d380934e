/*
 * Builds both ends of a pseudo-terminal from the platform's PtyMaster and PtyPort, and lets a test
 * read and write the master with time limits. The constructor throws unless both ends opened.
 */
#include "tests/transport/PtyPair.h"

#include "platform/ipc/Deadline.h"

#include <stdexcept>

namespace qdx::test {

namespace {
constexpr int kWrite_ms = 2000;
} // namespace

// Initializers run in header declaration order: the master is made first, its slave path is
// copied, and only then is the slave opened by that path.
PtyPair::PtyPair() : master(std::make_unique<PtyMaster>()), path(master->slavePath()), slave(path) {
    if (!master->isOpen() || !slave.isOpen())
        throw std::runtime_error("no pseudo-terminal");
}

std::vector<std::uint8_t> PtyPair::read(std::size_t count, std::chrono::milliseconds within) {
    std::vector<std::uint8_t> got;
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (got.size() < count) {
        // Zero means the deadline has passed; otherwise the time left is passed on to each master
        // read.
        const int left = ipc::millisecondsLeft(deadline);
        if (left == 0)
            break;
        std::uint8_t buffer[1024];
        const long n = master->read(buffer, std::min(sizeof buffer, count - got.size()), left);
        // A negative count ends the loop, and the bytes already read are returned.
        if (n < 0)
            break;
        got.insert(got.end(), buffer, buffer + n);
    }
    return got;
}

void PtyPair::write(const std::string& text) {
    // Each write gets a fixed two-second limit, and a false result from the master throws.
    if (!master->write(text.data(), text.size(), kWrite_ms))
        throw std::runtime_error("write to the master failed");
}

} // namespace qdx::test
