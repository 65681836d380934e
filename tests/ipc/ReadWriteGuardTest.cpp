/*
 * Tests the reader/writer guard shared between processes. Children forked with ForkedChild open it
 * by name, take it to read or write and report through Beacons, while the parent probes it with
 * zero or bounded waits. The cases are: two readers keeping a writer out, a writer keeping readers
 * out, a writer killed inside (reported once as abandoned), a reader killed inside, an unnamed
 * guard shared through fork, and a writer reading inside its own write.
 */
#include "platform/ipc/ReadWriteGuard.h"
#include "platform/ipc/WinError.h"
#include "tests/support/ForkedChild.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace qdx::ipc;
using qdx::test::Beacon;
using qdx::test::ForkedChild;

namespace {
// A child that takes the guard as a reader, says so, and leaves when told to.
int readUntilTold(const char* name, Beacon& inside, Beacon& leave) {
    ReadWriteGuard guard = ReadWriteGuard::openOrCreate(name);
    // The raw wait result is sent, and the parent expects 0, so a time-out or an abandoned guard
    // shows up as its own code.
    const std::uint32_t result = guard.waitToRead(5000);
    inside.send(static_cast<int>(result));
    if (result != kWaitObject0)
        return 1;
    // A one-minute bound keeps the child from blocking for ever if the parent never sends; return
    // codes 1 and 2 tell which step failed.
    if (!leave.receive(std::chrono::minutes(1)))
        return 2;
    guard.doneReading();
    return 0;
}
} // namespace

TEST(ReadWriteGuard, AWriterWaitsUntilBothReadersInOtherProcessesHaveLeft) {
    ReadWriteGuard guard = ReadWriteGuard::openOrCreate("guard-two-readers");
    ASSERT_TRUE(guard.isValid()) << guard.error();
    Beacon inside1, leave1, inside2, leave2;
    ForkedChild reader1([&] { return readUntilTold("guard-two-readers", inside1, leave1); });
    ForkedChild reader2([&] { return readUntilTold("guard-two-readers", inside2, leave2); });
    ASSERT_EQ(inside1.receive(), 0);
    ASSERT_EQ(inside2.receive(), 0);

    // With both readers inside, a writer cannot enter, and after only one has left it still times
    // out.
    EXPECT_EQ(guard.waitToWrite(0), kWaitTimeout);
    leave1.send(0);
    ASSERT_EQ(reader1.wait(), 0);
    EXPECT_EQ(guard.waitToWrite(0), kWaitTimeout);
    leave2.send(0);
    EXPECT_EQ(guard.waitToWrite(10000), kWaitObject0);
    guard.doneWriting();
    EXPECT_EQ(reader2.wait(), 0);
}

TEST(ReadWriteGuard, AReaderWaitsWhileAWriterHoldsTheGuard) {
    ReadWriteGuard guard = ReadWriteGuard::openOrCreate("guard-writer-first");
    ASSERT_EQ(guard.waitToWrite(0), kWaitObject0);
    ForkedChild blocked([] {
        ReadWriteGuard opened = ReadWriteGuard::openOrCreate("guard-writer-first");
        return opened.waitToRead(0) == kWaitTimeout ? 0 : 1;
    });
    EXPECT_EQ(blocked.wait(), 0);
    guard.doneWriting();
    ForkedChild admitted([] {
        ReadWriteGuard opened = ReadWriteGuard::openOrCreate("guard-writer-first");
        return opened.waitToRead(0) == kWaitObject0 ? 0 : 1;
    });
    EXPECT_EQ(admitted.wait(), 0);
}

TEST(ReadWriteGuard, AWriterKilledInsideIsReportedOnceAndTheGuardIsFreeAgain) {
    ReadWriteGuard guard = ReadWriteGuard::openOrCreate("guard-dead-writer");
    Beacon inside;
    ForkedChild writer([&] {
        ReadWriteGuard opened = ReadWriteGuard::openOrCreate("guard-dead-writer");
        inside.send(static_cast<int>(opened.waitToWrite(5000)));
        return qdx::test::awaitKill();
    });
    ASSERT_EQ(inside.receive(), 0);
    writer.kill();
    writer.wait();

    // Only this first waiter after the killed writer gets kWaitAbandoned; the child's wait and the
    // last wait below both get kWaitObject0.
    EXPECT_EQ(guard.waitToWrite(5000), kWaitAbandoned);
    // Released on the way: another process gets in without waiting.
    ForkedChild next([] {
        ReadWriteGuard opened = ReadWriteGuard::openOrCreate("guard-dead-writer");
        if (opened.waitToWrite(0) != kWaitObject0)
            return 1;
        opened.doneWriting();
        return 0;
    });
    EXPECT_EQ(next.wait(), 0);
    EXPECT_EQ(guard.waitToWrite(0), kWaitObject0);
    guard.doneWriting();
}

TEST(ReadWriteGuard, AReaderKilledInsideDoesNotHangTheWriter) {
    ReadWriteGuard guard = ReadWriteGuard::openOrCreate("guard-dead-reader");
    Beacon inside, leave;
    ForkedChild reader([&] { return readUntilTold("guard-dead-reader", inside, leave); });
    ASSERT_EQ(inside.receive(), 0);
    // Killed while reading, the reader never calls doneReading, yet the writer still gets in
    // within 10 s.
    reader.kill();
    // Not reaped yet: a zombie counts as dead too.
    EXPECT_EQ(guard.waitToWrite(10000), kWaitObject0);
    guard.doneWriting();
    reader.wait();
}

TEST(ReadWriteGuard, AnUnnamedGuardIsSharedWithTheChildrenForkedAfterIt) {
    ReadWriteGuard guard = ReadWriteGuard::unnamed();
    ASSERT_TRUE(guard.isValid());
    Beacon inside, leave;
    ForkedChild reader([&] {
        // The lambda captures the parent's guard by reference; after fork the child works on its
        // own copy of that object, which still refers to the guard made before the fork.
        if (guard.waitToRead(5000) != kWaitObject0)
            return 1;
        inside.send(0);
        if (!leave.receive(std::chrono::minutes(1)))
            return 2;
        guard.doneReading();
        return 0;
    });
    ASSERT_EQ(inside.receive(), 0);
    EXPECT_EQ(guard.waitToWrite(0), kWaitTimeout);
    leave.send(0);
    EXPECT_EQ(guard.waitToWrite(10000), kWaitObject0);
    guard.doneWriting();
    EXPECT_EQ(reader.wait(), 0);
}

TEST(ReadWriteGuard, TheWriterMayReadInsideItsOwnWrite) {
    ReadWriteGuard guard = ReadWriteGuard::openOrCreate("guard-recursive");
    ASSERT_EQ(guard.waitToWrite(0), kWaitObject0);
    // A read taken inside the same holder's write succeeds at once; releasing the read, then the
    // write, leaves the guard free for the next write.
    EXPECT_EQ(guard.waitToRead(0), kWaitObject0);
    guard.doneReading();
    guard.doneWriting();
    EXPECT_EQ(guard.waitToWrite(0), kWaitObject0);
    guard.doneWriting();
}
