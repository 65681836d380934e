/*
 * Tests the named event across processes: several sets before any wait count as one, a set in the
 * parent releases a wait in a forked child that opened the same name, and a second create or an
 * open of an unknown name fails with the Windows-style codes. The name is gone once the creator's
 * object has ended.
 */
#include "platform/ipc/Event.h"
#include "platform/ipc/WinError.h"
#include "tests/support/ForkedChild.h"

#include <gtest/gtest.h>

using namespace qdx::ipc;
using qdx::test::Beacon;
using qdx::test::ForkedChild;

TEST(Event, SetsNotYetTakenCoalesceIntoOne) {
    Event event = Event::create("event-coalesce");
    ASSERT_TRUE(event.isOpen()) << event.error();
    // A new event starts unset, so a zero wait returns at once with the time-out code.
    EXPECT_EQ(event.wait(0), kWaitTimeout);
    event.set();
    event.set();
    event.set();
    EXPECT_EQ(event.wait(0), kWaitObject0);
    // The one successful wait took the pending set, so three sets let exactly one wait through.
    EXPECT_EQ(event.wait(0), kWaitTimeout);
    EXPECT_EQ(event.wait(20), kWaitTimeout);
}

TEST(Event, ASetInOneProcessLetsAWaitInAnotherThrough) {
    Event event = Event::create("event-cross");
    Beacon opened;
    ForkedChild waiter([&] {
        Event mine = Event::open("event-cross");
        opened.send(mine.error());
        return mine.wait(10000) == kWaitObject0 ? 0 : 1;
    });
    ASSERT_EQ(opened.receive(), 0);
    event.set();
    EXPECT_EQ(waiter.wait(), 0);
    // The waiter took the one set.
    EXPECT_EQ(event.wait(0), kWaitTimeout);
}

TEST(Event, ASecondCreatorGets183AndAMissingEventGets2) {
    Event first = Event::create("event-twice");
    ASSERT_TRUE(first.isOpen());
    EXPECT_EQ(Event::create("event-twice").error(), kErrorAlreadyExists);
    EXPECT_EQ(Event::open("event-missing").error(), kErrorFileNotFound);
}

TEST(Event, TheCreatorRemovesTheNameWhenItEnds) {
    { Event event = Event::create("event-ends"); }
    EXPECT_EQ(Event::open("event-ends").error(), kErrorFileNotFound);
}
