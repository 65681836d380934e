#pragma once
// The data block of a port ("QDXSGRD%d"): a DataBlockHeader and one DeviceRecord per chain
// device. The port worker creates it and publishes every good bus cycle into it; both clients
// of the port open it writable (they own bytes 156-251 of each record). On the creating side
// it also keeps the clients' sync events, which it sets after each publication.

#include "devlink/DeviceRecord.h"
#include "devlink/SharedMem.h"
#include "platform/ipc/Event.h"

#include <cstdint>
#include <list>
#include <string>

namespace qdx::devlink {

class ShmRead : public SharedMem {
public:
    // Opens the data block of the port, writable; 100 openers share it.
    explicit ShmRead(int port);
    // Creates it with size bytes requested; a size of 0 opens it read-only instead.
    ShmRead(int port, std::int32_t size);
    ~ShmRead() override;

    // The record count of the header, 0 when unmapped; never more records than are mapped.
    std::int32_t DeviceCount() const;
    // Record i (i AND 0xFFFFFF) at the header's first-record offset; null when unmapped or
    // when that record would lie outside the mapping.
    DeviceRecord* Record(int i) const;
    // Status and both values of record i under the read lock (no time-out); status -1 and
    // zeros for a record out of range or a lock that cannot be taken.
    DeviceReading ReadDevice(int i);
    // The head of record i (its first kRecordHeadBytes bytes: the part every bus cycle
    // rewrites) copied into buffer under the read lock (no time-out); 0, or -1 for a record out
    // of range or a lock that cannot be taken. A DeviceRecord is a buffer large enough.
    std::int32_t ReadHead(void* buffer, int i);
    // All 768 bytes of record i, client area and EEPROM texts included, under the read lock (no
    // time-out); 0, or -1 for a record out of range or a lock that cannot be taken.
    std::int32_t ReadFullRecord(DeviceRecord& buffer, int i);

    // Creating side. Writes the header {8, count}.
    void SetHeader(std::int32_t count);
    // Copies the server's bytes of a snapshot (0-155, 252-767) into record i under the write
    // lock, leaving the clients' bytes 156-251; 0, or -1 when it cannot.
    std::int32_t WriteRecord(const DeviceRecord& snapshot, int i);
    // The registered sync events: set each, register one (at the head; the name is kept to
    // 259 characters; one registered under that name before is replaced), unregister by exact
    // name (0, or -1 when none). The owner is whoever registered it (the server: the client's
    // channel number), and its events go with removeEventsOf. Nothing happens on the opening
    // side.
    void SignalEvents();
    void AddEvent(ipc::Event event, const std::string& name, int owner = 0);
    std::int32_t RemoveEvent(const std::string& name);
    void removeEventsOf(int owner);
    bool hasEvent(const std::string& name) const;
    std::size_t eventCount() const { return events_.size(); }

    static constexpr std::int32_t kOpeners = 100;
    static void removeStale(int port);

private:
    // The first `bytes` bytes of record i under the read lock; 0 or -1.
    std::int32_t copyRecord(void* buffer, int i, std::size_t bytes);

    struct RegisteredEvent {
        ipc::Event event;
        std::string name;
        int owner;
    };

    std::list<RegisteredEvent> events_;
};

} // namespace qdx::devlink
