#pragma once
// A pseudo-terminal for transport tests: the code under test opens the slave by its path, the
// test plays the instrument on the master.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace qdx::test {

class PseudoTerminal {
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    const std::string& slavePath() const { return slavePath_; }
    int master() const { return master_; }
    // The test's own descriptor of the slave: the same terminal the code under test opens.
    int slave() const { return slave_; }

    // Reads from the master until count bytes came or the time is up.
    std::vector<std::uint8_t> read(std::size_t count, std::chrono::milliseconds within);
    void write(const std::vector<std::uint8_t>& bytes);
    void write(const std::string& text);
    // Waits until bytes written to the master can be read on the slave side.
    bool waitUntilSlaveReadable(std::chrono::milliseconds within);
    // Hangs the line up: the slave's writes fail from now on.
    void closeMaster();

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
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
