#pragma once
// The heart of the device server: the system channel "QdxSystem" with the thread that serves
// its connect, disconnect and query requests, and the table of the eight ports (1-4 the serial
// ports "COM1"-"COM4", 5-8 the USB adapters "USB1"-"USB4") whose workers it starts and stops.

#include "devlink/ChannelNames.h"
#include "devlink/MessageQueue.h"
#include "devserver/bus/QdxDevExt.h"
#include "devserver/bus/ServerSetup.h"
#include "devserver/bus/ServerUi.h"
#include "devserver/core/BusPorts.h"
#include "devserver/core/PortEntry.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

namespace qdx::server {

// The waits of the server core. Production uses these values; unit tests shorten them.
struct ServerTimings {
    std::uint32_t systemReceive_ms = 1000; // one wait of the system channel for a request
    std::uint32_t replyWait_ms = 5000;     // a reply that no client takes is dropped after it
    std::chrono::milliseconds workerStop{10000};
};

class ServerCore {
public:
    static constexpr int kPorts = devlink::kPorts;
    static constexpr int kFirstUsbPort = 5;
    static constexpr std::int32_t kPortFlag = 0x100; // ignored by query and the disconnects

    ServerCore(bus::ServerSetup& setup, bus::ServerUi& ui, BusPorts& ports,
               ServerTimings timings = {});
    // Stops serving: every worker first, then the system channel.
    ~ServerCore();
    ServerCore(const ServerCore&) = delete;
    ServerCore& operator=(const ServerCore&) = delete;

    // Creates the system channel; 0, or 0x2000001A when it cannot be created.
    std::int32_t OpenServerChannels();
    // Starts the system-channel thread.
    void start();
    // The server's own stop: every running port is asked to stop at once, and the thread ends
    // within its receive wait, stopping every worker and deleting the channel. Nothing outside
    // the server can ask for it.
    void stop();
    // The system-channel thread serves requests.
    bool serving() const { return serving_.load(); }
    // Some port has a running worker.
    bool hasActivePorts() const;

    // One request of the system channel; the result of its reply.
    std::int32_t serveSystemRequest(std::span<const std::uint8_t> request);
    std::int32_t ConnectPort(int port, bool secondary);
    std::int32_t DisconnectPort(int port, bool secondary, bool force);
    std::int32_t queryPort(int port);

    // For the port workers.
    bus::ServerUi& ui() { return ui_; }
    const ServerTimings& timings() const { return timings_; }
    bus::BusContext makeBusContext();
    std::unique_ptr<bus::QdxSys> openBus(const QString& portName);
    std::unique_ptr<guard::LineGuard> guardLine(const bus::QdxSys& bus, std::string& error,
                                                guard::LineGuard::Unguarded unguarded) {
        return ports_.guardLine(bus, error, std::move(unguarded));
    }
    // Checks both clients' liveness locks under the port lock: a client that died loses its
    // role, its sync event's name and its reader slots of the system channel, and when no
    // client is left the stop request is raised. The roles whose client died.
    ClientRoles checkClients(PortEntry& entry);
    // Forgets both clients of a port whose worker is ending.
    void releaseClients(PortEntry& entry);
    PortEntry& portEntry(int port) { return entries_.at(std::size_t(port - 1)); }

private:
    // No exception leaves the system-channel thread: one exchange's failure is shown and the
    // channel serves the next.
    std::int32_t RunSystemChannel();
    // One request and its reply (31 when serving it raised); 0, or why no request came.
    std::int32_t serveOneRequest();
    void CloseServerChannels();
    // The start of a worker for the port's first client of the role: 0 once its bus runs.
    std::int32_t startPort(PortEntry& entry, bool secondary);
    // Waits for an ended or stopping worker to finish and joins it; false when it does not
    // end in time.
    bool finishWorker(PortEntry& entry);
    // The sync event "QdxEvSyn.<channel>" of the port's client of the role goes.
    static void removeSyncEvent(int port, bool secondary);
    // A USB port with no adapter chosen yet: the only accepted adapter, or the operator's
    // choice among several; false when none was chosen among several.
    bool chooseUsbDevice();

    bus::ServerSetup& setup_;
    bus::ServerUi& ui_;
    BusPorts& ports_;
    ServerTimings timings_;
    std::unique_ptr<devlink::MessageQueue> channel_;
    std::mutex portLock_;
    std::array<PortEntry, kPorts> entries_;
    std::thread thread_;
    std::atomic<bool> serving_{false};
    std::mutex stopLock_;
    std::condition_variable stopChanged_;
    bool stop_ = false;
};

} // namespace qdx::server
