#pragma once
// hadrix as the program it is, on the simulated instrument: COM1 points at the simulator's bus
// pseudo-terminal, clients are this process or children forked from it, and the bus log in the
// server's working folder shows every frame it sent.

#include "platform/process/Process.h"
#include "tests/support/ForkedChild.h"
#include "tests/support/SimulatorProcess.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qdx::test {

// The frames of a bus log: for each exchange, the lines of its frame parts.
std::vector<std::vector<std::string>> loggedFrames(const std::filesystem::path& log);
// A frame that gives every device MOVE 0.
bool stopsEveryDevice(const std::vector<std::string>& frame);

// Asks the system channel without being anybody's client.
std::int32_t query(int port, std::uint32_t wait_ms = 5000);

// A client in a child process, of the system's own kind (its sync event "QdxEvSyn.<channel>"):
// attaches to port 1, reports the result, and keeps reading bus cycles until it is killed.
int attachedClient(bool secondary, Beacon& beacon);
bool syncEventExists(bool secondary);

class Hadrix : public ::testing::Test {
protected:
    explicit Hadrix(SimulatorOptions options = {}) : sim(std::move(options)) {}
    void SetUp() override;
    void TearDown() override;

    virtual void beforeStart() {}
    // Starts hadrix in the folder; true once it serves its system channel.
    bool startServer();
    std::filesystem::path busLog() const { return folder / "0QDXLOG$.TXT"; }
    // The simulator's drive of a device ("state <address>").
    std::string drive(const std::string& address);

    SimulatorProcess sim;
    std::filesystem::path folder;
    std::unique_ptr<ChildProcess> server;
};

} // namespace qdx::test
