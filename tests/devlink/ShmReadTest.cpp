/*
 * Tests the shared data block through which a server publishes device records and clients read
 * them. A ShmRead built with a port and a size creates the block; one built with the port alone
 * opens it. SetHeader stores the device count, WriteRecord copies a record in, and a client reads
 * through ReadDevice, ReadHead, ReadFullRecord or a raw Record pointer. Clients run in forked
 * children, so the block is shared across processes. The tests cover these cases: published
 * records leave the client's own fields alone, bad indices give -1, the count is capped by the
 * mapping, reads release their lock, a dead reader does not stall the writer, and events are
 * removed by exact name.
 */
#include "devlink/ShmRead.h"
#include "platform/ipc/Event.h"
#include "platform/ipc/WinError.h"
#include "tests/support/ForkedChild.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace qdx::devlink;
using qdx::test::Beacon;
using qdx::test::ForkedChild;

namespace {
// Builds a record as the server would publish it. It carries an address, a status, both values and
// a text in EEPROM item 12, so a reader can check both the head and the tail of the record.
DeviceRecord snapshot(std::int32_t address, std::int32_t status, double value0, double value1) {
    DeviceRecord record{};
    record.address = address;
    record.status = status;
    record.value0 = value0;
    record.value1 = value1;
    record.setPoint = -1.0; // the server's copy of client bytes never reaches the block
    record.eeItemCount = 14;
    std::strcpy(record.eeItems[12], "LB-MODEL");
    return record;
}
} // namespace

TEST(ShmRead, AClientReadsWhatTheServerPublishesAndKeepsItsOwnBytes) {
    // The size is given in per-device bytes, here room for two devices. The count the readers see
    // comes from SetHeader, not from this size.
    ShmRead server(1, 2 * kDataBlockBytesPerDevice);
    ASSERT_TRUE(server.IsOk());
    // SetHeader writes the count that DeviceCount returns. An index is accepted only below that
    // count, as the out-of-chain test shows.
    server.SetHeader(2);
    // Record 0 is published before the client forks. Record 1 is published only after the client
    // has written its own fields into it, so that second write shows whether publishing keeps
    // them.
    ASSERT_EQ(server.WriteRecord(snapshot(0x90, 1, 0.5, 0.0), 0), 0);

    // The child returns 1 when the block cannot be opened or does not report two devices, so a
    // nonzero wait() points at the open and not at the later checks.
    ForkedChild client([] {
        ShmRead block(1);
        if (!block.IsOk() || block.DeviceCount() != 2)
            return 1;
        // The child writes straight into the mapped record, the way a client fills in its own
        // fields.
        DeviceRecord* barrier = block.Record(1);
        barrier->setPoint = 30.0;
        barrier->upperLimit = 5.0;
        barrier->clientArea[0] = 0x5A;
        return 0;
    });
    ASSERT_EQ(client.wait(), 0);
    // This write comes after the client's writes, and the checks below show what of record 1 it
    // replaced.
    ASSERT_EQ(server.WriteRecord(snapshot(0xA0, 3, 0.012, -0.25), 1), 0);

    // A third view of port 1 opened without a size. It reads what the server and the child wrote.
    ShmRead reader(1);
    const DeviceReading reading = reader.ReadDevice(1);
    EXPECT_EQ(reading.status, 3);
    EXPECT_EQ(reading.value0, 0.012);
    EXPECT_EQ(reading.value1, -0.25);
    const DeviceRecord* barrier = reader.Record(1);
    EXPECT_EQ(barrier->address, 0xA0);
    // The client's 30.0 and 5.0 remain after the second WriteRecord, while the address, status and
    // EEPROM text come from that write.
    EXPECT_EQ(static_cast<double>(barrier->setPoint), 30.0);
    EXPECT_EQ(static_cast<double>(barrier->upperLimit), 5.0);
    EXPECT_EQ(barrier->clientArea[0], 0x5A);
    EXPECT_EQ(barrier->eeItemCount, 14);
    EXPECT_STREQ(barrier->eeItems[12], "LB-MODEL");
    // Writing record 1, by either side, did not disturb record 0.
    EXPECT_EQ(reader.Record(0)->address, 0x90);
    // Other clients find the records by the block's bytes alone: the header {8, count}, then
    // each record at 8 + its index x 768.
    const unsigned char* data = reader.Data();
    // The header and records are read as raw bytes through memcpy, since the data pointer carries
    // no alignment.
    std::int32_t word[2];
    std::memcpy(word, data, sizeof word);
    EXPECT_EQ(word[0], 8);
    EXPECT_EQ(word[1], 2);
    // Record 1 starts at 8 + 1 × kDeviceRecordSize, which is 776 with the 768-byte records named
    // above. Its first two words are the address 0xA0 and status 3 from the second publication.
    std::memcpy(word, data + 8 + kDeviceRecordSize, sizeof word);
    EXPECT_EQ(word[0], 0xA0);
    EXPECT_EQ(word[1], 3);

    // Every read gives its lock back: the next publication is never held up by a reader.
    DeviceRecord copy{};
    // A zero-timeout WaitToWrite that returns kWaitObject0 shows no reader holds the guard.
    // DoneWriting releases it again before the next read.
    EXPECT_EQ(server.WaitToWrite(0), qdx::ipc::kWaitObject0);
    server.DoneWriting();
    // ReadHead takes the read lock and releases it. The zero-wait write that follows proves the
    // release.
    ASSERT_EQ(reader.ReadHead(&copy, 1), 0);
    EXPECT_EQ(server.WaitToWrite(0), qdx::ipc::kWaitObject0);
    server.DoneWriting();
    // ReadFullRecord copies the client area too, here the 0x5A the child wrote.
    ASSERT_EQ(reader.ReadFullRecord(copy, 1), 0);
    EXPECT_EQ(copy.clientArea[0], 0x5A);
    EXPECT_EQ(server.WaitToWrite(0), qdx::ipc::kWaitObject0);
    server.DoneWriting();
}

// With a header of 1, index -1 is negative, 1 equals the count and 5 lies beyond it. All three
// give status -1, zero values and a ReadHead result of -1.
TEST(ShmRead, AReadingOutsideTheChainIsStatusMinusOneAndZeros) {
    ShmRead server(1, kDataBlockBytesPerDevice);
    server.SetHeader(1);
    for (int i : {-1, 1, 5}) {
        const DeviceReading reading = server.ReadDevice(i);
        EXPECT_EQ(reading.status, -1) << i;
        EXPECT_EQ(reading.value0, 0.0) << i;
        EXPECT_EQ(reading.value1, 0.0) << i;
        DeviceRecord head{};
        EXPECT_EQ(server.ReadHead(&head, i), -1) << i;
    }
    // WriteRecord uses the same bound, so index 1 is refused in a one-device block.
    EXPECT_EQ(server.WriteRecord(DeviceRecord{}, 1), -1);
}

TEST(ShmRead, AHeaderClaimingMoreRecordsThanAreMappedIsHeldToTheMapping) {
    ShmRead server(1, kDataBlockBytesPerDevice); // 4096 bytes: five records fit
    // A header of 1000 is capped at the five records the mapping holds, so index 4 is the last one
    // with a pointer.
    server.SetHeader(1000);
    EXPECT_EQ(server.DeviceCount(), 5);
    EXPECT_NE(server.Record(4), nullptr);
    EXPECT_EQ(server.Record(5), nullptr);
    // Index 999 lies under the header's 1000 but past the mapping, and it is refused like any
    // other index out of range.
    EXPECT_EQ(server.ReadDevice(999).status, -1);
}

// A forked reader takes the read lock and is killed while holding it. The writer must get through
// afterwards.
TEST(ShmRead, AWriterIsNotHeldForEverByAReaderKilledInside) {
    ShmRead server(1, kDataBlockBytesPerDevice);
    server.SetHeader(1);
    Beacon inside;
    ForkedChild client([&] {
        ShmRead block(1);
        // The child reports WaitToRead's result, so the parent knows the read lock is held before
        // it tries to write.
        inside.send(static_cast<int>(block.WaitToRead(5000)));
        return qdx::test::awaitKill();
    });
    ASSERT_EQ(inside.receive(), 0);
    // While the reader lives, a zero-timeout write attempt times out.
    EXPECT_EQ(server.WaitToWrite(0), qdx::ipc::kWaitTimeout);
    client.kill();
    // Once the reader is dead, WriteRecord returns 0, so a read lock left by a killed process does
    // not block publication.
    EXPECT_EQ(server.WriteRecord(snapshot(0x90, 0, 1.0, 2.0), 0), 0);
    client.wait();
}

TEST(ShmRead, RegisteredEventsAreSetAfterPublishingAndRemovedByExactName) {
    ShmRead server(1, kDataBlockBytesPerDevice);
    qdx::ipc::Event sync = qdx::ipc::Event::create("QdxEvSyn.1");
    // AddEvent stores the opened event under the given name, and SignalEvents sets each stored
    // event.
    server.AddEvent(qdx::ipc::Event::open("QdxEvSyn.1"), "QdxEvSyn.1");
    server.SignalEvents();
    EXPECT_EQ(sync.wait(0), qdx::ipc::kWaitObject0);

    // "QdxEvSyn.10" begins with "QdxEvSyn.1" but is not equal to it, so a name match by prefix
    // would have removed the wrong entry. Here it returns -1.
    EXPECT_EQ(server.RemoveEvent("QdxEvSyn.10"), -1);
    EXPECT_EQ(server.RemoveEvent("QdxEvSyn.1"), 0);
    server.SignalEvents();
    EXPECT_EQ(sync.wait(0), qdx::ipc::kWaitTimeout);
    // The one entry is gone, so a second removal of the same name finds nothing and returns -1.
    EXPECT_EQ(server.RemoveEvent("QdxEvSyn.1"), -1);

    // The opening side keeps no events.
    ShmRead client(1);
    // On a block opened without a size, AddEvent stores nothing, so removing the same name fails.
    client.AddEvent(qdx::ipc::Event::open("QdxEvSyn.1"), "QdxEvSyn.1");
    EXPECT_EQ(client.RemoveEvent("QdxEvSyn.1"), -1);
}
