// The client of the surface-potential meter against the scripted meter on a private session
// bus: no bus traffic before it is connected, readings and zeroing only from a ready meter, the
// waits of letting it go, and a meter that fails, leaves or hangs.

#include "lbcontrol/links/Plimadapter.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "tests/support/FakeSpmService.h"
#include "tests/support/PrivateSessionBus.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace qdx;
using namespace qdx::lblinks;
using namespace qdx::test;
using namespace std::chrono_literals;

namespace {

// Milliseconds since the given time point, as a double so sub-millisecond waits count.
double elapsedMs(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since)
        .count();
}

// Members are built in order, so the meter is on the bus before the client exists, and the client
// is destroyed first.
class MeterClient : public ::testing::Test {
protected:
    ScriptedPrompt prompt;
    PrivateSessionBus bus;
    FakeSpmService meter;
    Plimadapter client;
};

} // namespace

TEST_F(MeterClient, ReadsZeroWithoutTouchingTheBusBeforeItIsConnected) {
    meter.setStatus(1);
    meter.setSpmValue(0.5);
    // Unconnected, the client reads 0 and status -1 and makes no calls, even with a ready meter
    // holding a value.
    EXPECT_EQ(client.SpmGetValue(), 0.0);
    EXPECT_EQ(client.SpmGetStatus(), -1);
    client.SpmZero();
    EXPECT_EQ(client.SpmDisconnect(), 0);
    EXPECT_TRUE(meter.calls().empty());
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(MeterClient, ReadsAndZeroesOnlyAReadyMeter) {
    ASSERT_EQ(client.SpmConnect(), 0);
    ASSERT_TRUE(client.connected());
    meter.setSpmValue(0.75);
    // With status 0 the client reads 0 and neither asks for the value nor zeroes; only status 1
    // lets SpmValue and Zero through.
    EXPECT_EQ(client.SpmGetStatus(), 0);
    EXPECT_EQ(client.SpmGetValue(), 0.0);
    EXPECT_FALSE(client.lastReadingReady());
    client.SpmZero();
    EXPECT_EQ(meter.callCount("SpmValue"), 0);
    EXPECT_EQ(meter.callCount("Zero"), 0);

    meter.setStatus(1);
    EXPECT_EQ(client.SpmGetValue(), 0.75);
    EXPECT_TRUE(client.lastReadingReady());
    client.SpmZero();
    EXPECT_EQ(meter.callCount("Zero"), 1);
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(MeterClient, LettingGoStopsTheMeterWaitsAndIsHarmlessTwice) {
    ASSERT_EQ(client.SpmConnect(), 0);
    meter.setStatus(1);
    const auto start = std::chrono::steady_clock::now();
    // Letting go calls Stop then Status and takes at least 600 ms; a second call returns within
    // 400 ms without touching the meter.
    EXPECT_EQ(client.SpmDisconnect(), 0);
    EXPECT_GE(elapsedMs(start), 600);
    EXPECT_FALSE(client.connected());
    std::vector<QString> methods;
    for (const RecordedCall& call : meter.calls())
        methods.push_back(call.method);
    EXPECT_EQ(methods, (std::vector<QString>{"Stop", "Status"}));

    const auto again = std::chrono::steady_clock::now();
    EXPECT_EQ(client.SpmDisconnect(), 0);
    EXPECT_LT(elapsedMs(again), 400);
    EXPECT_EQ(meter.calls().size(), 2u);
    EXPECT_EQ(client.SpmGetValue(), 0.0);
}

TEST_F(MeterClient, AFailedCallIsShownOnceAndTheMeterDroppedUntilConnectedAgain) {
    ASSERT_EQ(client.SpmConnect(), 0);
    meter.setStatus(1);
    meter.setSpmValue(0.25);
    meter.failWith("SpmValue", "Reference to unknown entry: Gain");
    // A failed SpmValue shows one ERROR prompt naming the call and its error, then drops the
    // meter.
    EXPECT_EQ(client.SpmGetValue(), 0.0);
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].caption, "ERROR");
    EXPECT_TRUE(prompt.shown()[0].text.contains("ISpm::SpmValue"));
    EXPECT_TRUE(prompt.shown()[0].text.contains("Reference to unknown entry: Gain"));
    EXPECT_FALSE(client.connected());

    // While dropped, further reads make no bus calls and show nothing more, until SpmConnect
    // connects again.
    const int callsBefore = int(meter.calls().size());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(client.SpmGetValue(), 0.0);
    EXPECT_EQ(client.SpmGetStatus(), -1);
    EXPECT_EQ(int(meter.calls().size()), callsBefore);
    EXPECT_EQ(prompt.shown().size(), 1u);

    meter.failWith("SpmValue", "");
    ASSERT_EQ(client.SpmConnect(), 0);
    EXPECT_EQ(client.SpmGetValue(), 0.25);
}

TEST_F(MeterClient, AMeterThatLeftTheBusIsShownOnceThenReadsZero) {
    ASSERT_EQ(client.SpmConnect(), 0);
    meter.setStatus(1);
    meter.leaveBus();
    // A meter gone from the bus fails at Status, the first call of a reading; the second read
    // shows no second prompt.
    EXPECT_EQ(client.SpmGetValue(), 0.0);
    EXPECT_EQ(client.SpmGetValue(), 0.0);
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_TRUE(prompt.shown()[0].text.contains("ISpm::Status"));
}

// Zero Spm on a meter that has left the bus: the failure is shown once, nothing is zeroed and
// the meter is let go.
TEST_F(MeterClient, ZeroingAMeterThatLeftTheBusIsShownOnceAndZeroesNothing) {
    ASSERT_EQ(client.SpmConnect(), 0);
    meter.setStatus(1);
    meter.leaveBus();
    // Zeroing checks Status first, so Zero never reaches the vanished meter and the client is left
    // unconnected.
    client.SpmZero();
    client.SpmZero();
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].caption, "ERROR");
    EXPECT_TRUE(prompt.shown()[0].text.contains("ISpm::Status"));
    EXPECT_EQ(meter.callCount("Zero"), 0);
    EXPECT_FALSE(client.connected());
    EXPECT_EQ(client.SpmGetStatus(), -1);
}

TEST_F(MeterClient, AHungMeterGivesUpWithinTheCallBound) {
    ASSERT_EQ(client.SpmConnect(), 0);
    meter.setStatus(1);
    // With Status hanging, the read gives up after 400 to 5000 ms, shows one prompt and drops the
    // meter.
    meter.hang("Status");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.SpmGetValue(), 0.0);
    const double took = elapsedMs(start);
    EXPECT_GE(took, 400);
    EXPECT_LT(took, 5000) << "the bus's own 25 s default would be far beyond the bound";
    EXPECT_EQ(prompt.shown().size(), 1u);
    EXPECT_FALSE(client.connected());
}

TEST(MeterClientStart, AMeterThatCannotBeStartedIsShownAndLeftUnconnected) {
    ScriptedPrompt prompt;
    PrivateSessionBus bus;
    Plimadapter client;
    // With no meter service on the bus, SpmConnect still returns 0 but stays unconnected and names
    // the service in its one prompt.
    EXPECT_EQ(client.SpmConnect(), 0);
    EXPECT_FALSE(client.connected());
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_TRUE(prompt.shown()[0].text.contains("org.qdx.Vexel"));
    EXPECT_EQ(client.SpmGetValue(), 0.0);
}
