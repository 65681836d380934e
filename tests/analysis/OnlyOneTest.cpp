#include "analysis/common/TOnlyOne.h"
#include "tests/support/ForkedChild.h"

#include <gtest/gtest.h>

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
