#pragma once
// Both ends of a pseudo-terminal for the transport tests: the code under test opens the slave by
// its path, the test plays the instrument on the master and keeps a slave end of its own, so the
// line stays up between opens and its settings can be read.

#include "platform/pty/PtyMaster.h"
#include "platform/pty/PtyPort.h"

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

std::vector<std::uint8_t> bytes(const std::string& text);

// A literal's bytes, NULs included.
template <std::size_t N> std::string raw(const char (&literal)[N]) {
    return std::string(literal, N - 1);
}
template <std::size_t N> std::vector<std::uint8_t> bytes(const char (&literal)[N]) {
    return bytes(raw(literal));
}

} // namespace qdx::test
