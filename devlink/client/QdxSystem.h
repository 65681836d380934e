#pragma once
// A program's connection to the device server: attached to one port as its primary or its
// secondary client, it holds the port's data block, the client's command channel and sync
// event, and one Device per chain device, named by type and address order ("Balance0").
// Every operation that uses the server's objects first checks that the server still lives.

#include "devlink/DeviceType.h"
#include "devlink/MessageQueue.h"
#include "devlink/ShmRead.h"
#include "platform/ipc/Event.h"
#include "platform/ipc/FileLock.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace qdx::devlink {

class Device;

// Raised by every operation once the server has died; it carries only its text.
class TQdxError : public std::runtime_error {
public:
    TQdxError();
};

// The bounds of the link's waits. The defaults are the system's; tests shorten them.
struct LinkTimeouts {
    std::uint32_t requestSend_ms = 10000;
    std::uint32_t shortReply_ms = 5000;    // system replies and event (un)registration
    std::uint32_t commandReply_ms = 10000; // device commands and controllers
    int connectAttempts = 10;              // receives of the connect reply
    std::uint32_t connectPause_ms = 1000;  // between two of them
    std::uint32_t abortSend_ms = 2000;     // the disconnect after a partial attach
};

class QdxSystem {
public:
    static constexpr int kSlotsPerType = 16;

    // Attaches; a failure leaves no devices and LastError says why. Raises TQdxError only
    // when the server dies during the attach.
    QdxSystem(int port, bool secondary, const LinkTimeouts& timeouts = {});
    // Detaches: unregisters the sync event and disconnects, as far as the server still lives.
    ~QdxSystem();
    QdxSystem(const QdxSystem&) = delete;
    QdxSystem& operator=(const QdxSystem&) = delete;

    // Raises TQdxError "Can't continue. Device server has died" when the server is gone; once
    // that was seen, by any thread, every later check raises.
    void CheckServer() const;

    bool HasDevices() const { return deviceCount_ > 0; }
    // 0, a LinkError or a Windows error.
    std::int32_t LastError() const { return lastError_; }
    std::int32_t deviceCount() const { return deviceCount_; }
    // The device of exactly that name (case-sensitive), or null.
    Device* FindDevice(const std::string& name) const;
    // The device in a slot of a type's table (slots in ascending address order): null for a
    // type outside 0-18 (so never an "Unknown" device), a slot outside 0-15 or an empty slot.
    Device* DeviceAt(std::int8_t type, int slot) const;

    // 0 when the server finished a bus cycle, 258 when none came within timeout_ms, 0x2000001B
    // once the port's worker has ended (its line failed, or the server stopped it).
    std::uint32_t WaitForData(std::uint32_t timeout_ms);
    // Sets the client's own sync event, so that a WaitForData in another thread returns now.
    void wake();

    // {primary attached, secondary attached} of the port: 0, or 0x20000027 when the server
    // gave no answer, refused the port, or the exchange was lost to a process that died.
    std::int32_t QueryClients(std::int32_t& primary, std::int32_t& secondary);

    // Installs a regulator (code 21) on target, fed by source (null: none), with gain,
    // set-point factor, limit scale and filter coefficients b0 to b3. The send error, else
    // the receive error, else the server's result.
    std::int32_t InstallController(Device& target, Device* source, double gain, double factor,
                                   double limitScale, double b0, double b1, double b2, double b3);

    // Makes display show gain x value 0 (1 with secondValue) of source + offset with precision
    // digits (code 20), then sends the display its unit as MODE "U<unit>". The send or receive
    // error of the installation (nothing more is sent then), else the server's result for it;
    // the unit command's outcome is not examined.
    std::int32_t InstallDisplay(Device& display, Device& source, int precision, double gain,
                                double offset, bool secondValue, std::int8_t unit);
    // Gives channel 0-6 of the manual-control box to device, moved at the fast or slow
    // fraction of its drive limit (code 21 to the box). The send or receive error, else 0:
    // the server's result is not examined.
    std::int32_t LinkManualChannel(Device& box, Device& device, int channel, double fast,
                                   double slow);

    // One request on the command channel and its reply: the send error, else the receive
    // error (258 when no reply came within reply_ms), else the reply's result; 0x2000001B once
    // the port's worker has ended, 0x20000029 when a process that died left a guard of the
    // channel abandoned. Requests of the connection's threads never overlap, and a late reply
    // to an earlier request is never taken for this one's.
    std::int32_t commandExchange(const void* request, std::int32_t length, std::uint32_t reply_ms);
    const LinkTimeouts& timeouts() const { return timeouts_; }

    // The port's data block; its records stay mapped for the whole connection.
    ShmRead& dataBlock() const { return *dataBlock_; }
    const std::string& syncEventName() const { return syncEventName_; }

private:
    void attach();
    // Until the server knows this client as the port's: the liveness lock, the system channel,
    // the query and the connect. A refusal undoes them and leaves the error.
    bool join();
    bool refuse(std::int32_t error);
    // The port's objects once connected; false with the error left, for AbortAttach to undo.
    bool openPortObjects();
    bool fail(std::int32_t error);
    void buildDevices();
    void abortAttach();
    void detach();
    bool portEnded() const;
    std::int32_t connect();
    std::int32_t registerEvent(std::int32_t code, std::uint32_t reply_ms, std::int32_t& result);
    std::int32_t systemExchange(std::int32_t command, std::uint32_t send_ms, int attempts,
                                std::int32_t& result);
    std::int32_t commandTransact(const void* request, std::int32_t length, std::uint32_t reply_ms,
                                 std::int32_t& result);
    // linkError: what the call reports when a guard of the channel was found abandoned.
    std::int32_t transact(MessageQueue& channel, const void* request, std::int32_t length,
                          std::uint32_t send_ms, std::uint32_t reply_ms, int attempts,
                          std::int32_t linkError, std::int32_t& result);
    std::int32_t receiveReply(MessageQueue& channel, std::int32_t kind, std::uint32_t reply_ms,
                              std::int32_t& result);

    ipc::FileLock liveness_;
    bool serverSeen_ = false;
    mutable std::atomic<bool> serverDied_{false};
    std::vector<std::unique_ptr<Device>> owned_;
    std::array<std::array<Device*, kSlotsPerType>, kDeviceTypeSlots> devices_{};
    std::array<std::int32_t, kDeviceTypeSlots> typeCounts_{};
    std::int32_t deviceCount_ = 0;
    std::unique_ptr<MessageQueue> systemChannel_;
    std::unique_ptr<ShmRead> dataBlock_;
    std::unique_ptr<CmdQueue> commandChannel_;
    std::mutex commandMutex_;
    ipc::Event syncEvent_;
    bool eventRegistered_ = false;
    std::string syncEventName_;
    int port_;
    bool secondary_;
    std::int32_t lastError_ = 0;
    LinkTimeouts timeouts_;
};

// Ascending bus address, for sorting devices.
bool CompareDeviceAddresses(const Device* a, const Device* b);

} // namespace qdx::devlink
