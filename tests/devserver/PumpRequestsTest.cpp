#include "devserver/bus/PumpRequests.h"

#include <gtest/gtest.h>

#include <thread>

using Kind = qdx::bus::PumpRequests::Kind;
using namespace std::chrono_literals;

TEST(PumpRequests, APostedRequestIsNotDoneUntilTheThreadSaysSo) {
    qdx::bus::PumpRequests requests;
    std::thread pump([&] {
        ASSERT_EQ(requests.take(5s), Kind::Probe);
        requests.signalDone();
        // The next request stays posted, not done, until the thread takes it.
        ASSERT_EQ(requests.take(5s), Kind::Cycle);
        std::this_thread::sleep_for(50ms);
        requests.signalDone();
        ASSERT_EQ(requests.take(5s), Kind::Stop);
    });
    ASSERT_TRUE(requests.post(Kind::Probe, 5s));
    ASSERT_TRUE(requests.waitDone(5s));
    ASSERT_TRUE(requests.post(Kind::Cycle, 5s));
    // "done" of the probe does not count for the cycle.
    EXPECT_FALSE(requests.waitDone(0ms));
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
