/*
 * Tests the named counting semaphore, created with a name, a starting count and a maximum. A post
 * that would pass the maximum fails with kErrorTooManyPosts, whether it goes through the creator
 * or through an opener given the maximum. Timed waits on an empty count end with kWaitTimeout, a
 * post in a forked child ends a wait in the parent, and a second create or a missing name fails as
 * for events.
 */
#include "platform/ipc/Semaphore.h"
#include "platform/ipc/WinError.h"
#include "tests/support/ForkedChild.h"

#include <gtest/gtest.h>

using namespace qdx::ipc;
using qdx::test::ForkedChild;

TEST(Semaphore, APostThatWouldPassTheMaximumIsRefused) {
    Semaphore slot = Semaphore::create("sem-max", 1, 1);
    ASSERT_TRUE(slot.isOpen()) << slot.error();
    // Created at its maximum count of 1, the semaphore refuses a post until a wait has taken the
    // unit.
    EXPECT_EQ(slot.post(), kErrorTooManyPosts);
    EXPECT_EQ(slot.wait(0), kWaitObject0);
    EXPECT_EQ(slot.wait(0), kWaitTimeout);
    EXPECT_EQ(slot.post(), 0);
    EXPECT_EQ(slot.post(), kErrorTooManyPosts);
    EXPECT_EQ(slot.wait(0), kWaitObject0);
    EXPECT_EQ(slot.wait(0), kWaitTimeout);
}

TEST(Semaphore, AnOpenerThatKnowsTheMaximumIsRefusedAlike) {
    Semaphore created = Semaphore::create("sem-open-max", 2, 2);
    Semaphore opened = Semaphore::open("sem-open-max", 2);
    ASSERT_TRUE(opened.isOpen());
    // The count is at its maximum of 2, so the opener's post is refused; after one wait its post
    // succeeds.
    EXPECT_EQ(opened.post(), kErrorTooManyPosts);
    EXPECT_EQ(created.wait(0), kWaitObject0);
    EXPECT_EQ(opened.post(), 0);
}

TEST(Semaphore, ATimedWaitOnAnEmptySemaphoreEndsWith258) {
    Semaphore empty = Semaphore::create("sem-empty", 0, 1);
    EXPECT_EQ(empty.wait(0), kWaitTimeout);
    EXPECT_EQ(empty.wait(20), kWaitTimeout);
}

TEST(Semaphore, AWaitEndsWhenAnotherProcessPosts) {
    Semaphore created = Semaphore::create("sem-cross", 0, 1);
    ForkedChild poster([] {
        Semaphore opened = Semaphore::open("sem-cross");
        return opened.isOpen() && opened.post() == 0 ? 0 : 1;
    });
    EXPECT_EQ(created.wait(10000), kWaitObject0);
    EXPECT_EQ(poster.wait(), 0);
}

TEST(Semaphore, ASecondCreatorGets183AndAMissingNameGets2) {
    Semaphore first = Semaphore::create("sem-twice", 0, 1);
    ASSERT_TRUE(first.isOpen());
    EXPECT_EQ(Semaphore::create("sem-twice", 0, 1).error(), kErrorAlreadyExists);
    EXPECT_EQ(Semaphore::open("sem-missing").error(), kErrorFileNotFound);
}

TEST(Semaphore, TheCreatorRemovesTheNameWhenItEnds) {
    { Semaphore created = Semaphore::create("sem-ends", 0, 1); }
    EXPECT_EQ(Semaphore::open("sem-ends").error(), kErrorFileNotFound);
}
