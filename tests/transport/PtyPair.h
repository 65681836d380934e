#pragma once
// Both ends of a pseudo-terminal for the transport tests: the code under test opens the slave by
// its path, the test plays the instrument on the master and keeps a slave end of its own, so the
// line stays up between opens and its settings can be read.

#include "platform/pty/PtyMaster.h"
#include "platform/pty/PtyPort.h"
#include "tests/support/Bytes.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qdx::test {

struct PtyPair {
    PtyPair();

    const std::string& slavePath() const { return path; }
    // Reads from the master until count bytes came or the time is up.
    std::vector<std::uint8_t> read(std::size_t count, std::chrono::milliseconds within);
    // Writes to the master; throws when the line takes nothing.
    void write(const std::string& text);
    // Hangs the line up: the slave's writes fail from now on.
    void hangUp() { master.reset(); }

    std::unique_ptr<PtyMaster> master;
    std::string path;
    PtyPort slave;
};

} // namespace qdx::test
