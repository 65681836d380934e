/*
 * Checks BusLog, the per-port log of bus traffic. A log writes only into a file that already
 * exists in its folder and holds at most 5,000,000 bytes. It writes a heading on opening, a Run
 * block for each LogExchange, dumps for LogText, and an ending line when it is destroyed. The
 * static logSerialTimeout writes to one registered log, the first one opened, and only a log
 * opened after that one is freed takes its place. FixedTime pins the clock and the time zone, so
 * the stamped lines can be compared whole.
 */
#include "devserver/transport/BusLog.h"
#include "platform/clock/Clock.h"

#include "tests/support/TestEnvironment.h"
#include "tests/transport/LogFolder.h"
#include "tests/transport/PtyPair.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using qdx::test::bytes;
namespace fs = std::filesystem;
using qdx::test::LogFolder;
using qdx::transport::BusLog;

namespace {

// A fixed local time: Sat Dec 12 10:20:30 2026 in UTC, 1234 ms of ticks.
class FixedTime {
public:
    // The ManualClock starts at 10:20:30 UTC, and advancing it 1234 ms gives 10:20:31 with 1234
    // ticks, the stamp in kTime; TZ is set to UTC so the local time printed is that same time.
    FixedTime() : clock_(QDateTime(QDate(2026, 12, 12), QTime(10, 20, 30), Qt::UTC)) {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        clock_.advanceMs(1234);
        qdx::Clock::setInstance(&clock_);
    }
    // Unregisters this clock before it is destroyed.
    ~FixedTime() { qdx::Clock::setInstance(nullptr); }

private:
    qdx::ManualClock clock_;
};

constexpr const char* kTime = "Sat Dec 12 10:20:31 2026 (1234 ticks)";

} // namespace

TEST(BusLog, WithoutTheFileNothingIsLogged) {
    // The folder lacks the log file, so the log stays closed and neither the exchange nor the
    // timeout creates the file.
    LogFolder folder(BusLog::kFileName);
    {
        qdx::transport::BusLog log("COM1", folder.folder());
        EXPECT_FALSE(log.isOpen());
        log.LogExchange(bytes("\x90"
                              "7\x18"),
                        bytes("\x90\x00@"));
        qdx::transport::BusLog::logSerialTimeout();
    }
    EXPECT_FALSE(fs::exists(folder.file()));
}

TEST(BusLog, AFileOverFiveMillionBytesIsLeftUntouched) {
    struct Case {
        std::uintmax_t size;
        bool logged;
    };
    // The limit is inclusive: a file of 5,000,000 bytes is still logged to, and one byte more is
    // not.
    for (const Case c : {Case{5'000'001, false}, Case{5'000'000, true}}) {
        LogFolder folder(BusLog::kFileName);
        folder.create(c.size);
        // The write time shows that a refused file was not touched at all.
        const auto stamp = fs::last_write_time(folder.file());
        {
            qdx::transport::BusLog log("COM1", folder.folder());
            EXPECT_EQ(log.isOpen(), c.logged);
            log.LogExchange(bytes("\x90"
                                  "7\x18"),
                            bytes("\x90\x00@"));
        }
        // A logged file grows past its old size once the log closes at the end of the scope.
        EXPECT_EQ(fs::file_size(folder.file()) > c.size, c.logged) << c.size;
        if (!c.logged) {
            EXPECT_EQ(fs::last_write_time(folder.file()), stamp);
        }
    }
}

TEST(BusLog, WritesTheHeadingEachExchangeAndTheEnding) {
    FixedTime time;
    LogFolder folder(BusLog::kFileName);
    folder.create(0);
    {
        // Each LogExchange becomes a Run block numbered from 0, with the sent frame split by
        // address under S: and the reply under R:; the ending is written when the log is destroyed
        // at the close of this scope.
        qdx::transport::BusLog log("COM2", folder.folder());
        // WHERE to a balance, MOVE 100,Pos:200 to a barrier, an unknown command to a display.
        log.LogExchange(bytes("\x90"
                              "7\x18"
                              "\xA0"
                              "564,Pos:C8,\x18"
                              "\x80"
                              "?\x18"),
                        bytes("\x90\x00"
                              "1F4,0"
                              "\xA0\x40"
                              "\x80\x02"
                              "-,\x01@"));
        log.LogExchange(bytes("\xFA\x90"
                              "7\x18\xFB\x01"),
                        bytes("\x90\x00"
                              "1,2\xFE\x33@"));
    }
    const std::string expected =
        std::string() + "********** QdxSys Log for COM2 at " + kTime + " **********\n\n" +
        "\n-- Run:0 -- " + kTime + " --\n\n" + "SP: \nS:\n" +
        "Balance        [90]CMD:WHERE [37]  '\\x18' \n" +
        "Barrier        [a0]CMD:MOVE [35] 64,Pos:C8, '\\x18' \n" +
        "Display        [80]CMD:INVLID [3F]  '\\x18' \n" + "\nR:\n" +
        "Balance        [90]ST:00 1F4,0\n" + "Barrier        [a0]ST:40 \n" +
        "Display        [80]ST:02 -, '\\x01' @\n" + "\n" +
        // Bytes before the first address, and bytes after the parts.
        "\n-- Run:1 -- " + kTime + " --\n\n" + "SP: FA \nS:\n" +
        "Balance        [90]CMD:WHERE [37]  '\\x18' \n" + "\nTx leftover :FB 01 " + "\nR:\n" +
        "Balance        [90]ST:00 1,2\n" + "\nRx leftover :FE 33 40 " + "\n" +
        "\n========= QdxSys Terminated at " + kTime + " =========\n\n";
    EXPECT_EQ(folder.content(), expected);
}

TEST(BusLog, BusStartMessagesCarryTheDeviceCountAndADumpOfTheReply) {
    FixedTime time;
    LogFolder folder(BusLog::kFileName);
    folder.create(0);
    {
        qdx::transport::BusLog log("USB1", folder.folder());
        // The count 2 heads the text as "2 devices", and the reply is dumped 16 bytes a line in
        // hex, followed by the same bytes as text with unprintable ones shown as dots.
        log.LogText(2, "Init: Phase 2 (Intial search): Errors in response",
                    bytes("\x90\x00\xA0\x01"
                          "ABCDEFGHIJKLMNOPQ\x7F"));
    }
    const std::string expected =
        std::string() + "********** QdxSys Log for USB1 at " + kTime + " **********\n\n" +
        "2 devices\n" + "Init: Phase 2 (Intial search): Errors in response\n" + "Received data:\n" +
        "90 00 A0 01 41 42 43 44 45 46 47 48 49 4A 4B 4C ....ABCDEFGHIJKL\n" +
        "4D 4E 4F 50 51 7F MNOPQ.\n" + "\n========= QdxSys Terminated at " + kTime +
        " =========\n\n";
    EXPECT_EQ(folder.content(), expected);
}

TEST(BusLog, TimeOutsGoToTheFirstBusMasterOpenedUntilItIsFreed) {
    LogFolder a(BusLog::kFileName), b(BusLog::kFileName), c(BusLog::kFileName);
    a.create(0);
    b.create(0);
    c.create(0);
    auto first = std::make_unique<qdx::transport::BusLog>("COM1", a.folder());
    qdx::transport::BusLog second("COM2", b.folder());
    // This timeout goes to first, the only registered log at this point.
    qdx::transport::BusLog::logSerialTimeout();
    first.reset();
    // The second opened while the first was registered; only a later one takes its place.
    qdx::transport::BusLog::logSerialTimeout();
    qdx::transport::BusLog third("COM3", c.folder());
    qdx::transport::BusLog::logSerialTimeout();

    const std::string marker = "\n*** SERIAL TIMEOUT after:";
    auto count = [&](const std::string& text) {
        std::size_t n = 0;
        // The search restarts one past each match, so every occurrence is counted.
        for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1))
            ++n;
        return n;
    };
    // a gets only the first timeout, b none and c the last; the timeout logged after first was
    // freed but before third opened went nowhere.
    EXPECT_EQ(count(a.content()), 1u);
    EXPECT_EQ(count(b.content()), 0u);
    EXPECT_EQ(count(c.content()), 1u);
}
