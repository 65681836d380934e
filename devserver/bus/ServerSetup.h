#pragma once
// The settings the Setup dialog keeps for the whole server: the port the clients use, the
// manual-control start options, and the external dispenser's candidate serial ports with the
// flag telling that one is selected. The Setup lock guards the dispenser choice between the
// window thread and the bus start of every port; the bus start warns when the settings were
// not read yet.

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

namespace qdx::bus {

// The sub-key of the start options below the server's settings (devlink::kOrvelKey).
inline constexpr const char* kOrvelStartupKey = "\\SOFTWARE\\Qdx\\Orvel\\1.0\\Startup";
// The serial port of the external dispenser, 0 for none.
inline constexpr const char* kDispenserComPortValue = "DispenserComPort";

struct DispenserChoice {
    std::vector<int> ports; // candidate serial ports, the chosen one first
    bool selected = false;
};

class ServerSetup {
public:
    static constexpr int kMaxCandidatePorts = 12;
    static constexpr int kDefaultComPort = 5;

    // The Setup lock; hold it while changing the dispenser choice.
    std::timed_mutex& lock() { return lock_; }
    // Under the lock.
    DispenserChoice& dispenser() { return dispenser_; }

    // A copy of the dispenser choice taken under the lock; false when the lock did not come
    // within the wait.
    bool copyDispenser(std::chrono::milliseconds wait, DispenserChoice& out);

    // Writes the port on which the external dispenser answered into "DispenserComPort", which
    // the Setup dialog offers at the next start; a failure changes nothing else.
    void saveDispenserPort(int port);

    void markSettingsRead() { settingsRead_.store(true); }
    bool settingsRead() const { return settingsRead_.load(); }

    int comPort = kDefaultComPort; // 1-4 COM1 to COM4, 5 the USB adapter
    bool autoStartManualControl = false;
    bool startManualControlMinimized = false;

private:
    std::timed_mutex lock_;
    DispenserChoice dispenser_;
    std::atomic<bool> settingsRead_{false};
};

} // namespace qdx::bus
