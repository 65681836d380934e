/*
 * Plays the device server for client tests. A system message queue takes query, connect,
 * disconnect and stop requests, and each connected port gets two command queues and, unless
 * omitted, a data block holding one record per chain device. A test calls start() to run
 * serveOnce() on a worker thread until stop or destruction, or run() to drive it in the calling
 * thread for a bound. Setters script answers, delays and results under mutex_, and every request
 * is recorded. Replies wait in pending_ until their due time, and each published cycle rewrites
 * every record into each port's data block and signals its events.
 */
#include "tests/support/FakeDeviceServer.h"

#include "devlink/ChannelNames.h"
#include "devlink/LinkError.h"
#include "devlink/Messages.h"
#include "platform/ipc/Deadline.h"
#include "platform/ipc/Event.h"
#include "platform/ipc/WinError.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace qdx::test {

using namespace devlink;
using Clock = std::chrono::steady_clock;

namespace {
// Command queues are read into all 4096 bytes, but the system queue only into the first 1024.
constexpr std::int32_t kRequestBuffer = 4096;
constexpr std::int32_t kSystemBuffer = 1024;
constexpr std::uint32_t kReplySend_ms = 1000;
// Every record starts with both drive bounds at 0xFFFFFF.
constexpr std::int32_t kBusDriveBound = 0xFFFFFF;
} // namespace

// Reads a native-endian word by memcpy, so the byte buffer needs no alignment. It gives 0 when the
// word would run past the bytes received; offset 4 of a 6-byte request gives 0.
std::int32_t ReceivedRequest::word(std::size_t offset) const {
    std::int32_t value = 0;
    if (offset + sizeof value <= bytes.size())
        std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// Same rule as word(): 0.0 when the eight bytes are not all there.
double ReceivedRequest::real(std::size_t offset) const {
    double value = 0.0;
    if (offset + sizeof value <= bytes.size())
        std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

FakeDeviceServer::FakeDeviceServer(std::vector<int> chain, int cycle_ms)
    : chain_(std::move(chain)), cycle_ms_(cycle_ms), records_(chain_.size()) {
    // Record i carries chain address i and position i.
    for (std::size_t i = 0; i < chain_.size(); ++i) {
        records_[i].address = chain_[i];
        records_[i].position = static_cast<std::int32_t>(i);
        // As the bus start leaves every bus device; the external dispenser keeps 0 there.
        records_[i].negativeDriveBound = kBusDriveBound;
        records_[i].positiveDriveBound = kBusDriveBound;
    }
    // The system queue is created only when acquire() returns 0; otherwise system_ stays null and
    // isUp() is false.
    if (instance_.acquire() == 0)
        system_ = std::make_unique<MessageQueue>(kSystemChannel, kSystemChannelSize, 1,
                                                 kSystemChannelOpeners);
    // The first cycle is due at once.
    nextCycle_ = Clock::now();
}

FakeDeviceServer::~FakeDeviceServer() {
    // stop_ is set before the join, so the worker leaves its loop after its current serveOnce().
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

bool FakeDeviceServer::isUp() const {
    return instance_.held() && system_ && system_->IsOpen();
}

void FakeDeviceServer::start() {
    thread_ = std::thread([this] {
        // serveOnce() returns false only on a stop request.
        while (!stop_ && serveOnce()) {
        }
    });
}

void FakeDeviceServer::run(std::chrono::milliseconds bound) {
    const Clock::time_point end = Clock::now() + bound;
    while (!stop_ && Clock::now() < end && serveOnce()) {
    }
}

void FakeDeviceServer::setQueryAnswer(int port, std::int32_t answer, int delay_ms) {
    std::lock_guard lock(mutex_);
    queryAnswers_[port] = {answer, delay_ms};
}

void FakeDeviceServer::setConnectResult(std::int32_t result) {
    std::lock_guard lock(mutex_);
    connectResult_ = result;
}

void FakeDeviceServer::dropConnectReply() {
    std::lock_guard lock(mutex_);
    dropConnectReply_ = true;
}

void FakeDeviceServer::omitDataBlock() {
    std::lock_guard lock(mutex_);
    omitDataBlock_ = true;
}

void FakeDeviceServer::setCommandResult(std::int32_t result, int delay_ms) {
    std::lock_guard lock(mutex_);
    commandResult_ = {result, delay_ms};
}

void FakeDeviceServer::queueCommandResults(std::vector<std::int32_t> results) {
    std::lock_guard lock(mutex_);
    // This replaces any earlier queue. Each command reply takes the next queued result before
    // commandResult_ is consulted.
    queuedResults_.assign(results.begin(), results.end());
}

void FakeDeviceServer::setCycling(bool on) {
    std::lock_guard lock(mutex_);
    cycling_ = on;
}

void FakeDeviceServer::publishOnce() {
    std::lock_guard lock(mutex_);
    // The next serveOnce() publishes one cycle even when cycling is off.
    cycleRequested_ = true;
}

void FakeDeviceServer::setReading(int record, std::int32_t status, double value0, double value1) {
    std::lock_guard lock(mutex_);
    // at() throws std::out_of_range for a record index outside the chain.
    DeviceRecord& target = records_.at(static_cast<std::size_t>(record));
    target.status = status;
    target.value0 = value0;
    target.value1 = value1;
}

void FakeDeviceServer::setRecord(int record, const DeviceRecord& bytes) {
    std::lock_guard lock(mutex_);
    records_.at(static_cast<std::size_t>(record)) = bytes;
}

void FakeDeviceServer::setRecordBytes(int record, std::size_t offset,
                                      std::span<const std::uint8_t> bytes) {
    // Checked before the lock; an offset of kDeviceRecordSize − 2 with 4 bytes throws.
    if (offset + bytes.size() > kDeviceRecordSize)
        throw std::out_of_range("bytes beyond the record");
    std::lock_guard lock(mutex_);
    auto* target = reinterpret_cast<std::uint8_t*>(&records_.at(static_cast<std::size_t>(record)));
    std::memcpy(target + offset, bytes.data(), bytes.size());
}

std::vector<ReceivedRequest> FakeDeviceServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

int FakeDeviceServer::cyclesPublished() const {
    std::lock_guard lock(mutex_);
    return cycles_;
}

SyncStamp FakeDeviceServer::lastSync() const {
    std::lock_guard lock(mutex_);
    return lastSync_;
}

int FakeDeviceServer::repliesSent() const {
    std::lock_guard lock(mutex_);
    return repliesSent_;
}

// done() is called without mutex_, so it may use the locking getters. The wait wakes on changed_,
// or every 5 ms, to test done() again.
bool FakeDeviceServer::waitUntil(const std::function<bool()>& done,
                                 std::chrono::milliseconds bound) const {
    const Clock::time_point end = Clock::now() + bound;
    while (!done()) {
        if (Clock::now() >= end)
            return false;
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::milliseconds(5));
    }
    return true;
}

bool FakeDeviceServer::serveOnce() {
    std::vector<unsigned char> buffer(kRequestBuffer);
    std::int32_t length = 0;
    // The wait on the system queue lasts until the next cycle is due, but never longer than
    // cycle_ms_; with a 100 ms cycle and 30 ms left, it waits 30 ms.
    const auto wait_ms =
        static_cast<std::uint32_t>(std::min(ipc::millisecondsLeft(nextCycle_), cycle_ms_));
    if (system_->ReceiveFromServer(buffer.data(), kSystemBuffer, length, wait_ms) == 0) {
        if (!serveSystem({0, {buffer.begin(), buffer.begin() + length}}))
            return false;
    }
    // Both command queues of every port are polled with zero wait, taking at most one message each
    // per pass.
    for (auto& [number, port] : ports_) {
        const std::pair<CmdQueue*, int> channels[] = {
            {port.primaryChannel.get(), number},
            {port.secondaryChannel.get(), clientChannel(number, true)}};
        for (const auto& [channel, channelNumber] : channels) {
            if (channel &&
                channel->ReceiveFromServer(buffer.data(), kRequestBuffer, length, 0) == 0)
                serveCommand(port, *channel,
                             {channelNumber, {buffer.begin(), buffer.begin() + length}});
        }
    }
    // Delayed replies that have come due go out on every pass, so a delay is kept to within one
    // pass.
    sendDueReplies();
    // Under the lock: once setCycling(false) has returned, no cycle is published unasked.
    std::lock_guard lock(mutex_);
    // exchange() clears the flag as it tests it, so one publishOnce() gives exactly one cycle.
    if (std::exchange(cycleRequested_, false))
        publishCycle();
    // nextCycle_ is set from now rather than advanced, so a late pass does not publish a burst of
    // catch-up cycles.
    if (Clock::now() >= nextCycle_) {
        if (cycling_)
            publishCycle();
        nextCycle_ = Clock::now() + std::chrono::milliseconds(cycle_ms_);
    }
    return true;
}

// Runs with mutex_ held. It counts and wakes waiters even when no port is open.
void FakeDeviceServer::publishCycle() {
    for (auto& entry : ports_)
        publish(entry.second);
    ++cycles_;
    changed_.notify_all();
}

bool FakeDeviceServer::serveSystem(const ReceivedRequest& request) {
    // Recorded before the lock is taken, because record() locks mutex_ itself.
    record(request);
    const std::int32_t command = request.word(4);
    const int number = request.word(8);
    std::unique_lock lock(mutex_);
    switch (command) {
    case scQuery: {
        const auto scripted = queryAnswers_.find(number);
        // A scripted answer wins, and its delay applies.
        if (scripted != queryAnswers_.end()) {
            const auto [answer, delay_ms] = scripted->second;
            lock.unlock();
            reply(*system_, 0, answer, delay_ms);
            return true;
        }
        lock.unlock();
        std::int32_t answer = -1;
        // Without a script, ports 1 to 8 answer 0 when not open, or else the encoded
        // primary/secondary flags; any other number gets -1.
        if (number >= 1 && number <= 8) {
            const auto port = ports_.find(number);
            answer = port == ports_.end() ? 0
                                          : encodeQueryResult({port->second.primary ? 1 : 0,
                                                               port->second.secondary ? 1 : 0});
        }
        reply(*system_, 0, answer, 0);
        return true;
    }
    case scConnect:
    case scConnectSecondary: {
        // The connect is left unanswered and the port is not opened.
        if (dropConnectReply_)
            return true;
        const std::int32_t result = connectResult_;
        lock.unlock();
        if (result == 0) {
            // A repeated connect keeps the open port and only sets its flag again.
            if (!ports_.count(number))
                openPort(number);
            (command == scConnect ? ports_[number].primary : ports_[number].secondary) = true;
        }
        reply(*system_, 0, result, 0);
        return true;
    }
    case scDisconnect:
    case scDisconnectSecondary: {
        lock.unlock();
        const auto port = ports_.find(number);
        if (port != ports_.end()) {
            (command == scDisconnect ? port->second.primary : port->second.secondary) = false;
            // A port closes only when both sides have disconnected. Its pending replies are
            // dropped first, because they point at its queues.
            if (!port->second.primary && !port->second.secondary) {
                std::erase_if(pending_, [&](const PendingReply& p) {
                    return p.channel == port->second.primaryChannel.get() ||
                           p.channel == port->second.secondaryChannel.get();
                });
                ports_.erase(port);
            }
        }
        reply(*system_, 0, 0, 0);
        return true;
    }
    case scStop:
        // No reply; the false return ends the serving loop.
        return false;
    default:
        lock.unlock();
        reply(*system_, 0, leUnknownCommand, 0);
        return true;
    }
}

void FakeDeviceServer::serveCommand(Port& port, MessageQueue& channel, ReceivedRequest request) {
    record(request);
    const std::int32_t kind = request.word(0);
    const std::int32_t code = request.word(4);
    // Event registration is served apart from scripted results. The name is bounded by the bytes
    // received, so an unterminated name stops at their end.
    if (kind == rkCommand && (code == rcRegisterEvent || code == rcUnregisterEvent)) {
        const std::size_t nameAt = offsetof(EventRequest, eventName);
        std::string name;
        if (request.bytes.size() > nameAt) {
            const char* text = reinterpret_cast<const char*>(request.bytes.data() + nameAt);
            name.assign(text, strnlen(text, request.bytes.size() - nameAt));
        }
        // Without a data block, both registration requests get kErrorInvalidHandle.
        std::int32_t result = ipc::kErrorInvalidHandle;
        if (port.dataBlock && code == rcUnregisterEvent) {
            result = port.dataBlock->RemoveEvent(name);
        } else if (port.dataBlock) {
            ipc::Event event = ipc::Event::open(name);
            result = event.isOpen() ? 0 : event.error();
            if (event.isOpen())
                port.dataBlock->AddEvent(std::move(event), name);
        }
        reply(channel, kind, result, 0);
        return;
    }
    std::pair<std::int32_t, int> answer{0, 0};
    {
        std::lock_guard lock(mutex_);
        // Queued results come first, then commandResult_ with its delay, and otherwise 0 with no
        // delay.
        if (!queuedResults_.empty()) {
            answer.first = queuedResults_.front();
            queuedResults_.pop_front();
        } else if (commandResult_) {
            answer = *commandResult_;
        }
    }
    reply(channel, kind, answer.first, answer.second);
}

void FakeDeviceServer::openPort(int number) {
    Port& port = ports_[number];
    bool withDataBlock;
    {
        std::lock_guard lock(mutex_);
        withDataBlock = !omitDataBlock_;
    }
    if (withDataBlock) {
        const auto count = static_cast<std::int32_t>(chain_.size());
        port.dataBlock =
            std::make_unique<ShmRead>(number, std::max(count, 1) * kDataBlockBytesPerDevice);
        port.dataBlock->SetHeader(count);
        std::lock_guard lock(mutex_);
        // A new port gets the current records at once, before any cycle.
        publish(port);
    }
    port.primaryChannel = std::make_unique<CmdQueue>(number, 4096);
    // Both command queues are made whichever side connected.
    port.secondaryChannel = std::make_unique<CmdQueue>(clientChannel(number, true), 4096);
}

void FakeDeviceServer::publish(Port& port) {
    if (!port.dataBlock)
        return;
    for (std::size_t i = 0; i < records_.size(); ++i)
        port.dataBlock->WriteRecord(records_[i], static_cast<int>(i));
    // Each publish adds one to the sequence, so a cycle over two ports adds two.
    lastSync_ = {lastSync_.sequence + 1, Clock::now()};
    // Events are signalled only after every record has been written.
    port.dataBlock->SignalEvents();
}

void FakeDeviceServer::reply(MessageQueue& channel, std::int32_t kind, std::int32_t result,
                             int delay_ms) {
    const CommandReply message{kind, result};
    const auto* bytes = reinterpret_cast<const unsigned char*>(&message);
    // The reply is due at now plus the delay, and a zero delay is sent straight away.
    pending_.push_back({&channel,
                        {bytes, bytes + sizeof message},
                        Clock::now() + std::chrono::milliseconds(delay_ms)});
    if (delay_ms == 0)
        sendDueReplies();
}

void FakeDeviceServer::sendDueReplies() {
    const Clock::time_point now = Clock::now();
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->due > now) {
            ++it;
            continue;
        }
        it->channel->SendToServer(it->bytes.data(), static_cast<std::int32_t>(it->bytes.size()),
                                  kReplySend_ms);
        // Erasing returns the next entry, so the loop goes on without skipping any. repliesSent_
        // counts every reply handed to SendToServer.
        it = pending_.erase(it);
        std::lock_guard lock(mutex_);
        ++repliesSent_;
        changed_.notify_all();
    }
}

void FakeDeviceServer::record(const ReceivedRequest& request) {
    std::lock_guard lock(mutex_);
    // Every request is recorded, including those answered with an error or left unanswered.
    requests_.push_back(request);
    changed_.notify_all();
}

} // namespace qdx::test
