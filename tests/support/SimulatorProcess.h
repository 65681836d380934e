#pragma once
// The simulated instrument as a test's peer: starts qdxsim in a scratch folder, waits until its
// three lines are open, and talks to its control channel. Later end-to-end tests point the
// device server's port map at busPath().

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qdx {
class ChildProcess;
class LocalStream;
} // namespace qdx

namespace qdx::test {

struct SimulatorOptions {
    std::string chain = "default"; // a preset name or a chain file
    bool fast = true;              // replies at once; false: at the wire speed of each line
    double tick_s = 0;             // > 0: simulated time moves by this per bus frame and by
                                   // control("advance S") only
    std::vector<std::string> extraArguments;
};

class SimulatorProcess {
public:
    // Starts the simulator; throws std::runtime_error when it does not come up within 10 s.
    explicit SimulatorProcess(SimulatorOptions options = {});
    // Stops it (SIGTERM, then SIGKILL) and reaps it.
    ~SimulatorProcess();
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    // Slave paths of the three pseudo-terminals.
    const std::string& busPath() const { return busPath_; }
    const std::string& pumpPath() const { return pumpPath_; }
    const std::string& circulatorPath() const { return circulatorPath_; }
    // The simulator's folder and the file that keeps its EEPROM items across restarts.
    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path stateFile() const { return folder_ / "qdxsim.state"; }

    // One control command and its one-line reply ("ok ..." or "error ..."); throws
    // std::runtime_error when the channel is gone or silent for 5 s.
    std::string control(const std::string& line);

    // Stops the simulator and starts it again in the same folder with the same state file; the
    // lines get new paths.
    void restart();
    void stop();
    bool running() const;

private:
    void start();

    SimulatorOptions options_;
    std::filesystem::path folder_;
    std::string controlPath_;
    std::unique_ptr<ChildProcess> process_;
    std::unique_ptr<LocalStream> control_;
    std::string busPath_, pumpPath_, circulatorPath_;
};

// The text after " key=" in a control reply, up to the next blank; nothing when the reply has
// no such key.
std::optional<std::string> replyField(const std::string& reply, const std::string& key);
// The chain addresses of a "devices" reply, in chain order.
std::vector<int> replyAddresses(const std::string& reply);

// What an end-to-end test of a client program sets up around the simulator: its bus line as
// COM1, the clients' port ("ComPort") 1, and the project's programs on PATH, where a client
// that finds no device server running looks for one. False when COM1 or the port cannot be
// set.
bool useAsComPort1(const SimulatorProcess& simulator);

} // namespace qdx::test
