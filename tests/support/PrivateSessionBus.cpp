/*
 * Runs dbus-daemon as a private session bus. It writes a configuration that listens on a short
 * unix socket path and activates services from a chosen folder, and points
 * DBUS_SESSION_BUS_ADDRESS at the bus before the daemon starts. It then probes until a connection
 * opens. Processes the daemon started are found by scanning /proc for its session, leaving out its
 * own forks and ended processes. Destruction ends those processes, then stops the daemon and
 * restores or unsets the previous address.
 */
#include "tests/support/PrivateSessionBus.h"

#include "platform/dbus/ActivationFile.h"
#include "platform/process/Process.h"
#include "tests/support/StopProcess.h"
#include "tests/support/TestEnvironment.h"

#include <QMap>
#include <QString>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace qdx::test {

namespace {

constexpr auto kStartBound = std::chrono::seconds(10);
constexpr auto kEndBound = std::chrono::seconds(5);

// A socket path must stay short: the runtime folder is.
fs::path socketPath() {
    // The counter is static, so buses made one after another in a process get distinct sockets:
    // bus-0, bus-1 and so on.
    static std::atomic<int> counter{0};
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Without XDG_RUNTIME_DIR, the system temporary folder is used.
    const fs::path dir = runtime ? fs::path(runtime) : fs::temp_directory_path();
    return dir / ("bus-" + std::to_string(counter++));
}

void writeConfig(const fs::path& file, const fs::path& socket, const fs::path& services) {
    std::ofstream out(file);
    // A session bus with EXTERNAL authentication, activation from the services folder, and a
    // default policy that allows any destination, owning any name and eavesdropping.
    out << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <keep_umask/>\n"
           "  <listen>unix:path="
        << socket.string()
        << "</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <servicedir>"
        << services.string()
        << "</servicedir>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
    // A failed open or write leaves the stream failed, and that is caught here after all output.
    if (!out)
        throw std::runtime_error("cannot write the bus configuration " + file.string());
}

// Fields of /proc/<pid>/stat after the command name, which may hold blanks.
std::vector<std::string> statFields(int pid) {
    // The last ')' ends the command name even if the name holds blanks or parentheses: "12 (a b) S
    // 1 12 12 …" yields S, 1, 12, 12 ….
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    // An unreadable stat file, as for a process that has gone, gives no fields.
    if (!std::getline(in, line))
        return {};
    std::istringstream rest(line.substr(line.rfind(')') + 1));
    std::vector<std::string> fields;
    for (std::string field; rest >> field;)
        fields.push_back(field);
    return fields; // [0] state, [1] parent, [2] group, [3] session
}

// The daemon forks before it runs a service; a fork not yet turned into the service (or its
// watcher) is the daemon itself, not something it started. The daemon kills the watcher once
// the service has its name, just after it has answered the start: a process whose name can no
// longer be read has gone, and is not counted either.
bool isDaemonForkOrGone(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string command;
    // A missing comm file counts as gone.
    return !std::getline(in, command) || command == "dbus-daemon";
}

} // namespace

bool processEnded(int pid) {
    const auto fields = statFields(pid);
    // No fields means the process has gone; Z is a zombie, and X is dead.
    return fields.empty() || fields[0] == "Z" || fields[0] == "X";
}

PrivateSessionBus::PrivateSessionBus(PrivateSessionBusOptions options)
    : servicesDir_(options.servicesDir.empty() ? fs::path(dbus::userServicesDir().toStdString())
                                               : options.servicesDir) {
    // The folder has to exist before the daemon reads it as its servicedir.
    fs::create_directories(servicesDir_);
    const fs::path socket = socketPath();
    const fs::path config = scratchDir("dbus") / "bus.conf";
    writeConfig(config, socket, servicesDir_);
    address_ = "unix:path=" + socket.string();

    // The previous address is kept so stopDaemon can restore it.
    if (const char* previous = std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        previousAddress_ = previous;
    // Set before the daemon starts, so the programs it starts find this bus too.
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    daemon_ = std::make_unique<ChildProcess>(
        QStringLiteral("dbus-daemon"),
        QStringList{QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                    QStringLiteral("--config-file=") + QString::fromStdString(config.string())});
    // stopDaemon also restores the environment before the throw.
    if (daemon_->error() != 0) {
        stopDaemon();
        throw std::runtime_error("cannot start dbus-daemon: error " +
                                 std::to_string(daemon_->error()));
    }

    // Probe names are unique across every bus in the process.
    static std::atomic<int> probes{0};
    const auto deadline = std::chrono::steady_clock::now() + kStartBound;
    while (!connection_) {
        const QString name = QStringLiteral("qdx-test-bus-%1").arg(probes++);
        auto probe = dbus::Connection::open(QString::fromStdString(address_), name);
        if (probe.isConnected()) {
            connection_ = probe;
            break;
        }
        probe.close();
        // The 10 ms exit wait also spaces out the probes. A daemon that has exited, or the 10 s
        // deadline passing, aborts the start.
        if (daemon_->waitForExit(10) || std::chrono::steady_clock::now() > deadline) {
            stopDaemon();
            throw std::runtime_error("the private session bus did not come up at " + address_);
        }
    }

    QMap<QString, QString> environment;
    for (const auto& [name, value] : options.activationEnvironment)
        environment.insert(QString::fromStdString(name), QString::fromStdString(value));
    QString error;
    // The environment is sent only when the options give one.
    if (!environment.isEmpty() && !connection_->setActivationEnvironment(environment, &error)) {
        stopDaemon();
        throw std::runtime_error("the bus refused the activation environment: " +
                                 error.toStdString());
    }
}

PrivateSessionBus::~PrivateSessionBus() {
    // Started processes are ended first, because finding them needs the daemon's pid.
    endStartedProcesses();
    stopDaemon();
}

std::vector<int> PrivateSessionBus::startedProcesses() const {
    std::vector<int> pids;
    if (!daemon_ || daemon_->pid() <= 0)
        return pids;
    // The daemon leads a session of its own; what it starts stays in it.
    const std::string session = std::to_string(daemon_->pid());
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        // Only the numeric entries of /proc are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const int pid = std::stoi(name);
        const auto fields = statFields(pid);
        // The size check guards the read of the session field.
        if (pid != daemon_->pid() && fields.size() > 3 && fields[3] == session &&
            !processEnded(pid) && !isDaemonForkOrGone(pid))
            pids.push_back(pid);
    }
    return pids;
}

void PrivateSessionBus::endStartedProcesses() {
    auto pids = startedProcesses();
    for (int pid : pids)
        ::kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + kEndBound;
    // Ended processes are dropped every 10 ms until none remain or 5 s pass.
    while (!pids.empty() && std::chrono::steady_clock::now() < deadline) {
        std::erase_if(pids, processEnded);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Only processes still running after the deadline get SIGKILL.
    for (int pid : pids)
        ::kill(pid, SIGKILL);
}

void PrivateSessionBus::stopDaemon() {
    // The fixture's own connection is closed before the daemon it talks to is stopped.
    if (connection_) {
        connection_->close();
        connection_.reset();
    }
    if (daemon_)
        stopProcess(*daemon_);
    daemon_.reset();
    // The variable is put back as it was before the bus, or removed if it was not set.
    if (previousAddress_)
        setenv("DBUS_SESSION_BUS_ADDRESS", previousAddress_->c_str(), 1);
    else
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

} // namespace qdx::test
