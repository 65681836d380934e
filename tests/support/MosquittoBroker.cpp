/*
 * Runs mosquitto as a child process for one test. start chooses a loopback port when none was
 * given, choosing a fresh one on each try, and tryStart writes a scratch configuration and
 * launches the broker. It then polls until the broker accepts TCP connections or exits. After the
 * first success the port is fixed, so stop followed by start returns on the same port, and the
 * destructor stops the process.
 */
#include "tests/support/MosquittoBroker.h"

#include "platform/process/Process.h"
#include "tests/support/Eventually.h"
#include "tests/support/StopProcess.h"
#include "tests/support/TestEnvironment.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace qdx::test {

namespace {

constexpr auto kStartBound = std::chrono::milliseconds(10000);
constexpr int kTries = 5; // a chosen port can be taken before the broker binds it

// When findProgram finds nothing, the fixed system path is used.
QString brokerProgram() {
    const QString found = findProgram(QStringLiteral("mosquitto"));
    return found.isEmpty() ? QStringLiteral("/usr/sbin/mosquitto") : found;
}

// One connection attempt, allowed 200 ms to succeed.
bool accepts(int port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    return socket.waitForConnected(200);
}

} // namespace

// Listening on port 0 lets the system pick a port. The server closes on return, which frees the
// port, but something else can take it before the broker binds it.
int MosquittoBroker::freePort() {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("no free loopback port");
    return server.serverPort();
}

MosquittoBroker::MosquittoBroker(int port) : port_(port), chosePort_(port == 0) {
    start();
}

MosquittoBroker::~MosquittoBroker() {
    stop();
}

void MosquittoBroker::start() {
    // A given port gets one attempt. A chosen port gets up to kTries attempts, each with a newly
    // chosen port.
    for (int attempt = 0; attempt < kTries; ++attempt) {
        if (chosePort_)
            port_ = freePort();
        if (tryStart()) {
            chosePort_ = false; // a restart comes back on the same port
            return;
        }
        if (!chosePort_)
            break;
    }
    throw std::runtime_error("mosquitto did not start on 127.0.0.1:" + std::to_string(port_));
}

// The configuration is rewritten on each try, because the port may differ.
bool MosquittoBroker::tryStart() {
    const fs::path config = scratchDir("mosquitto") / "mosquitto.conf";
    {
        std::ofstream out(config);
        out << "listener " << port_ << " 127.0.0.1\n"
            << "allow_anonymous true\n"
            << "persistence false\n"
            << "log_dest stderr\n"
            << "log_type error\n"
            << "log_type warning\n";
    }
    process_ = std::make_unique<ChildProcess>(
        brokerProgram(),
        QStringList{QStringLiteral("-c"), QString::fromStdString(config.string())});
    // A nonzero error means the program could not be launched, so there is nothing to wait for.
    if (process_->error() != 0) {
        process_.reset();
        return false;
    }
    bool ended = false; // the port was taken, or the configuration refused
    const bool up = eventually(
        [&] {
            ended = process_->waitForExit(0).has_value();
            // Requiring running() as well as an accepted connection rules out the case where the
            // broker exited just after the exit check.
            return ended || (accepts(port_) && running());
        },
        kStartBound);
    // A poll that ended because the process exited counts as a failure, and stop still reaps that
    // process.
    if (up && !ended)
        return true;
    stop();
    return false;
}

bool MosquittoBroker::running() const {
    return process_ && process_->running();
}

void MosquittoBroker::stop() {
    if (!process_)
        return;
    stopProcess(*process_);
    process_.reset();
}

} // namespace qdx::test
