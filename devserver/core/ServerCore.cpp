#include "devserver/core/ServerCore.h"

#include "devlink/LinkError.h"
#include "devlink/Messages.h"
#include "devserver/bus/QdxDevExtIsm.h"
#include "devserver/core/PortWorker.h"
#include "devserver/core/ServedChannel.h"
#include "devserver/transport/TUsbSerEnumerator.h"
#include "devserver/transport/UsbChoice.h"
#include "platform/ipc/Event.h"
#include "platform/ipc/FileLock.h"
#include "platform/ipc/WinError.h"

#include <cstring>

namespace qdx::server {

namespace {

constexpr std::size_t kSystemBuffer = 1024;

bool validPort(int port) {
    return port >= 1 && port <= ServerCore::kPorts;
}

bool clientAlive(int port, bool secondary) {
    return ipc::FileLock::isHeld(
        devlink::livenessLockName(devlink::clientChannel(port, secondary)));
}

} // namespace

ServerCore::ServerCore(bus::ServerSetup& setup, bus::ServerUi& ui, BusPorts& ports,
                       ServerTimings timings)
    : setup_(setup), ui_(ui), ports_(ports), timings_(timings) {
    for (int p = 1; p <= kPorts; ++p)
        portEntry(p).port = p;
}

ServerCore::~ServerCore() {
    stop();
}

std::int32_t ServerCore::OpenServerChannels() {
    channel_ = std::make_unique<devlink::MessageQueue>(
        devlink::kSystemChannel, devlink::kSystemChannelSize, 1, devlink::kSystemChannelOpeners);
    if (!channel_->IsOpen()) {
        channel_.reset();
        return devlink::leMainPipe;
    }
    return 0;
}

void ServerCore::start() {
    if (!thread_.joinable())
        thread_ = std::thread([this] { RunSystemChannel(); });
}

void ServerCore::stop() {
    {
        std::lock_guard guard(stopLock_);
        stop_ = true;
    }
    stopChanged_.notify_all();
    // Every port starts its stop now, not once the channel's wait for a request has ended.
    for (PortEntry& entry : entries_) {
        if (entry.state.load() == PortEntry::psRunning)
            ++entry.stopRequest;
    }
    if (thread_.joinable())
        thread_.join();
    else
        CloseServerChannels();
}

bool ServerCore::hasActivePorts() const {
    for (const PortEntry& entry : entries_) {
        if (entry.state.load() == PortEntry::psRunning)
            return true;
    }
    return false;
}

std::int32_t ServerCore::RunSystemChannel() {
    if (!channel_ || !channel_->IsOpen())
        return devlink::leMainPipeDied;
    serving_ = true;
    for (;;) {
        {
            std::lock_guard guard(stopLock_);
            if (stop_)
                break;
        }
        std::int32_t received = 0;
        try {
            received = serveOneRequest();
        } catch (const std::exception& error) {
            // Whatever went wrong with one exchange, the channel goes on serving the others.
            ui_.postMessage(bus::ServerUi::Icon::Error, "ERROR", error.what());
            continue;
        }
        const bool idle = received == std::int32_t(ipc::kWaitTimeout) ||
                          received == std::int32_t(ipc::kWaitAbandoned);
        if (received != 0 && !idle) {
            std::unique_lock guard(stopLock_);
            stopChanged_.wait_for(guard, std::chrono::milliseconds(timings_.systemReceive_ms),
                                  [this] { return stop_; });
        }
    }
    serving_ = false;
    CloseServerChannels();
    return 0;
}

std::int32_t ServerCore::serveOneRequest() {
    std::array<std::uint8_t, kSystemBuffer> request{};
    std::int32_t length = 0;
    const std::int32_t received =
        receiveRequest(*channel_, request, length, timings_.systemReceive_ms);
    if (received != 0)
        return received;
    devlink::SystemReply reply{0, ipc::kErrorGenFailure};
    try {
        reply.result = serveSystemRequest(std::span(request).first(std::size_t(length)));
    } catch (const std::exception& error) {
        // The request failed in a way nobody foresaw: its client is told so, and the operator.
        ui_.postMessage(bus::ServerUi::Icon::Error, "ERROR", error.what());
    }
    // A client that stopped reading loses its reply; the channel goes on.
    sendReply(*channel_, &reply, sizeof reply, timings_.replyWait_ms);
    return 0;
}

void ServerCore::CloseServerChannels() {
    // Workers give their dead clients' reader slots back to the system channel: stop them all
    // before it goes.
    for (int p = 1; p <= kPorts; ++p)
        DisconnectPort(p, false, true);
    for (PortEntry& entry : entries_) {
        if (entry.worker.joinable())
            entry.worker.join();
    }
    channel_.reset();
}

std::int32_t ServerCore::serveSystemRequest(std::span<const std::uint8_t> bytes) {
    devlink::SystemRequest request;
    if (bytes.size() < sizeof request)
        return devlink::leUnknownCommand;
    std::memcpy(&request, bytes.data(), sizeof request);
    if (request.zero != 0)
        return devlink::leUnknownCommand;
    switch (request.command) {
    case devlink::scNone:
        return 0;
    case devlink::scConnect:
        return ConnectPort(request.port, false);
    case devlink::scDisconnect:
        return DisconnectPort(request.port, false, false);
    case devlink::scConnectSecondary:
        return ConnectPort(request.port, true);
    case devlink::scDisconnectSecondary:
        return DisconnectPort(request.port, true, false);
    case devlink::scQuery:
        return queryPort(request.port);
    default:
        // The stop request among them: only the server itself stops serving.
        return devlink::leUnknownCommand;
    }
}

std::int32_t ServerCore::queryPort(int port) {
    port &= ~kPortFlag;
    if (!validPort(port))
        return -1;
    std::lock_guard guard(portLock_);
    PortEntry& entry = portEntry(port);
    return devlink::encodeQueryResult({entry.primaryAttached, entry.secondaryAttached});
}

std::int32_t ServerCore::ConnectPort(int port, bool secondary) {
    if (!validPort(port))
        return devlink::leNoPort;
    PortEntry& entry = portEntry(port);
    {
        std::lock_guard guard(portLock_);
        if (entry.state.load() == PortEntry::psRunning && !entry.stopRequested()) {
            if (entry.attached(secondary))
                return devlink::leNoPort;
            if (!clientAlive(port, secondary))
                return ipc::kErrorFileNotFound;
            entry.watched(secondary) = true;
            entry.attached(secondary) = 1;
            return 0;
        }
    }
    const std::int32_t result = startPort(entry, secondary);
    // The client makes its sync event only once attached, and holds the role's liveness lock:
    // an event of its name now is one a client of that role left when it died (unseen, its
    // server killed). It goes with the failed attach, as a dead client's does with its slots.
    if (result != 0)
        removeSyncEvent(port, secondary);
    return result;
}

std::int32_t ServerCore::startPort(PortEntry& entry, bool secondary) {
    const int port = entry.port;
    if (!finishWorker(entry))
        return devlink::leNoPort;
    if (port < kFirstUsbPort ? !ports_.awaitSerialPort(port) : !chooseUsbDevice())
        return devlink::leNoPort;
    {
        std::lock_guard guard(portLock_);
        entry.restart(secondary);
        if (!clientAlive(port, secondary)) {
            entry.abandonStart();
            return ipc::kErrorFileNotFound;
        }
        entry.watched(secondary) = true;
    }
    entry.ready.reset();
    entry.ended.reset();
    try {
        entry.worker = std::thread([this, &entry] { PortWorker(*this, entry).run(); });
    } catch (const std::system_error&) {
        std::lock_guard guard(portLock_);
        entry.abandonStart();
        return devlink::leThreadCreation;
    }
    // Waited for without a bound, as the system does; meanwhile no client of any port is
    // served. The worker signals whatever its start-up does, and its waits there are bounded
    // (the bus start's exchanges, the dispenser probe) but for the new data block's write lock
    // of its first publication: no client holds that yet, so a stalled client cannot keep this
    // wait. A live client that stalls later inside the lock of a running port halts that port's
    // worker, not this thread.
    entry.ready.wait();
    const std::int32_t result = entry.initResult.load();
    if (result == 0)
        return 0;
    entry.worker.join();
    std::lock_guard guard(portLock_);
    entry.abandonStart();
    return result;
}

std::int32_t ServerCore::DisconnectPort(int port, bool secondary, bool force) {
    port &= ~kPortFlag;
    if (!validPort(port))
        return 0;
    PortEntry& entry = portEntry(port);
    if (entry.state.load() != PortEntry::psRunning)
        return 0;
    {
        std::lock_guard guard(portLock_);
        if (force) {
            entry.forgetClients();
        } else if (entry.attached(secondary)) {
            entry.watched(secondary) = false;
            entry.attached(secondary) = 0;
        }
        if (!force && (entry.primaryAttached || entry.secondaryAttached))
            return 0;
    }
    if (entry.ended.isSet())
        return devlink::leControlThreadDied;
    ++entry.stopRequest;
    if (!entry.ended.waitFor(timings_.workerStop))
        return std::int32_t(ipc::kWaitTimeout);
    entry.worker.join();
    return 0;
}

bool ServerCore::finishWorker(PortEntry& entry) {
    if (!entry.worker.joinable())
        return true;
    if (!entry.ended.waitFor(timings_.workerStop))
        return false;
    entry.worker.join();
    return true;
}

bool ServerCore::chooseUsbDevice() {
    if (transport::UsbChoice::chosen())
        return true;
    std::vector<bus::UsbDeviceRow> accepted;
    for (const bus::UsbDeviceRow& row : ports_.usbDevices()) {
        if (transport::usbDeviceAccepted(row.description, row.identification))
            accepted.push_back(row);
    }
    int chosen = accepted.size() == 1 ? 0 : -1;
    if (accepted.size() > 1) {
        chosen = ui_.chooseUsbDevice(accepted);
        if (chosen < 0 || chosen >= int(accepted.size()))
            return false;
    }
    if (chosen >= 0)
        transport::UsbChoice::choose({accepted[std::size_t(chosen)].description,
                                      accepted[std::size_t(chosen)].serialNumber});
    return true;
}

bus::BusContext ServerCore::makeBusContext() {
    bus::BusContext context;
    context.setup = &setup_;
    context.ui = &ui_;
    context.createDispenser = bus::ismDispenserFactory(&setup_, &ui_);
    return context;
}

std::unique_ptr<bus::QdxSys> ServerCore::openBus(const QString& portName) {
    return ports_.openBus(portName, makeBusContext());
}

ClientRoles ServerCore::checkClients(PortEntry& entry) {
    std::lock_guard guard(portLock_);
    ClientRoles died;
    for (const bool secondary : {false, true}) {
        bool& watched = entry.watched(secondary);
        if (!watched || clientAlive(entry.port, secondary))
            continue;
        died.of(secondary) = true;
        watched = false;
        entry.attached(secondary) = 0;
        // Its sync event goes with its slots, before a client of its role can make one anew.
        removeSyncEvent(entry.port, secondary);
        if (channel_)
            channel_->ReleaseReaders();
        if (!entry.watched(!secondary))
            ++entry.stopRequest;
    }
    return died;
}

void ServerCore::removeSyncEvent(int port, bool secondary) {
    ipc::Event::remove(devlink::syncEventName(devlink::clientChannel(port, secondary)));
}

void ServerCore::releaseClients(PortEntry& entry) {
    std::lock_guard guard(portLock_);
    entry.forgetClients();
}

} // namespace qdx::server
