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
    // The head of the record (kRecordHeadBytes bytes: address to conversion factors) copied
    // under the read lock into buffer; 0, or -1 when it cannot be read.
    std::int32_t ReadHead(void* buffer) const;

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

    // EEPROM write (EEW) of an item: letter 'd' with value pointing at an int32, sent as "d"
    // and its decimal; 's' with value pointing at a NUL-terminated text, sent as "s" and its
    // first 14 characters. Any other letter, a null value, or a text holding ',', '@' or a
    // byte outside 0x20-0x7E gives -1 and nothing is sent: the chain splits its replies at ','
    // and ends them at '@', so such an item would cut every later EER reply of the bus start.
    std::int32_t WriteEE(int item, char letter, const void* value);
    // EEW of EE_ID: the device answers at the new address from the next bus start on.
    std::int32_t WriteId(int newId);
    // MOVE with a value in drive units, which the server passes on unconverted.
    std::int32_t MoveRaw(std::int32_t value);
    // The DeviceType of its bus address (dtUnknown outside the table).
    int Type() const;
    // All 768 bytes of its record (client area and EEPROM texts too) under the read lock; 0, or
    // -1 when the record cannot be read.
    std::int32_t ReadFullRecord(DeviceRecord& buffer) const;

private:
    friend class QdxSystem;

    std::int32_t sendCommand(const SingleCommandRequest& request);

    int recordIndex_;
    DeviceRecord* record_;
    QdxSystem* owner_;
    std::string name_;
};

} // namespace qdx::devlink
