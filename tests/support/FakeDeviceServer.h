#pragma once
// A scripted device server for the tests and benchmarks of device-link clients, built from the
// creating constructors of the link's channels: it holds the instance lock, serves the system
// channel and, per connected port, the data block and both command channels, publishes the
// records of its chain on every "bus cycle" and sets the registered sync events, stamping each
// setting. It records every request byte for byte and answers as told.

#include "devlink/DeviceRecord.h"
#include "devlink/MessageQueue.h"
#include "devlink/ShmRead.h"
#include "devserver/core/ServerInstance.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

namespace qdx::test {

struct ReceivedRequest {
    int channel; // 0: the system channel; else the command channel number (port, port + 8)
    std::vector<unsigned char> bytes;

    std::int32_t word(std::size_t offset) const;
    double real(std::size_t offset) const;
};

// One setting of the registered sync events after a published cycle.
struct SyncStamp {
    std::uint64_t sequence = 0; // 1 for the first setting; 0 while there was none
    // Taken just before the events are set, on the monotonic clock that every process shares:
    // a client's wake-up minus this is its sync-to-data latency.
    std::chrono::steady_clock::time_point setAt{};
};

class FakeDeviceServer {
public:
    // Holds the instance lock, clearing what a killed server left as the real one does, and
    // creates the system channel; isUp tells whether both worked.
    // The chain's bus addresses give the records, in chain order.
    explicit FakeDeviceServer(std::vector<int> chain, int cycle_ms = 10);
    ~FakeDeviceServer();
    FakeDeviceServer(const FakeDeviceServer&) = delete;
    FakeDeviceServer& operator=(const FakeDeviceServer&) = delete;

    bool isUp() const;
    // Serves on a thread of its own until destroyed.
    void start();
    // Serves on the calling thread until a stop request {0, -1, 0} or the bound.
    void run(std::chrono::milliseconds bound);

    // Script. A query of the port is answered with answer (instead of the attached flags),
    // delay_ms late.
    void setQueryAnswer(int port, std::int32_t answer, int delay_ms = 0);
    void setConnectResult(std::int32_t result);
    void dropConnectReply();
    // Connects without creating the port's data block.
    void omitDataBlock();
    // Every command request except the event registrations gets result, delay_ms late.
    void setCommandResult(std::int32_t result, int delay_ms = 0);
    // The next command requests get these results, one each and at once, before the one above.
    void queueCommandResults(std::vector<std::int32_t> results);
    void setCycling(bool on);
    // Publishes one cycle at the next pass, also while cycling is off.
    void publishOnce();

    // What the cycles publish of record i (chain device i). As with the real server, bytes
    // 156-251 of a record are the clients': they are never published over.
    void setReading(int record, std::int32_t status, double value0, double value1);
    void setRecord(int record, const devlink::DeviceRecord& bytes);
    void setRecordBytes(int record, std::size_t offset, std::span<const std::uint8_t> bytes);

    std::vector<ReceivedRequest> requests() const;
    int repliesSent() const;
    int cyclesPublished() const;
    // The latest setting of the sync events.
    SyncStamp lastSync() const;
    // Waits (bounded) until the predicate holds for the server's state.
    bool waitUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds bound = std::chrono::seconds(10)) const;

private:
    struct Port {
        std::unique_ptr<devlink::ShmRead> dataBlock;
        std::unique_ptr<devlink::CmdQueue> primaryChannel;
        std::unique_ptr<devlink::CmdQueue> secondaryChannel;
        bool primary = false;
        bool secondary = false;
    };
    struct PendingReply {
        devlink::MessageQueue* channel;
        std::vector<unsigned char> bytes;
        std::chrono::steady_clock::time_point due;
    };
    bool serveOnce();
    bool serveSystem(const ReceivedRequest& request);
    void serveCommand(Port& port, devlink::MessageQueue& channel, ReceivedRequest request);
    void openPort(int number);
    // With mutex_ held.
    void publish(Port& port);
    void publishCycle();
    void reply(devlink::MessageQueue& channel, std::int32_t kind, std::int32_t result,
               int delay_ms);
    void sendDueReplies();
    void record(const ReceivedRequest& request);

    std::vector<int> chain_;
    int cycle_ms_;
    server::ServerInstance instance_;
    std::unique_ptr<devlink::MessageQueue> system_;
    std::map<int, Port> ports_;
    std::vector<PendingReply> pending_;
    std::chrono::steady_clock::time_point nextCycle_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<ReceivedRequest> requests_;
    int repliesSent_ = 0;
    std::map<int, std::pair<std::int32_t, int>> queryAnswers_;
    std::int32_t connectResult_ = 0;
    bool dropConnectReply_ = false;
    bool omitDataBlock_ = false;
    std::optional<std::pair<std::int32_t, int>> commandResult_;
    std::deque<std::int32_t> queuedResults_;
    bool cycling_ = true;
    bool cycleRequested_ = false;
    int cycles_ = 0;
    std::vector<devlink::DeviceRecord> records_;
    SyncStamp lastSync_;

    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace qdx::test
