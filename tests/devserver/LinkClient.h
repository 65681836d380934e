#pragma once
// A client of the device link as the tests play it: its liveness lock, the system channel,
// and once attached the port's data block, its command channel and its sync event. Built
// from the link's own classes, so it speaks exactly what the programs speak.

#include "devlink/MessageQueue.h"
#include "devlink/Messages.h"
#include "devlink/ShmRead.h"
#include "platform/ipc/Event.h"
#include "platform/ipc/FileLock.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qdx::test {

class LinkClient {
public:
    // Takes the liveness lock of the port and role and opens the system channel; every wait
    // for the server (a connect's bus start among them) is bounded by wait_ms.
    LinkClient(int port, bool secondary = false, std::uint32_t wait_ms = 15000);
    ~LinkClient();

    bool open() const { return system_ && system_->IsOpen() && alive_.isLocked(); }
    // Attaches; on 0 opens the data block and the command channel and registers a sync event.
    std::int32_t connect();
    // Drops the liveness lock as the kernel does when the client's process dies.
    void die() { alive_ = ipc::FileLock(); }
    std::int32_t disconnect();
    // A system request; its result, or 258 when no reply came.
    std::int32_t ask(std::int32_t command, std::int32_t port);

    // A command-channel request; the result of its reply, or 258 when none came.
    std::int32_t transact(const void* request, std::size_t length,
                          std::int32_t* replyKind = nullptr);
    // The two halves of a request: the request left in the channel, then its reply.
    bool post(const void* request, std::size_t length);
    std::int32_t takeReply(std::int32_t* replyKind = nullptr);
    std::int32_t command(const devlink::DeviceCommand& command);
    std::int32_t hold(int address);
    std::int32_t resume(int address);
    // A regulator on target fed by the set point its client writes, without a source.
    std::int32_t installRegulator(int target, int source, double gain, double b0);
    std::int32_t installDisplay(int target, int source, int sourceIndex, int precision);

    // Waits for the sync event: true when a bus cycle ended within the wait.
    bool waitCycle(std::uint32_t timeout_ms = 5000);
    devlink::ShmRead& block() { return *block_; }
    const std::string& eventName() const { return eventName_; }

private:
    int port_;
    bool secondary_;
    std::uint32_t wait_ms_;
    ipc::FileLock alive_;
    std::unique_ptr<devlink::MessageQueue> system_;
    std::unique_ptr<devlink::ShmRead> block_;
    std::unique_ptr<devlink::CmdQueue> commands_;
    ipc::Event sync_;
    std::string eventName_;
};

// Controller requests: a regulator fed by its client's set point (and a source's value 0 when
// given), a display of a source's value or of its client's set point.
std::vector<std::uint8_t> regulatorRequest(int target, int source, double gain, double b0);
std::vector<std::uint8_t> displayRequest(int target, int source, int sourceIndex, int precision);

devlink::DeviceCommand intsCommand(int address, char code, std::int32_t a, std::int32_t b);
devlink::DeviceCommand doublesCommand(int address, char code, double a, double b);
devlink::DeviceCommand textsCommand(int address, char code, const char* a, const char* b);

} // namespace qdx::test
