#pragma once
// A private session bus for one test process: dbus-daemon listening in the test's runtime
// folder, activating services from a folder the test controls (by default the user's services
// folder inside the test's XDG data folder, where "vexel -RegServer" writes its file).
// DBUS_SESSION_BUS_ADDRESS names it while it lives.
//
// Programs the bus starts inherit the daemon's environment and working folder: the test's XDG
// folders, QT_QPA_PLATFORM=offscreen and QDX_NAMESPACE come from the test environment, and
// activationEnvironment adds more (QDX_AUDIO=sim). On destruction the bus first ends what it
// started (they run in its session), then itself.
//
// One per test case: Qt keeps the first session-bus connection of a process, and every case
// runs in a process of its own.

#include "platform/dbus/Connection.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qdx {
class ChildProcess;
}

namespace qdx::test {

struct PrivateSessionBusOptions {
    std::map<std::string, std::string> activationEnvironment;
    std::filesystem::path servicesDir; // empty: qdx::dbus::userServicesDir()
};

class PrivateSessionBus {
public:
    // Starts the bus; throws std::runtime_error when it does not answer within 10 s.
    explicit PrivateSessionBus(PrivateSessionBusOptions options = {});
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    const std::string& address() const { return address_; }
    const std::filesystem::path& servicesDir() const { return servicesDir_; }
    // A connection of the fixture's own, for looking at names.
    const dbus::Connection& connection() const { return *connection_; }

    // Process ids of what the bus started that still runs.
    std::vector<int> startedProcesses() const;
    // Ends them: SIGTERM, then SIGKILL for what still runs after 5 s.
    void endStartedProcesses();

private:
    void stopDaemon();

    std::filesystem::path servicesDir_;
    std::string address_;
    std::optional<std::string> previousAddress_;
    std::unique_ptr<ChildProcess> daemon_;
    std::optional<dbus::Connection> connection_;
};

// Whether a process has ended (gone, or a zombie nobody reaped yet).
bool processEnded(int pid);

} // namespace qdx::test
