#pragma once
// The running simulator: the instrument on three pseudo-terminals (the bus, the pump and the
// circulator), each served by a thread of its own, and the control channel on a Unix socket.
// Replies leave at the wire speed of their line unless it runs fast.

#include "platform/localsocket/LocalSocket.h"
#include "platform/pty/PtyMaster.h"
#include "sim/ControlCommands.h"
#include "sim/Instrument.h"
#include "sim/SimClock.h"
#include "sim/StateStore.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qdx::sim {

struct SimulatorSettings {
    std::string chain = "default"; // preset name or chain file
    bool fast = false;             // answer at once instead of at wire speed
    double tick_s = 0;             // > 0: simulated time moves this much per bus frame only
    double timeScale = 1;          // simulated seconds per real second otherwise
    std::uint64_t seed = 1;
    bool noise = true;
    std::string stateFile;   // keeps EEPROM writes; empty: they last as long as the program
    std::string portsFile;   // receives the slave paths once everything is open
    std::string controlPath; // the control channel's socket; empty: none
};

class Simulator {
public:
    explicit Simulator(SimulatorSettings settings);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Builds the instrument, opens the lines and the control channel and starts serving; false
    // with the reason in error.
    bool start(std::string& error);
    // "bus=/dev/pts/N", "pump=...", "circulator=..." lines.
    std::string portsText() const;
    bool quitRequested() const { return quit_; }
    void stop();

private:
    enum class TextLine { Pump, Circulator };

    void serveBus();
    void serveText(TextLine which);
    void serveControl();
    void serveClient(std::unique_ptr<LocalStream> client);
    void send(PtyMaster& line, const std::string& bytes, std::size_t requestBytes, int baud);
    void saveState();
    bool writePortsFile(std::string& error) const;

    SimulatorSettings settings_;
    SimClock clock_;
    std::unique_ptr<Instrument> instrument_;
    std::unique_ptr<ControlCommands> commands_;
    std::optional<StateStore> state_;
    PtyMaster bus_, pump_, circulator_;
    std::unique_ptr<LocalServer> control_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> quit_{false};
    std::vector<std::thread> threads_;
    std::mutex clientsMutex_;
    std::vector<std::thread> clients_;
};

} // namespace qdx::sim
