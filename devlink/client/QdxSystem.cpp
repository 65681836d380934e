/*
 * Connects a program to the device server for one port and carries its exchanges. Construction
 * runs join (server presence, per-role liveness lock, system channel, client query, connect) and
 * then openPortObjects (data block, command channel, sync event, event registration, device
 * table). A refusal in join undoes itself, and a later failure is undone by abortAttach. Every
 * exchange goes through transact, which drains stale replies, sends, and waits for a reply echoing
 * the request's kind. System exchanges take a cross-process file lock and command exchanges a
 * mutex of this connection.
 */
#include "devlink/client/QdxSystem.h"

#include "devlink/BusCommand.h"
#include "devlink/ChannelNames.h"
#include "devlink/LinkError.h"
#include "devlink/Messages.h"
#include "devlink/client/Device.h"
#include "platform/ipc/Deadline.h"
#include "platform/ipc/WinError.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace qdx::devlink {

namespace {
// Every client's system exchanges take turns on this lock (the system channel's replies say
// neither whom nor what they answer).
constexpr const char* kSystemTurn = "QdxSystem.turn";
// A reply slot holds one message; a server that was blocked sending another refills it once.
constexpr int kMostStaleReplies = 4;
// The receive size for one reply; receiveReply reads only the CommandReply head of it.
constexpr std::int32_t kReplyBuffer = 256;

// Replies that arrived after their requester gave up on them.
void drainReplies(MessageQueue& channel) {
    unsigned char buffer[kReplyBuffer];
    std::int32_t length = 0;
    // At most kMostStaleReplies receives, each with a zero wait. The first non-zero return,
    // normally an empty channel, ends the drain.
    for (int i = 0; i < kMostStaleReplies; ++i)
        if (channel.ReceiveFromServer(buffer, kReplyBuffer, length, 0) != 0)
            return;
}

std::int32_t wordAt(const unsigned char* bytes, std::size_t offset) {
    std::int32_t word;
    // Byte-wise copy, since the reply bytes carry no int32 alignment.
    std::memcpy(&word, bytes + offset, sizeof word);
    return word;
}
} // namespace

TQdxError::TQdxError() : std::runtime_error("Can't continue. Device server has died") {}

// Used by the stable_sort in buildDevices. It reads addresses without a server check, so sorting
// never raises.
bool CompareDeviceAddresses(const Device* a, const Device* b) {
    return a->Address() < b->Address();
}

QdxSystem::QdxSystem(int port, bool secondary, const LinkTimeouts& timeouts)
    : port_(port), secondary_(secondary), timeouts_(timeouts) {
    // A failed attach leaves lastError_ set and no devices instead of throwing, unless the server
    // dies meanwhile.
    attach();
}

QdxSystem::~QdxSystem() {
    try {
        // detach can raise TQdxError through the CheckServer in its exchanges; catching
        // std::exception keeps the destructor from throwing.
        detach();
    } catch (const std::exception&) {
        // The server died (or left a guard abandoned): what is left is ours alone, and goes.
    }
}

void QdxSystem::CheckServer() const {
    if (!serverDied_.load(std::memory_order_acquire)) {
        // The server instance lock is held while the server lives. serverSeen_ is set only when
        // join found the server, so a connection that never found one raises on every check.
        if (serverSeen_ && ipc::FileLock::isHeld(kServerInstanceLock))
            return;
        // Latched, since nothing clears it. The release store lets other threads' acquire loads
        // skip the lock probe and raise at once.
        serverDied_.store(true, std::memory_order_release);
    }
    throw TQdxError();
}

void QdxSystem::attach() {
    // abortAttach runs only after join succeeded, because a refusal in join has already undone its
    // own steps.
    if (join() && !openPortObjects())
        abortAttach();
}

bool QdxSystem::join() {
    // With no server, serverSeen_ stays false, so later checks on this object raise.
    if (!ipc::FileLock::isHeld(kServerInstanceLock))
        return refuse(leMainChannelOpen);
    serverSeen_ = true;
    // One liveness lock per port and role, held for the connection's life. A second client of the
    // same role fails here with leOtherClients.
    liveness_ = ipc::FileLock::acquire(livenessLockName(clientChannel(port_, secondary_)));
    if (!liveness_.isLocked())
        return refuse(leOtherClients);
    systemChannel_ = std::make_unique<MessageQueue>(kSystemChannel);
    std::int32_t primaryAttached = 0;
    std::int32_t secondaryAttached = 0;
    // QueryClients passes its CheckServer because serverSeen_ was just set.
    if (!systemChannel_->IsOpen() || QueryClients(primaryAttached, secondaryAttached) != 0)
        return refuse(leMainChannelOpen);
    // The server's own count is checked as well, so a role it already counts is refused even
    // though the lock was free.
    if (secondary_ ? secondaryAttached : primaryAttached)
        return refuse(leOtherClients);
    if (const std::int32_t refused = connect())
        return refuse(refused);
    return true;
}

bool QdxSystem::refuse(std::int32_t error) {
    // Releases only what join took. Nothing is disconnected, since the connect either failed or
    // was never sent.
    lastError_ = error;
    systemChannel_.reset();
    liveness_ = {};
    return false;
}

bool QdxSystem::openPortObjects() {
    const int channel = clientChannel(port_, secondary_);
    // Opened in dependency order: the event must exist before it is registered, and registration
    // travels over the command channel.
    dataBlock_ = std::make_unique<ShmRead>(port_);
    if (!dataBlock_->IsOk())
        return fail(leDataChannelOpen);
    commandChannel_ = std::make_unique<CmdQueue>(channel);
    if (!commandChannel_->IsOpen())
        return fail(leCommandChannelOpen);
    syncEventName_ = devlink::syncEventName(channel);
    // An event of this name can only be left over from a client of this role that died: the
    // liveness lock we hold says no other one lives.
    ipc::Event::remove(syncEventName_);
    syncEvent_ = ipc::Event::create(syncEventName_);
    if (!syncEvent_.isOpen())
        return fail(syncEvent_.error());
    std::int32_t result = 0;
    // A server refusal reports its own result. A failed exchange that left the result at zero
    // becomes leMainChannelWrite.
    if (registerEvent(rcRegisterEvent, timeouts_.shortReply_ms, result) != 0 || result != 0)
        return fail(result != 0 ? result : leMainChannelWrite);
    // Recorded so that abortAttach and detach know to unregister.
    eventRegistered_ = true;
    buildDevices();
    if (deviceCount_ == 0)
        return fail(leNoDevicesFound);
    return true;
}

bool QdxSystem::fail(std::int32_t error) {
    // Leaves every object opened so far in place for abortAttach to release.
    lastError_ = error;
    return false;
}

std::int32_t QdxSystem::connect() {
    std::int32_t result = 0;
    const std::int32_t command = secondary_ ? scConnectSecondary : scConnect;
    // Up to connectAttempts receives of the reply. Any transport error is reported as
    // leMainChannelWrite; otherwise the server's own result is returned.
    if (systemExchange(command, timeouts_.requestSend_ms, timeouts_.connectAttempts, result) != 0)
        return leMainChannelWrite;
    return result;
}

void QdxSystem::buildDevices() {
    const std::int32_t count = dataBlock_->DeviceCount();
    for (int i = 0; i < count; ++i) {
        // The index i is kept even when a record is skipped, so a Device's recordIndex is always
        // its index in the data block.
        DeviceRecord* record = dataBlock_->Record(i);
        if (!record)
            continue;
        const DeviceType type = recordDeviceType(*record);
        // A reference into the per-type count, so the increment below both fills the slot and
        // counts it.
        std::int32_t& slots = typeCounts_[type];
        // Only "Unknown" devices can be more than the slots: the extra ones stay unnamed.
        if (slots >= kSlotsPerType)
            continue;
        // owned_ holds every Device; the per-type tables only point into it.
        owned_.push_back(std::make_unique<Device>(record, i, this));
        devices_[type][slots++] = owned_.back().get();
    }
    for (int type = 0; type < kDeviceTypeSlots; ++type) {
        auto& slots = devices_[type];
        const auto end = slots.begin() + typeCounts_[type];
        // Only the filled prefix of each type's slots is sorted. The sort is stable, so equal
        // addresses keep their record order.
        std::stable_sort(slots.begin(), end, CompareDeviceAddresses);
        // Names follow address order. For a type named Balance with devices at addresses 12, 5 and
        // 9, they become Balance0 at 5, Balance1 at 9 and Balance2 at 12.
        for (auto it = slots.begin(); it != end; ++it)
            (*it)->name_ = deviceTypeRow(type).name + std::to_string(it - slots.begin());
    }
    // Counts the Devices actually created; a null record adds none.
    deviceCount_ = static_cast<std::int32_t>(owned_.size());
}

void QdxSystem::abortAttach() {
    std::int32_t ignored = 0;
    // Unregisters first, while the command channel it travels on is still open.
    if (eventRegistered_)
        registerEvent(rcUnregisterEvent, timeouts_.shortReply_ms, ignored);
    eventRegistered_ = false;
    syncEvent_ = {};
    commandChannel_.reset();
    dataBlock_.reset();
    // A single attempt with the shorter abortSend_ms bound; the server's answer is ignored.
    systemExchange(secondary_ ? scDisconnectSecondary : scDisconnect, timeouts_.abortSend_ms, 1,
                   ignored);
    systemChannel_.reset();
    liveness_ = {};
}

void QdxSystem::detach() {
    std::int32_t ignored = 0;
    // Unregisters only when the channel it needs exists and the event was registered.
    if (commandChannel_ && eventRegistered_)
        registerEvent(rcUnregisterEvent, timeouts_.shortReply_ms, ignored);
    eventRegistered_ = false;
    if (systemChannel_) {
        // Disconnects with a single receive of the reply, whose result is ignored.
        systemExchange(secondary_ ? scDisconnectSecondary : scDisconnect, timeouts_.requestSend_ms,
                       1, ignored);
        systemChannel_.reset();
    }
    dataBlock_.reset();
    commandChannel_.reset();
}

Device* QdxSystem::FindDevice(const std::string& name) const {
    // Scans only the filled slots of each type. There is no server check, so it never raises.
    for (int type = 0; type < kDeviceTypeSlots; ++type)
        for (int slot = 0; slot < typeCounts_[type]; ++slot)
            if (devices_[type][slot]->Name() == name)
                return devices_[type][slot];
    return nullptr;
}

Device* QdxSystem::DeviceAt(std::int8_t type, int slot) const {
    CheckServer();
    // dtUnknown and any type above it are refused. An in-range but empty slot gives null from the
    // value-initialized table.
    if (type < 0 || type >= dtUnknown || slot < 0 || slot >= kSlotsPerType)
        return nullptr;
    return devices_[static_cast<std::size_t>(type)][static_cast<std::size_t>(slot)];
}

std::uint32_t QdxSystem::WaitForData(std::uint32_t timeout_ms) {
    CheckServer();
    return syncEvent_.wait(timeout_ms);
}

void QdxSystem::wake() {
    // No server check here, so it never raises TQdxError.
    syncEvent_.set();
}

std::int32_t QdxSystem::QueryClients(std::int32_t& primary, std::int32_t& secondary) {
    std::int32_t result = 0;
    // A result of -1 is the server's refusal and is reported like a failed exchange, with the
    // output counts left untouched.
    if (systemExchange(scQuery, timeouts_.requestSend_ms, 1, result) != 0 || result == -1) {
        lastError_ = leMainChannelWrite;
        return lastError_;
    }
    // The single result word packs both counts, and decodeQueryResult splits them.
    const PortClients clients = decodeQueryResult(result);
    primary = clients.primary;
    secondary = clients.secondary;
    return 0;
}

std::int32_t QdxSystem::InstallController(Device& target, Device* source, double gain,
                                          double factor, double limitScale, double b0, double b1,
                                          double b2, double b3) {
    ControllerRequest request{};
    request.kind = rkController;
    request.code = rcInstallRegulator;
    request.target = target.Address();
    // A null source goes out as address 0.
    request.source = source ? source->Address() : 0;
    request.gain = gain;
    request.setPointFactor = factor;
    request.limitScale = limitScale;
    request.b0 = b0;
    request.b1 = b1;
    request.b2 = b2;
    request.b3 = b3;
    return commandExchange(&request, sizeof request, timeouts_.commandReply_ms);
}

std::int32_t QdxSystem::InstallDisplay(Device& display, Device& source, int precision, double gain,
                                       double offset, bool secondValue, std::int8_t unit) {
    ControllerRequest request{};
    request.kind = rkController;
    request.code = rcInstallDisplay;
    request.target = display.Address();
    request.source = source.Address();
    request.gain = gain;
    request.b0 = offset;
    // precision travels in the channel field and the offset in b0; secondValue picks source value
    // 1 instead of 0.
    request.channel = precision;
    request.sourceIndex = secondValue ? 1 : 0;
    std::int32_t result = 0;
    if (const std::int32_t error =
            commandTransact(&request, sizeof request, timeouts_.commandReply_ms, result))
        return error;
    // The display's firmware knows its units by number: "U" and the number in decimal.
    const std::string unitText = "U" + std::to_string(int(unit));
    // For unit 3 this sends MODE with the name "U3" and a null value text.
    SingleCommandRequest unitCommand{};
    unitCommand.head = {rkCommand, rcCommands, 1};
    unitCommand.command.address = display.Address();
    unitCommand.command.form = pfStrings;
    unitCommand.command.code = bcMode;
    unitCommand.command.setTexts(unitText.c_str(), nullptr);
    std::int32_t ignored = 0;
    // Both its error and its result are dropped; the installation's result is returned regardless.
    commandTransact(&unitCommand, sizeof unitCommand, timeouts_.commandReply_ms, ignored);
    return result;
}

std::int32_t QdxSystem::LinkManualChannel(Device& box, Device& device, int channel, double fast,
                                          double slow) {
    ControllerRequest request{};
    request.kind = rkController;
    request.code = rcInstallRegulator;
    request.target = box.Address();
    request.source = device.Address();
    request.b0 = fast;
    request.b1 = slow;
    request.channel = channel;
    std::int32_t ignored = 0;
    // The server's result lands in ignored, so a completed exchange returns 0.
    return commandTransact(&request, sizeof request, timeouts_.commandReply_ms, ignored);
}

std::int32_t QdxSystem::commandExchange(const void* request, std::int32_t length,
                                        std::uint32_t reply_ms) {
    std::int32_t result = 0;
    // A transport error takes precedence; only a delivered reply yields the server's result.
    if (const std::int32_t error = commandTransact(request, length, reply_ms, result))
        return error;
    return result;
}

std::int32_t QdxSystem::registerEvent(std::int32_t code, std::uint32_t reply_ms,
                                      std::int32_t& result) {
    EventRequest request{};
    request.head = {rkCommand, code, 1};
    // Copies at most size-1 characters into the zeroed request, so the name stays NUL-terminated
    // and a longer one is cut.
    syncEventName_.copy(request.eventName, sizeof request.eventName - 1);
    return commandTransact(&request, sizeof request, reply_ms, result);
}

std::int32_t QdxSystem::systemExchange(std::int32_t command, std::uint32_t send_ms, int attempts,
                                       std::int32_t& result) {
    CheckServer();
    if (!systemChannel_)
        return ipc::kErrorInvalidHandle;
    // Another client's exchange ends within its own bounds: the longest is a connect.
    const std::uint32_t longest =
        timeouts_.requestSend_ms + static_cast<std::uint32_t>(timeouts_.connectAttempts) *
                                       (timeouts_.shortReply_ms + timeouts_.connectPause_ms);
    // With the defaults, the wait for another client's turn is 10000 + 10 × (5000 + 1000) = 70000
    // ms. The lock is held until return, across both send and reply.
    const ipc::FileLock turn = ipc::FileLock::acquireWithin(kSystemTurn, longest);
    if (!turn.isLocked())
        return turn.error();
    // Kind 0 heads every system request, so receiveReply matches system replies by that kind.
    const SystemRequest request{0, command, port_};
    return transact(*systemChannel_, &request, sizeof request, send_ms, timeouts_.shortReply_ms,
                    attempts, result);
}

std::int32_t QdxSystem::commandTransact(const void* request, std::int32_t length,
                                        std::uint32_t reply_ms, std::int32_t& result) {
    CheckServer();
    if (!commandChannel_)
        return ipc::kErrorInvalidHandle;
    // Serializes this connection's threads only; the liveness lock already admits just one client
    // per role.
    const std::lock_guard turn(commandMutex_);
    return transact(*commandChannel_, request, length, timeouts_.requestSend_ms, reply_ms, 1,
                    result);
}

std::int32_t QdxSystem::transact(MessageQueue& channel, const void* request, std::int32_t length,
                                 std::uint32_t send_ms, std::uint32_t reply_ms, int attempts,
                                 std::int32_t& result) {
    // The kind is read from the request's first word, so a shorter request is refused before any
    // send.
    if (length < static_cast<std::int32_t>(sizeof(std::int32_t)))
        return ipc::kErrorInvalidParameter;
    const std::int32_t kind = wordAt(static_cast<const unsigned char*>(request), 0);
    // Drained before sending, so a reply left by an earlier, abandoned request is not read as this
    // one's.
    drainReplies(channel);
    if (const std::int32_t error = channel.SendToServer(request, length, send_ms))
        return error;
    // A reply that has not come within reply_ms gets more time, a pause at a time.
    std::int32_t error = receiveReply(channel, kind, reply_ms, result);
    // Only a time-out earns another receive, each with connectPause_ms added. For a connect with
    // the defaults, that is 5000 ms first, then up to nine more waits of 6000 ms.
    for (int attempt = 1;
         error == static_cast<std::int32_t>(ipc::kWaitTimeout) && attempt < attempts; ++attempt) {
        // Checked between receives, so a server that died during the wait raises instead of being
        // waited on again.
        CheckServer();
        error = receiveReply(channel, kind, timeouts_.connectPause_ms + reply_ms, result);
    }
    return error;
}

std::int32_t QdxSystem::receiveReply(MessageQueue& channel, std::int32_t kind,
                                     std::uint32_t reply_ms, std::int32_t& result) {
    // One deadline covers the whole call, so discarded replies do not extend the wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(reply_ms);
    unsigned char reply[kReplyBuffer];
    for (;;) {
        std::int32_t length = 0;
        // A receive error, including the time-out once the deadline has passed, ends the call;
        // short or foreign replies are skipped.
        if (const std::int32_t error = channel.ReceiveFromServer(
                reply, kReplyBuffer, length, std::uint32_t(ipc::millisecondsLeft(end))))
            return error;
        // A reply echoes its request's kind; one of another kind answered an earlier request.
        if (length >= static_cast<std::int32_t>(sizeof(CommandReply)) &&
            wordAt(reply, offsetof(CommandReply, kind)) == kind) {
            // The result word is copied out of the matching reply.
            result = wordAt(reply, offsetof(CommandReply, result));
            return 0;
        }
    }
}

} // namespace qdx::devlink
