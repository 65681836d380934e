#include "analysis/common/TOnlyOne.h"
#include "platform/ipc/ObjectNames.h"
#include "tests/support/ForkedChild.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

using qdx::analysiscommon::TOnlyOne;
using qdx::test::Beacon;
using qdx::test::ForkedChild;

TEST(OnlyOne, TheLockIsNamedAfterTheProgramFile) {
    EXPECT_EQ(TOnlyOne::lockName("quorlanbrowse"), "quorlanbrowse.$$SingleInstanceMutex");
}

TEST(OnlyOne, ASecondCopyIsNotFirstWhileTheFirstRuns) {
    Beacon ready;
    Beacon done;
    ForkedChild first([&] {
        TOnlyOne guard(QStringLiteral("quorlanbrowse"));
        ready.send(guard.IsNotFirst() ? 1 : 0);
        return done.receive() ? 0 : 1;
    });
    ASSERT_EQ(ready.receive(), 0);
    {
        TOnlyOne second(QStringLiteral("quorlanbrowse"));
        EXPECT_TRUE(second.IsNotFirst());
        EXPECT_TRUE(second.TerminateIfNotFirst());
        TOnlyOne renamed(QStringLiteral("quorlanbrowse2"));
        EXPECT_FALSE(renamed.IsNotFirst());
        EXPECT_FALSE(renamed.TerminateIfNotFirst());
    }
    done.send(1);
    EXPECT_EQ(first.wait(), 0);
}

TEST(OnlyOne, AKilledFirstCopyLetsTheNextOneStart) {
    Beacon ready;
    ForkedChild first([&] {
        TOnlyOne guard(QStringLiteral("quorlanbrowse"));
        ready.send(1);
        return qdx::test::awaitKill();
    });
    ASSERT_EQ(ready.receive(), 1);
    first.kill();
    first.wait();
    TOnlyOne next(QStringLiteral("quorlanbrowse"));
    EXPECT_FALSE(next.IsNotFirst());
}

// Another program looking whether a copy runs (FileLock::isHeld) holds the lock shared for an
// instant, and for longer when that program is paused on a busy machine. A copy that starts
// meanwhile is still the first.
TEST(OnlyOne, ACopyThatStartsWhileAnotherProgramLooksIsStillTheFirst) {
    std::filesystem::path file;
    ASSERT_EQ(qdx::ipc::runtimeFile(TOnlyOne::lockName("quorlanbrowse").toStdString(), file), 0);
    // The look, held here from before the copy starts until a while after.
    const int look = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(look, 0);
    ASSERT_EQ(flock(look, LOCK_SH | LOCK_NB), 0);
    std::thread lookEnds([look] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ::close(look);
    });
    TOnlyOne copy(QStringLiteral("quorlanbrowse"));
    lookEnds.join();
    EXPECT_FALSE(copy.IsNotFirst());
}
