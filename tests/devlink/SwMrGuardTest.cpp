/*
 * Tests the named guard that lets one writer or many readers in, across processes. Forked children
 * take the lock and report through Beacons, while the parent probes it with zero-timeout waits.
 * The tests show a writer held off until the last of two readers leaves, and a holder killed while
 * writing makes the next wait throw GuardAbandoned with value 0, after which the guard works
 * again.
 */
#include "devlink/SwMrGuard.h"
#include "platform/ipc/WinError.h"
#include "tests/support/ForkedChild.h"

#include <gtest/gtest.h>

using namespace qdx::devlink;
using qdx::ipc::kWaitObject0;
using qdx::ipc::kWaitTimeout;
using qdx::test::Beacon;
using qdx::test::ForkedChild;

namespace {
// Runs in a forked reader. It reports its WaitToRead result, holds the lock until told to leave,
// then releases it. It returns 2 if no word comes within a minute.
int readUntilTold(Beacon& inside, Beacon& leave) {
    SwMrGuard guard("QDXSGRD1");
    inside.send(static_cast<int>(guard.WaitToRead(5000)));
    if (!leave.receive(std::chrono::minutes(1)))
        return 2;
    guard.DoneReading();
    return 0;
}
} // namespace

TEST(SwMrGuard, AWriterWaitsUntilTheLastOfTwoReadersHasLeft) {
    SwMrGuard guard("QDXSGRD1");
    ASSERT_TRUE(guard.IsValid());
    Beacon inside1, leave1, inside2, leave2;
    ForkedChild reader1([&] { return readUntilTold(inside1, leave1); });
    ForkedChild reader2([&] { return readUntilTold(inside2, leave2); });
    ASSERT_EQ(inside1.receive(), 0);
    ASSERT_EQ(inside2.receive(), 0);
    EXPECT_EQ(guard.WaitToWrite(0), kWaitTimeout);
    leave1.send(0);
    ASSERT_EQ(reader1.wait(), 0);
    // One reader has left, but the other still holds the lock, so the writer is still refused.
    EXPECT_EQ(guard.WaitToWrite(0), kWaitTimeout);
    leave2.send(0);
    // The 10000 ms wait gives the second reader time to receive its word and call DoneReading.
    EXPECT_EQ(guard.WaitToWrite(10000), kWaitObject0);
    guard.DoneWriting();
    EXPECT_EQ(reader2.wait(), 0);
}

TEST(SwMrGuard, AHolderKilledInsideMakesTheNextWaitRaiseZeroAndLeavesTheGuardUsable) {
    SwMrGuard guard("QDXSGRD2");
    Beacon inside;
    ForkedChild writer([&] {
        SwMrGuard mine("QDXSGRD2");
        inside.send(static_cast<int>(mine.WaitToWrite(5000)));
        // awaitKill keeps the child alive and holding the write lock until the parent kills it.
        return qdx::test::awaitKill();
    });
    ASSERT_EQ(inside.receive(), 0);
    writer.kill();
    writer.wait();

    try {
        // The first wait after the holder's death throws GuardAbandoned, carrying value 0.
        guard.WaitToRead(10000);
        FAIL() << "no exception";
    } catch (const GuardAbandoned& abandoned) {
        EXPECT_EQ(abandoned.value(), 0);
    }
    // After that one exception, read and write locks are granted again with no wait.
    EXPECT_EQ(guard.WaitToRead(0), kWaitObject0);
    guard.DoneReading();
    EXPECT_EQ(guard.WaitToWrite(0), kWaitObject0);
    guard.DoneWriting();
}
