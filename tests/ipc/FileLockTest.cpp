/*
 * Tests the file lock across processes. A forked child takes a lock and sends its error code
 * through a Beacon; the parent then probes it with isHeld and with a second acquire, and killing
 * the child frees the lock although the file stays. Named locks are files only the user can use in
 * the runtime folder, and a lock on a user's own file never creates that file. acquireWithin gives
 * up with the wait time-out code while another process keeps the file, even one holding only a
 * shared lock.
 */
#include "platform/ipc/FileLock.h"
#include "platform/ipc/ObjectNames.h"
#include "platform/ipc/WinError.h"
#include "tests/support/ForkedChild.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace qdx::ipc;
using qdx::test::Beacon;
using qdx::test::ForkedChild;

TEST(FileLock, IsHeldWhileItsHolderLivesAndFreeOnceTheHolderIsKilled) {
    Beacon locked;
    ForkedChild holder([&] {
        FileLock lock = FileLock::acquire("OrvelServerInstance.mtx");
        locked.send(lock.error());
        return qdx::test::awaitKill();
    });
    ASSERT_EQ(locked.receive(), 0);
    EXPECT_TRUE(FileLock::isHeld("OrvelServerInstance.mtx"));
    // A second acquire while the child holds the lock fails at once with the already-exists code.
    EXPECT_EQ(FileLock::acquire("OrvelServerInstance.mtx").error(), kErrorAlreadyExists);

    holder.kill();
    holder.wait();
    std::filesystem::path file;
    ASSERT_EQ(runtimeFile("OrvelServerInstance.mtx", file), 0);
    EXPECT_TRUE(std::filesystem::exists(file)) << "the stale file stays";
    // The killed child's hold ends with the process, so the name is free and a new acquire gets
    // it, although the file is still there.
    EXPECT_FALSE(FileLock::isHeld("OrvelServerInstance.mtx"));
    EXPECT_TRUE(FileLock::acquire("OrvelServerInstance.mtx").isLocked());
}

TEST(FileLock, ALockThatNeverExistedIsNotHeld) {
    EXPECT_FALSE(FileLock::isHeld("clntlive9.mtx"));
}

TEST(FileLock, EndingTheHolderFreesTheName) {
    {
        FileLock lock = FileLock::acquire("clntlive1.mtx");
        ASSERT_TRUE(lock.isLocked());
        EXPECT_TRUE(FileLock::isHeld("clntlive1.mtx"));
    }
    // Leaving the scope destroys the FileLock, and the same process then sees the name as free.
    EXPECT_FALSE(FileLock::isHeld("clntlive1.mtx"));
}

TEST(FileLock, TheLockFileIsTheUsersAloneInTheRuntimeFolder) {
    FileLock lock = FileLock::acquire("clntlive2.mtx");
    ASSERT_TRUE(lock.isLocked());
    std::filesystem::path file;
    ASSERT_EQ(runtimeFile("clntlive2.mtx", file), 0);
    EXPECT_EQ(file.parent_path(), std::filesystem::path(std::getenv("XDG_RUNTIME_DIR")));
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // Only the owner may read and write the lock file; every group and other bit is clear.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(FileLock, ALockOnAUsersFileNeverCreatesItAndIsSeenByOthers) {
    const std::filesystem::path file = qdx::test::scratchDir() / "LB1.abs";
    // acquireFile on a file that does not exist reports file-not-found, and the checks after it
    // show that no file was made.
    EXPECT_EQ(FileLock::acquireFile(file).error(), kErrorFileNotFound);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(FileLock::isFileHeld(file));

    // One byte is written so the file exists before the child locks it.
    std::ofstream(file).put('x');
    Beacon locked;
    ForkedChild holder([&] {
        FileLock lock = FileLock::acquireFile(file);
        locked.send(lock.error());
        return qdx::test::awaitKill();
    });
    ASSERT_EQ(locked.receive(), 0);
    EXPECT_TRUE(FileLock::isFileHeld(file));
    EXPECT_EQ(FileLock::acquireFile(file).error(), kErrorAlreadyExists);
    holder.kill();
    holder.wait();
    EXPECT_FALSE(FileLock::isFileHeld(file));
    EXPECT_TRUE(FileLock::acquireFile(file).isLocked());
}

TEST(FileLock, AnAcquireWithinATimeOutGetsTheLockOnceItsHolderLetsGo) {
    Beacon locked;
    Beacon release;
    ForkedChild holder([&] {
        FileLock lock = FileLock::acquire("QdxExchange.lock");
        locked.send(lock.error());
        return release.receive() ? 0 : 1;
    });
    ASSERT_EQ(locked.receive(), 0);
    // A zero and a 50 ms time-out both end with kWaitTimeout, cast to the signed error type, while
    // the child still holds the lock.
    EXPECT_EQ(FileLock::acquireWithin("QdxExchange.lock", 0).error(),
              static_cast<std::int32_t>(kWaitTimeout));
    EXPECT_EQ(FileLock::acquireWithin("QdxExchange.lock", 50).error(),
              static_cast<std::int32_t>(kWaitTimeout));
    // The child's receive returns, its lambda ends and its lock is destroyed, which lets the 10 s
    // acquire through.
    release.send(1);
    FileLock lock = FileLock::acquireWithin("QdxExchange.lock", 10000);
    EXPECT_TRUE(lock.isLocked()) << lock.error();
    EXPECT_EQ(holder.wait(), 0);
}

// Another program looking whether a copy runs (isHeld) holds the lock shared, for long when it
// is paused. Here the look lasts 3.5 s: a wait with a time-out gives up within its time-out,
// well before the look ends, and a longer one takes the lock once the look has ended.
TEST(FileLock, AnAcquireWithinATimeOutKeepsItsTimeOutBesideALingeringLook) {
    std::filesystem::path file;
    ASSERT_EQ(runtimeFile("QdxExchange.lock", file), 0);
    Beacon looking;
    Beacon lookEnded;
    ForkedChild looker([&] {
        const int look = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        // The child sends flock's result: 0 when the shared non-blocking lock was taken, -1 when
        // the open failed or the lock was refused.
        looking.send(look >= 0 ? flock(look, LOCK_SH | LOCK_NB) : -1);
        std::this_thread::sleep_for(std::chrono::milliseconds(3500));
        ::close(look);
        lookEnded.send(0);
        return 0;
    });
    ASSERT_EQ(looking.receive(), 0);
    EXPECT_EQ(FileLock::acquireWithin("QdxExchange.lock", 0).error(),
              static_cast<std::int32_t>(kWaitTimeout));
    EXPECT_EQ(FileLock::acquireWithin("QdxExchange.lock", 50).error(),
              static_cast<std::int32_t>(kWaitTimeout));
    // A zero-length receive only polls: no message yet shows that both failed acquires returned
    // before the 3.5 s look ended.
    EXPECT_FALSE(lookEnded.receive(std::chrono::milliseconds(0)))
        << "the waits outlasted their time-outs until the look ended";
    FileLock lock = FileLock::acquireWithin("QdxExchange.lock", 10000);
    EXPECT_TRUE(lock.isLocked()) << lock.error();
    EXPECT_EQ(looker.wait(), 0);
}
