// The external dispenser's line: when a reply is complete, the exchange on a pseudo-terminal
// with the test playing the pump, and the pump log.

#include "devserver/transport/PumpLog.h"
#include "devserver/transport/TExtSerialIo.h"
#include "platform/clock/Clock.h"
#include "platform/serial/PortMap.h"

#include "tests/support/TestEnvironment.h"
#include "tests/transport/LogFolder.h"
#include "tests/transport/PtyPair.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <regex>

using qdx::test::PtyPair;
using qdx::transport::appendPumpReply;
using qdx::transport::PumpLog;
using qdx::transport::TExtSerialIo;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using qdx::test::LogFolder;

namespace {

// Exchange returns this when the rounds run out without a complete reply; the log prints it in
// decimal as 536870913.
constexpr std::int32_t kSerialTimeout = 0x20000001;
// Exchange returns this on a port that did not open.
constexpr std::int32_t kClosedPort = 0x20000003;

// Rounds enough for a peer that answers at once, few enough that silence is cheap.
constexpr qdx::transport::PumpLineTimings kShortRounds{10, 300, 1};

// arrivals are fed to appendPumpReply one chunk at a time; complete is its result after the last
// chunk, and reply is the text it kept.
struct ReplyCase {
    std::vector<std::string> arrivals;
    bool complete;
    std::string reply;
};

} // namespace

// Trace of {"1","2","\r"}: the first two calls return false, and the third sees the carriage
// return and returns true with "12\r". A leading line feed is dropped, and two signs together are
// not a complete reply.
TEST(PumpReply, CompleteOnALoneSignOrALineEnd) {
    const ReplyCase cases[] = {
        {{"*"}, true, "*"},
        {{"#"}, true, "#"},
        {{"+"}, true, "+"},
        {{"-"}, true, "-"},
        {{"\n12.5m\r\n"}, true, "12.5m\r\n"},
        {{"12"}, false, "12"},
        {{"1", "2", "\r"}, true, "12\r"},
        {{"150\n"}, true, "150\n"},
        {{"**"}, false, "**"},
        {{"\n", "*"}, true, "*"},
        // 31 characters at most; the rest is not taken.
        {{std::string(40, '7')}, false, std::string(31, '7')},
    };
    for (const ReplyCase& c : cases) {
        std::string reply;
        bool complete = false;
        for (const std::string& arrived : c.arrivals)
            complete = appendPumpReply(reply, arrived);
        EXPECT_EQ(complete, c.complete) << c.reply;
        EXPECT_EQ(reply, c.reply);
    }
}

class PumpLine : public ::testing::Test {
protected:
    // Points port 2 at this fixture's slave before each test, so a TExtSerialIo on port 2 opens
    // the pseudo-terminal.
    void SetUp() override { ASSERT_TRUE(qdx::setSerialPortPath(2, pty.slavePath().c_str())); }

    // The pump's side: takes the command, then answers.
    std::future<std::string> answer(const std::string& reply, std::size_t commandLength) {
        // Runs on its own thread, so it can wait for the command while Exchange blocks on the
        // reply; reply and commandLength are captured by value because the task outlives this
        // call.
        return std::async(std::launch::async, [this, reply, commandLength] {
            const auto got = pty.read(commandLength, 3s);
            // An empty reply keeps the pump silent, which drives the timeout case.
            if (!reply.empty())
                pty.write(reply);
            // Returns the command as it arrived, so the test can check what was sent.
            return std::string(got.begin(), got.end());
        });
    }

    PtyPair pty;
};

TEST_F(PumpLine, ExchangesEndWithTheReplyOrTheRounds) {
    struct Case {
        std::string answer;
        std::int32_t result;
        std::string reply;
    };
    // "12" has no sign or line end, so the rounds run out with kSerialTimeout while the partial
    // text is still handed back; silence gives an empty reply.
    const Case cases[] = {
        {"*", 0, "*"},
        {"\n12.5m\r\n", 0, "12.5m\r\n"},
        {"12", kSerialTimeout, "12"},
        {"", kSerialTimeout, ""},
    };
    TExtSerialIo line(2, kShortRounds);
    ASSERT_TRUE(line.IsOpen()) << line.Error();
    for (const Case& c : cases) {
        auto pump = answer(c.answer, 3);
        // Preset text shows that Exchange replaces the reply: the silent case must end with "".
        std::string reply = "left over";
        EXPECT_EQ(line.Exchange("1:\r", reply), c.result) << c.answer;
        EXPECT_EQ(reply, c.reply);
        // get also waits for the pump thread, so no two cases share the line at once.
        EXPECT_EQ(pump.get(), "1:\r");
    }
}

TEST_F(PumpLine, TheLineIsTheFirstOpenersAlone) {
    TExtSerialIo first(2, kShortRounds);
    ASSERT_TRUE(first.IsOpen());
    TExtSerialIo second(2, kShortRounds);
    // Once the first object holds port 2, a second opener is refused with a nonzero error and its
    // Exchange reports a closed port.
    EXPECT_FALSE(second.IsOpen());
    EXPECT_NE(second.Error(), 0);
    std::string reply;
    EXPECT_EQ(second.Exchange("1-\r", reply), kClosedPort);
}

TEST_F(PumpLine, AMissingPortIsClosed) {
    ASSERT_TRUE(qdx::setSerialPortPath(3, "/dev/qdx-no-such-port"));
    TExtSerialIo line(3, kShortRounds);
    EXPECT_FALSE(line.IsOpen());
    EXPECT_EQ(line.Error(), 2);
    std::string reply;
    EXPECT_EQ(line.Exchange("1-\r", reply), kClosedPort);
}

TEST_F(PumpLine, ACancelledExchangeEndsAtOnce) {
    std::atomic<bool> cancel{false};
    // The middle timing grows from 300 to 100000, so silence alone would keep the exchange running
    // long past the test's waits; only the cancel flag can end it in time.
    TExtSerialIo line(2, {10, 100000, 1}, &cancel);
    ASSERT_TRUE(line.IsOpen());
    auto exchange = std::async(std::launch::async, [&] {
        std::string reply;
        return line.Exchange("1:\r", reply);
    });
    // The exchange must still be running after 200 ms, which shows it is waiting on the silent
    // pump.
    EXPECT_EQ(exchange.wait_for(200ms), std::future_status::timeout);
    cancel = true;
    ASSERT_EQ(exchange.wait_for(5s), std::future_status::ready);
    // A cancelled exchange reports the same status as rounds that run out.
    EXPECT_EQ(exchange.get(), kSerialTimeout);
}

TEST(PumpLog, HeadingThenTwoLinesPerExchangeWithTheTickCount) {
    // A manual clock makes the ticks exact: 1234 at the heading and the first exchange, and 2234
    // after the 1000 ms advance.
    qdx::ManualClock clock(QDateTime(QDate(2026, 12, 12), QTime(10, 20, 30), Qt::UTC));
    clock.advanceMs(1234);
    qdx::Clock::setInstance(&clock);
    LogFolder folder(PumpLog::kFileName);
    // The log writes only to a file that already exists, so an empty one is made first.
    folder.create(0);
    {
        PumpLog log(folder.folder());
        ASSERT_TRUE(log.isOpen());
        log.sending("1:\r");
        log.received("12.5m\r\n");
        clock.advanceMs(1000);
        log.sending("1-\r");
        log.failed(kSerialTimeout);
    }
    // Resets the global clock, so later tests do not reach this test's local clock.
    qdx::Clock::setInstance(nullptr);
    const std::string text = folder.content();
    // Line ends are left out of the log: "1:\r" is logged as "Sending 1:" and "12.5m\r\n" as
    // "Received 12.5m". Ticks are padded to ten digits.
    const std::regex expected("\n\\*\\*\\* Log of communication with Ismatec dispenser opened at "
                              "[^\n]+ \\(1234 ticks\\) \\*\\*\\*\n\n"
                              "0000001234 Sending 1:\n"
                              "0000001234 Received 12.5m\n"
                              "0000002234 Sending 1-\n"
                              "0000002234 !!! I/O failed with status 536870913!!!\n");
    EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

TEST(PumpLog, OnlyAnExistingFileOfAtMostThreeMillionBytesIsWritten) {
    struct Case {
        bool exists;
        std::uintmax_t size;
        bool logged;
    };
    // A missing file is not created, a file of 3,000,001 bytes is left as it is, and a file of
    // exactly 3,000,000 bytes grows.
    for (const Case c :
         {Case{false, 0, false}, Case{true, 3'000'001, false}, Case{true, 3'000'000, true}}) {
        LogFolder folder(PumpLog::kFileName);
        if (c.exists)
            folder.create(c.size);
        {
            PumpLog log(folder.folder());
            EXPECT_EQ(log.isOpen(), c.logged);
            // sending is called in every case, including when the log did not open.
            log.sending("1:\r");
        }
        EXPECT_EQ(fs::exists(folder.file()), c.exists);
        if (c.exists) {
            // Growth past the starting size is the sign that the entry was written.
            EXPECT_EQ(fs::file_size(folder.file()) > c.size, c.logged) << c.size;
        }
    }
}
