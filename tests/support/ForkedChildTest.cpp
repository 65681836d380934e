/*
 * Tests the forked-child helper by its outcomes. A held child runs its body only after release(),
 * and one never released ends with kNeverReleased once its bound passes. release() on a child that
 * was not held throws. A body that throws gets kThrew, and one whose kill wait runs out gets
 * kNeverKilled. Forking is refused while a second thread runs.
 */
#include "tests/support/ForkedChild.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using namespace std::chrono_literals;
using qdx::test::Beacon;
using qdx::test::ForkedChild;

TEST(ForkedChild, AHeldChildRunsItsBodyOnlyOnceReleased) {
    Beacon ran;
    ForkedChild child(ForkedChild::held, [&] {
        ran.send(1);
        return 7;
    });
    // The 200 ms wait passing with nothing received shows the body has not run while the child is
    // held.
    EXPECT_EQ(ran.receive(200ms), std::nullopt);
    child.release();
    // The unbounded receive waits for the send the body makes once it is released.
    EXPECT_EQ(ran.receive(), 1);
    EXPECT_EQ(child.wait(), 7);
}

TEST(ForkedChild, AHeldChildNeverReleasedEndsAfterItsBound) {
    Beacon ran;
    ForkedChild child(
        ForkedChild::held,
        [&] {
            ran.send(1);
            return 0;
        },
        100ms);
    // No release comes within 100 ms, so wait reports kNeverReleased rather than the body's 0.
    EXPECT_EQ(child.wait(), ForkedChild::kNeverReleased);
    // A zero wait is enough here, because the child has already ended.
    EXPECT_EQ(ran.receive(0ms), std::nullopt);
}

TEST(ForkedChild, OnlyAHeldChildIsReleased) {
    ForkedChild child([] { return 0; });
    EXPECT_THROW(child.release(), std::logic_error);
    EXPECT_EQ(child.wait(), 0);
}

TEST(ForkedChild, ChildrenThatDoNotEndAsMeantHaveCodesOfTheirOwn) {
    ForkedChild threw([]() -> int { throw std::runtime_error("lost"); });
    ForkedChild outlived([] { return qdx::test::awaitKill(50ms); });
    EXPECT_EQ(threw.wait(), ForkedChild::kThrew);
    EXPECT_EQ(outlived.wait(), ForkedChild::kNeverKilled);
}

TEST(ForkedChild, IsRefusedWhileAnotherThreadRunsButNotOnceItHasBeenJoined) {
    Beacon stop;
    std::thread other([&] { stop.receive(); });
    // The other thread is still blocked in receive, so both the plain and the held constructor
    // throw.
    EXPECT_THROW(ForkedChild([] { return 0; }), std::logic_error);
    EXPECT_THROW(ForkedChild(ForkedChild::held, [] { return 0; }), std::logic_error);
    stop.send(0);
    other.join();
    // Once the other thread has been joined, only one thread remains and forking is accepted
    // again.
    ForkedChild alone([] { return 0; });
    EXPECT_EQ(alone.wait(), 0);
}
