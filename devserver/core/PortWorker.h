#pragma once
// The worker of one port: it owns the port's bus master, data block and both command
// channels, and loops without sleeping: watch the clients, serve at most one request (the
// primary client's first), run one bus cycle, and after a good cycle publish every device's
// record and wake the registered clients.

#include "devlink/DeviceRecord.h"
#include "devlink/MessageQueue.h"
#include "devlink/Messages.h"
#include "devlink/ShmRead.h"
#include "devserver/bus/QdxSys.h"
#include "devserver/core/PortEntry.h"
#include "devserver/guard/LineGuard.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <span>

namespace qdx::server {

class ServerCore;

class PortWorker {
public:
    static constexpr std::int32_t kCommandChannelSize = 4096;
    static constexpr std::size_t kRequestBuffer = 4096;
    // Every third failed cycle marks the chain's end again.
    static constexpr std::int32_t kFailuresPerLast = 3;
    // Sync events registered on one port: two clients need one each; a client that registers
    // names without end is refused beyond this.
    static constexpr std::size_t kMostEvents = 64;
    // The longest wait for the chain's answer to the port's stop frame.
    static constexpr std::chrono::milliseconds kStopAnswerWait{500};

    PortWorker(ServerCore& core, PortEntry& entry);
    ~PortWorker();

    // The thread's body: start-up, then the loop until the port stops.
    void run();

private:
    // One request of a command channel of the role; the reply to send.
    devlink::CommandReply serve(std::span<const std::uint8_t> request, bool secondary);
    // 0, or why the port cannot start.
    std::int32_t startUp();
    // Starts the guard of the port's line; the operator hears when it cannot start.
    void guardLine();
    void loop();
    bool serveOneRequest(devlink::CmdQueue& channel, bool secondary);
    // False when the port ended while the cycle failed.
    bool busCycle();
    // The exchange of one cycle's frame and the distribution of its reply: 0, or why the cycle
    // failed. Noise that overran the reply fails the cycle; a line that cannot be written raises.
    std::int32_t exchange(std::size_t frameLength);
    void publish();
    // Every device of the chain (and the pump) is told to stop.
    void sendStopFrame();
    // The port ends: its stop frame when a chain runs, then the bus master, the guard, the
    // channels and the data block are freed.
    void end();
    // A client that died: its sync events are no longer set, and the operator is told.
    void forgetClients(const ClientRoles& died);
    void postClientDied();
    void postFailure(const std::exception& error);

    std::int32_t serveDevice(std::int32_t code, std::int32_t address);
    std::int32_t serveCommands(std::span<const std::uint8_t> request, std::int32_t count);
    std::int32_t serveEvent(std::span<const std::uint8_t> request, bool registering,
                            bool secondary);
    std::int32_t serveController(std::span<const std::uint8_t> request);
    const devlink::DeviceRecord* blockRecordOf(const bus::QdxDev& device) const;

    ServerCore& core_;
    PortEntry& entry_;
    std::unique_ptr<bus::QdxSys> bus_;
    std::unique_ptr<guard::LineGuard> guard_;
    std::unique_ptr<devlink::ShmRead> block_;
    std::unique_ptr<devlink::CmdQueue> primary_;
    std::unique_ptr<devlink::CmdQueue> secondary_;
    std::array<std::uint8_t, kRequestBuffer> request_{};
    devlink::DeviceRecord snapshot_{};
};

} // namespace qdx::server
