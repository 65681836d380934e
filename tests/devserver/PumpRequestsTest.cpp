#include "devserver/bus/PumpRequests.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using Kind = qdx::bus::PumpRequests::Kind;
using namespace std::chrono_literals;

TEST(PumpRequests, APostedRequestIsNotDoneUntilTheThreadSaysSo) {
    qdx::bus::PumpRequests requests;
    // The thread holds the cycle it has taken until the test has looked.
    std::promise<void> taken;
    std::promise<void> looked;
    std::thread pump([&requests, &taken, lookedAt = looked.get_future()] {
        ASSERT_EQ(requests.take(5s), Kind::Probe);
        requests.signalDone();
        ASSERT_EQ(requests.take(5s), Kind::Cycle);
        taken.set_value();
        lookedAt.wait_for(5s);
        requests.signalDone();
        ASSERT_EQ(requests.take(5s), Kind::Stop);
    });
    ASSERT_TRUE(requests.post(Kind::Probe, 5s));
    ASSERT_TRUE(requests.waitDone(5s));
    ASSERT_TRUE(requests.post(Kind::Cycle, 5s));
    // "done" of the probe does not count for the cycle, nor does the thread's taking it.
    EXPECT_FALSE(requests.waitDone(0ms));
    EXPECT_EQ(taken.get_future().wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(requests.waitDone(0ms));
    looked.set_value();
    EXPECT_TRUE(requests.waitDone(5s));
    requests.postStop();
    pump.join();
}

TEST(PumpRequests, ABusyThreadTakesNoRequest) {
    qdx::bus::PumpRequests requests;
    EXPECT_FALSE(requests.waitIdle(10ms));
    EXPECT_FALSE(requests.post(Kind::Cycle, 10ms));
    std::thread pump([&] { EXPECT_EQ(requests.take(5s), Kind::Cycle); });
    EXPECT_TRUE(requests.post(Kind::Cycle, 5s));
    pump.join();
    EXPECT_FALSE(requests.waitIdle(10ms));
}
