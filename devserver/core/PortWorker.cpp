#include "devserver/core/PortWorker.h"

#include "devlink/ChannelNames.h"
#include "devlink/LinkError.h"
#include "devlink/SwMrGuard.h"
#include "devserver/core/ServedChannel.h"
#include "devserver/core/ServerCore.h"
#include "devserver/transport/DebugCounters.h"
#include "platform/ipc/WinError.h"

namespace qdx::server {

namespace {

QString portName(int port) {
    constexpr int firstUsb = ServerCore::kFirstUsbPort;
    return port < firstUsb ? QStringLiteral("COM%1").arg(port)
                           : QStringLiteral("USB%1").arg(port - firstUsb + 1);
}

// The data block's write lock, waited for without a bound as the system does. A client that
// died inside its read lock leaves it usable again at once; a live client that stalls there
// (stopped, or in a debugger) halts this port until it lets go: no frame goes out, so every
// device of the chain keeps its last command, no record is published, the clients' sync events
// stay unset (their data threads see 258 every 3000 ms) and no request is served. Publishing
// and the replies of the command channels wait on their locks the same way.
class BlockWriteLock {
public:
    explicit BlockWriteLock(devlink::ShmRead& block) : block_(block) {
        for (;;) {
            try {
                block_.WaitToWrite(ipc::kInfinite);
                return;
            } catch (const devlink::GuardAbandoned&) {
            }
        }
    }
    ~BlockWriteLock() { block_.DoneWriting(); }
    BlockWriteLock(const BlockWriteLock&) = delete;
    BlockWriteLock& operator=(const BlockWriteLock&) = delete;

private:
    devlink::ShmRead& block_;
};

} // namespace

PortWorker::PortWorker(ServerCore& core, PortEntry& entry) : core_(core), entry_(entry) {}

PortWorker::~PortWorker() = default;

void PortWorker::run() {
    std::int32_t result = 0;
    try {
        result = startUp();
    } catch (const transport::TransportError& error) {
        result = error.code();
        postFailure(error);
    } catch (const std::exception& error) {
        result = ipc::kErrorGenFailure;
        postFailure(error);
    }
    entry_.initResult = result;
    if (result != 0) {
        end();
        entry_.ready.set();
        entry_.ended.set();
        return;
    }
    entry_.ready.set();
    try {
        loop();
    } catch (const std::exception& error) {
        // The line is gone (or worse): the port ends as after a failed start, its stop frame
        // going out if the line still takes one, and the server and its other ports go on.
        end();
        postFailure(error);
    }
    entry_.ended.set();
}

std::int32_t PortWorker::startUp() {
    bus_ = core_.openBus(portName(entry_.port));
    // A port asked to stop does not wait out a silent chain's reply before its stop frame.
    bus_->setReplyCut([&entry = entry_] { return entry.stopRequested(); });
    if (!bus_->transportOpen())
        return bus_->transportError();
    const int count = bus_->InitChain();
    entry_.deviceCount = count;
    if (count == 0)
        return bus_->lastError() ? bus_->lastError() : devlink::leNoDevicesFound;
    block_ =
        std::make_unique<devlink::ShmRead>(entry_.port, count * devlink::kDataBlockBytesPerDevice);
    primary_ = std::make_unique<devlink::CmdQueue>(devlink::clientChannel(entry_.port, false),
                                                   kCommandChannelSize);
    secondary_ = std::make_unique<devlink::CmdQueue>(devlink::clientChannel(entry_.port, true),
                                                     kCommandChannelSize);
    if (!block_->IsOk() || !primary_->IsOpen() || !secondary_->IsOpen())
        return devlink::leCommandPipes;
    block_->SetHeader(count);
    publish();
    guardLine();
    return 0;
}

void PortWorker::guardLine() {
    // Told once: here when the guard cannot start, or by the guard's watch when one that died
    // has no successor.
    const auto tell = [&ui = core_.ui(),
                       port = portName(entry_.port).toStdString()](const std::string& why) {
        ui.postMessage(bus::ServerUi::Icon::Warning, "QDX SERVER MESSAGE",
                       "The drives of " + port + " stop only while the server runs: " + why);
    };
    std::string error;
    guard_ = core_.guardLine(*bus_, error, tell);
    if (!error.empty())
        tell(error);
}

void PortWorker::loop() {
    for (;;) {
        const ClientRoles died = core_.checkClients(entry_);
        if (entry_.stopRequested()) {
            end();
            if (died.any())
                postClientDied();
            return;
        }
        if (died.any())
            forgetClients(died);
        if (!serveOneRequest(*primary_, false))
            serveOneRequest(*secondary_, true);
        try {
            if (!busCycle())
                return;
        } catch (const devlink::GuardAbandoned&) {
            // A client died inside the data block's lock; the lock works again.
        }
    }
}

bool PortWorker::serveOneRequest(devlink::CmdQueue& channel, bool secondary) {
    std::int32_t length = 0;
    if (receiveRequest(channel, request_, length, 0) != 0)
        return false;
    const devlink::CommandReply reply =
        serve(std::span(request_).first(std::size_t(length)), secondary);
    // A client that stopped reading loses its reply; the port goes on.
    sendReply(channel, &reply, sizeof reply, core_.timings().replyWait_ms);
    return true;
}

bool PortWorker::busCycle() {
    for (;;) {
        std::size_t length = 0;
        {
            // The controllers read the clients' set points and limits while it is held.
            const BlockWriteLock lock(*block_);
            length = bus_->BuildFrame();
        }
        const std::int32_t result = exchange(length);
        if (result == 0) {
            publish();
            return true;
        }
        const std::int32_t failures = ++entry_.failureCount;
        if (entry_.stopRequested()) {
            end();
            return false;
        }
        if (failures % kFailuresPerLast != 0)
            return true;
        // The chain may have lost its end (a device restarted): mark it again and retry.
        if (bus::QdxDev* last = bus_->LastDevice()) {
            last->SetCommand(bus::PendingCommand::withInts(devlink::bcLast, 0, 0));
            transport::DebugCounters::instance().addLastCommand();
        }
    }
}

std::int32_t PortWorker::exchange(std::size_t frameLength) {
    try {
        const std::int32_t result = bus_->Transact(frameLength);
        return result != 0 ? result : bus_->ParseReply();
    } catch (const transport::TransportError& error) {
        if (!error.overflowed())
            throw;
        return error.code();
    }
}

void PortWorker::publish() {
    for (int i = 0; i < bus_->deviceCount(); ++i) {
        // A device whose record is busy keeps its previous record for this cycle.
        if (bus_->DeviceAtPosition(i)->CopySnapshot(snapshot_) == 0)
            block_->WriteRecord(snapshot_, i);
    }
    block_->SignalEvents();
}

void PortWorker::sendStopFrame() {
    for (int i = 0; i < bus_->deviceCount(); ++i)
        bus_->DeviceAtPosition(i)->SetCommand(bus::stopCommand());
    // What stops the drives is the frame written; its answer is waited for only briefly, so a
    // silent chain cannot hold the port's end.
    const auto answerDue = std::chrono::steady_clock::now() + kStopAnswerWait;
    bus_->setReplyCut([answerDue] { return std::chrono::steady_clock::now() >= answerDue; });
    try {
        bus_->Transact(bus_->BuildFrame());
    } catch (const std::exception&) {
        // The port ends anyway.
    }
}

void PortWorker::end() {
    core_.releaseClients(entry_);
    // However the port ends, a running chain gets its stop frame, and the pump its stop as its
    // line closes with the bus master, before the guard stands down: until then the guard
    // would stop them for a server that died. A guard that ends meanwhile ends with the port.
    if (bus_ && bus_->isOpen() && bus_->deviceCount() > 0)
        sendStopFrame();
    if (guard_)
        guard_->stopWatching();
    bus_.reset();
    guard_.reset();
    entry_.state = PortEntry::psEnded;
    // Closing the channels tells their clients that the port has ended; the wake-up lets their
    // data threads see it now instead of after their next wait.
    primary_.reset();
    secondary_.reset();
    if (block_)
        block_->SignalEvents();
    block_.reset();
}

void PortWorker::forgetClients(const ClientRoles& died) {
    for (const bool secondary : {false, true}) {
        if (died.of(secondary))
            block_->removeEventsOf(devlink::clientChannel(entry_.port, secondary));
    }
    postClientDied();
}

void PortWorker::postFailure(const std::exception& error) {
    core_.ui().postMessage(bus::ServerUi::Icon::Error, "ERROR", error.what());
}

void PortWorker::postClientDied() {
    if (core_.serving())
        core_.ui().postMessage(bus::ServerUi::Icon::Warning, "QDX SERVER MESSAGE",
                               "Abnormal termination of client program. Cleaning up garbage");
}

} // namespace qdx::server
