#pragma once
// One chain device as a client sees it: its live record in the port's data block, and the
// device commands it sends through its connection's command channel. Results are the send
// error, else the receive error, else the server's result; a dead server raises TQdxError.

#include "devlink/DeviceRecord.h"
#include "devlink/Messages.h"

#include <cstdint>
#include <string>

namespace qdx::devlink {

class QdxSystem;

class Device {
public:
    Device(DeviceRecord* record, int recordIndex, QdxSystem* owner);
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // The bus address at the head of its record, read without lock; no server check.
    std::int32_t Address() const;
    const std::string& Name() const { return name_; }
    int recordIndex() const { return recordIndex_; }

    // The record in shared memory; callers read it and write its client bytes without lock.
    DeviceRecord* Record() const;
    // Status and both values under the data block's read lock (status -1 when unreadable).
    DeviceReading Read() const;
    // Value 0 or 1; any other channel gives 0.
    double Value(int channel) const;
    std::int32_t Status() const;

    // MOVE 0, 0 at once and the device's controller suspended.
    std::int32_t Hold();
    // The suspended controller runs again.
    std::int32_t Resume();
    // LAST, CLEAR, HALT or ZERO ('1' to '4'); any other code gives 0x20000024, nothing sent.
    std::int32_t SimpleCommand(char code);
    // MODE with a name and a value ("FL", "1.0"); a text of 20 characters or more gives
    // 0x20000025 and nothing is sent.
    std::int32_t SetMode(const char* name, const char* value);
    // MOVE with two texts, each cut to 23 characters; a null second text is sent empty.
    std::int32_t MoveText(const char* text0, const char* text1);
    // A command with two values; a NaN b means no second value.
    std::int32_t Command(char code, double a, double b);
    // MOVE with one value.
    std::int32_t Move(double value);

private:
    friend class QdxSystem;

    std::int32_t sendCommand(const SingleCommandRequest& request);

    int recordIndex_;
    DeviceRecord* record_;
    QdxSystem* owner_;
    std::string name_;
};

} // namespace qdx::devlink
