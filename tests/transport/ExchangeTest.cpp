#include "devserver/transport/BusLog.h"
#include "devserver/transport/DebugCounters.h"
#include "devserver/transport/TExtSerialIo.h"
#include "devserver/transport/TSerialIo.h"
#include "platform/serial/PortMap.h"

#include "tests/support/TestEnvironment.h"
#include "tests/transport/PtyPair.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

using qdx::test::bytes;
using qdx::test::PtyPair;
using qdx::test::raw;
using namespace std::chrono_literals;

namespace {

constexpr int kSerialTimeout = 0x20000001;
constexpr int kClosedPort = 0x20000003;

// A reply deadline that a scripted peer always meets, and one that makes silence cheap.
constexpr qdx::transport::ExchangeTimings kQuick{2000, 50, 20, 20, 100};
constexpr qdx::transport::ExchangeTimings kImpatient{200, 50, 20, 20, 100};

// WHERE to a balance and to a barrier.
const std::vector<std::uint8_t> kFrame = bytes("\x90"
                                               "7"
                                               "\x18"
                                               "\xA0"
                                               "7"
                                               "\x18");

std::string text(const std::vector<std::uint8_t>& reply, int length) {
    return std::string(reply.begin(), reply.begin() + length);
}

// COM1 is the test's pseudo-terminal.
class Exchange : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(qdx::setSerialPortPath(1, pty.slavePath().c_str())); }

    // The instrument's side: takes the handshake and the frame, then answers in chunks.
    std::future<std::vector<std::uint8_t>> answer(std::vector<std::string> chunks,
                                                  std::chrono::milliseconds pause = 0ms) {
        return std::async(std::launch::async, [this, chunks, pause] {
            auto got = pty.read(2 + kFrame.size(), 3s);
            for (const std::string& chunk : chunks) {
                std::this_thread::sleep_for(pause);
                pty.write(chunk);
            }
            return got;
        });
    }

    PtyPair pty;
    std::vector<std::uint8_t> reply = std::vector<std::uint8_t>(qdx::transport::kReplyBufferSize);
    int length = -1;
};

// The bus and the pump both talk at 9600 baud: an opened line is set so, whatever the terminal
// had (a pseudo-terminal starts at 38400 and keeps the speed it is given).
TEST(ServerLines, TheBusAndThePumpLineAreSetTo9600Baud) {
    struct Case {
        const char* line;
        int port;
        std::function<bool()> open;
    };
    const Case cases[] = {
        {"bus", 1,
         [] {
             return qdx::transport::TSerialIo("COM1", kQuick).IsOpen();
         }},
        {"pump", 2,
         [] {
             return qdx::transport::TExtSerialIo(2).IsOpen();
         }},
    };
    for (const Case& c : cases) {
        PtyPair pty;
        ASSERT_TRUE(qdx::setSerialPortPath(c.port, pty.slavePath().c_str()));
        termios before{};
        ASSERT_EQ(pty.slave.settings(before), 0);
        ASSERT_NE(::cfgetospeed(&before), speed_t(B9600));
        EXPECT_TRUE(c.open()) << c.line;
        termios tio{};
        ASSERT_EQ(pty.slave.settings(tio), 0);
        EXPECT_EQ(::cfgetospeed(&tio), speed_t(B9600)) << c.line;
        EXPECT_EQ(::cfgetispeed(&tio), speed_t(B9600)) << c.line;
    }
}

// A line control whose DTR cannot be raised, as on a broken real port.
class DtrRefused : public qdx::LineControl {
public:
    int setDtr(int, bool raised) override { return raised ? EIO : 0; }
    int setRts(int, bool) override { return 0; }
};

// A line control that keeps every change of DTR, on a line without modem lines.
class DtrRecorded : public qdx::LineControl {
public:
    explicit DtrRecorded(std::vector<bool>& changes) : changes_(changes) {}
    int setDtr(int, bool raised) override {
        changes_.push_back(raised);
        return 0;
    }
    int setRts(int, bool) override { return 0; }

private:
    std::vector<bool>& changes_;
};

} // namespace

TEST_F(Exchange, SendsTheWakeUpByteThenTheFrameStartThenTheFrameAndReadsToTheAt) {
    std::vector<bool> dtr;
    qdx::transport::TSerialIo io("COM1", kQuick, std::make_unique<DtrRecorded>(dtr));
    ASSERT_TRUE(io.IsOpen()) << io.Error();
    dtr.clear();
    // Bytes after the "@" belong to no reply.
    auto peer = answer({raw("\x90\x00"
                            "1F4,-A"
                            "\xA0\x42"
                            "@"
                            "junk")});
    EXPECT_EQ(io.Transact(kFrame, reply, length), 0);
    std::vector<std::uint8_t> expected = bytes("\xFA\x00");
    expected.insert(expected.end(), kFrame.begin(), kFrame.end());
    EXPECT_EQ(peer.get(), expected);
    EXPECT_EQ(text(reply, length), raw("\x90\x00"
                                       "1F4,-A"
                                       "\xA0\x42"
                                       "@"));
    EXPECT_EQ(io.Error(), 0);
    // DTR is up for the frame start alone: the frame goes out with it down again.
    EXPECT_EQ(dtr, (std::vector<bool>{true, false}));
}

TEST_F(Exchange, AReplySplitOverSeveralReadsIsJoined) {
    qdx::transport::TSerialIo io("COM1", kQuick);
    ASSERT_TRUE(io.IsOpen());
    auto peer = answer({raw("\x90\x00"), "1F4,", "0\xA0", raw("\x00"), "@"}, 60ms);
    EXPECT_EQ(io.Transact(kFrame, reply, length), 0);
    peer.get();
    EXPECT_EQ(text(reply, length), raw("\x90\x00"
                                       "1F4,0\xA0\x00@"));
}

TEST_F(Exchange, StaleBytesFromBeforeTheExchangeArePurged) {
    qdx::transport::TSerialIo io("COM1", kQuick);
    ASSERT_TRUE(io.IsOpen());
    pty.write(raw("\x90\x00@"));
    ASSERT_TRUE(pty.slave.waitReadable(2000));
    auto peer = answer({raw("\x90\x00"
                            "5,6@")});
    EXPECT_EQ(io.Transact(kFrame, reply, length), 0);
    peer.get();
    EXPECT_EQ(text(reply, length), raw("\x90\x00"
                                       "5,6@"));
}

TEST_F(Exchange, SilenceIsASerialTimeoutThatKeepsTheBytesReadAndIsLogged) {
    const auto logFile = qdx::test::scratchDir() / qdx::transport::BusLog::kFileName;
    std::ofstream{logFile};
    qdx::transport::BusLog log("COM1", QString::fromStdString(logFile.parent_path().string()));
    qdx::transport::TSerialIo io("COM1", kImpatient);
    ASSERT_TRUE(io.IsOpen());
    auto peer = answer({raw("\x90\x00"
                            "1F")});
    EXPECT_EQ(io.Transact(kFrame, reply, length), kSerialTimeout);
    peer.get();
    EXPECT_EQ(text(reply, length), raw("\x90\x00"
                                       "1F"));
    EXPECT_EQ(io.Error(), kSerialTimeout);
    EXPECT_EQ(qdx::transport::DebugCounters::instance().timeouts(), 1u);

    std::ifstream file(logFile);
    const std::string logged((std::istreambuf_iterator<char>(file)), {});
    EXPECT_NE(logged.find("\n*** SERIAL TIMEOUT after:"), std::string::npos);
}

TEST_F(Exchange, AFloodWithoutAtOverrunsTheReplyBuffer) {
    qdx::transport::TSerialIo io("COM1", kQuick);
    ASSERT_TRUE(io.IsOpen());
    auto peer = answer({std::string(qdx::transport::kReplyBufferSize, 'A')});
    try {
        io.Transact(kFrame, reply, length);
        ADD_FAILURE() << "no exception";
    } catch (const qdx::transport::TransportError& e) {
        EXPECT_STREQ(e.what(), "Read buffer exceeded.");
    }
    peer.get();
}

TEST_F(Exchange, AReplyThatEndsExactlyAtTheBufferSizeIsWhole) {
    qdx::transport::TSerialIo io("COM1", kQuick);
    ASSERT_TRUE(io.IsOpen());
    auto peer = answer({std::string(qdx::transport::kReplyBufferSize - 1, 'A') + "@"});
    EXPECT_EQ(io.Transact(kFrame, reply, length), 0);
    peer.get();
    EXPECT_EQ(length, qdx::transport::kReplyBufferSize);
}

TEST_F(Exchange, AHungUpLineCannotBeWritten) {
    qdx::transport::TSerialIo io("COM1", kQuick);
    ASSERT_TRUE(io.IsOpen());
    pty.hangUp();
    try {
        io.Transact(kFrame, reply, length);
        ADD_FAILURE() << "no exception";
    } catch (const qdx::transport::TransportError& e) {
        EXPECT_STREQ(e.what(), "USB Write");
    }
}

TEST_F(Exchange, AClosedTransportRefusesToExchange) {
    ASSERT_TRUE(qdx::setSerialPortPath(2, (qdx::test::scratchDir() / "gone").c_str()));
    qdx::transport::TSerialIo io("COM2", kQuick);
    EXPECT_FALSE(io.IsOpen());
    EXPECT_EQ(io.Error(), 2);
    EXPECT_EQ(io.Transact(kFrame, reply, length), kClosedPort);
    EXPECT_EQ(length, 0);
}

TEST_F(Exchange, APortInUseCannotBeOpenedASecondTime) {
    EXPECT_TRUE(qdx::transport::ComPortExists(1));
    {
        qdx::transport::TSerialIo first("COM1", kQuick);
        ASSERT_TRUE(first.IsOpen());
        qdx::transport::TSerialIo second("COM1", kQuick);
        EXPECT_FALSE(second.IsOpen());
        EXPECT_EQ(second.Error(), 5);
        EXPECT_FALSE(qdx::transport::ComPortExists(1));
    }
    EXPECT_TRUE(qdx::transport::ComPortExists(1));
    ASSERT_TRUE(qdx::setSerialPortPath(3, (qdx::test::scratchDir() / "gone").c_str()));
    EXPECT_FALSE(qdx::transport::ComPortExists(3));
}

TEST_F(Exchange, ARealPortWhoseDtrFailsReportsIt) {
    // On a pseudo-terminal the control of a port with modem lines meets ENOTTY at once.
    qdx::transport::TSerialIo modem("COM1", kQuick, qdx::modemLineControl());
    EXPECT_FALSE(modem.IsOpen());
    EXPECT_EQ(modem.Error(), 31);

    qdx::transport::TSerialIo io("COM1", kQuick, std::make_unique<DtrRefused>());
    ASSERT_TRUE(io.IsOpen());
    EXPECT_EQ(io.Transact(kFrame, reply, length), 1117);
    // Only the wake-up byte went out.
    EXPECT_EQ(pty.read(8, 300ms), bytes("\xFA"));
}

TEST_F(Exchange, RoundTripStatisticsFollowGoodExchangesAndForgetAfterAFailure) {
    qdx::transport::TSerialIo io("COM1", kImpatient);
    ASSERT_TRUE(io.IsOpen());
    qdx::transport::DebugCounters& counters = qdx::transport::DebugCounters::instance();
    for (int i = 0; i < 2; ++i) {
        auto peer = answer({raw("\x90\x00@")});
        ASSERT_EQ(io.Transact(kFrame, reply, length), 0);
        peer.get();
    }
    // Two good exchanges, each at least the 20 ms pause apart.
    EXPECT_GE(counters.roundTripPeriod_ms(), 10.0);
    EXPECT_EQ(io.Transact(kFrame, reply, length), kSerialTimeout);
    // What the failed exchange sent stays on the line until read: the next peer must answer
    // its own frame, not this one before the exchange has even begun.
    EXPECT_EQ(pty.read(2 + kFrame.size(), 3s).size(), 2 + kFrame.size());
    const double kept = counters.roundTripPeriod_ms();
    auto peer = answer({raw("\x90\x00@")});
    ASSERT_EQ(io.Transact(kFrame, reply, length), 0);
    peer.get();
    EXPECT_EQ(counters.roundTripPeriod_ms(), kept);
}

TEST_F(Exchange, AReplyWaitThatIsCutEndsAtOnceWithTheFrameWrittenWhole) {
    // A wait no test would sit out: only the cut ends it.
    constexpr qdx::transport::ExchangeTimings kPatient{600000, 50, 20, 20, 100};
    qdx::transport::TSerialIo io("COM1", kPatient);
    ASSERT_TRUE(io.IsOpen());
    std::atomic<bool> cut = false;
    io.setReplyCut([&cut] { return cut.load(); });
    auto exchange =
        std::async(std::launch::async, [&] { return io.Transact(kFrame, reply, length); });
    std::vector<std::uint8_t> sent = {0xFA, 0x00};
    sent.insert(sent.end(), kFrame.begin(), kFrame.end());
    EXPECT_EQ(pty.read(sent.size(), 3s), sent);
    cut = true;
    ASSERT_EQ(exchange.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(exchange.get(), kSerialTimeout);
}

TEST_F(Exchange, AnAnswerStillOnItsWayWhenTheLineIsTakenIsDroppedBeforeTheFirstFrame) {
    // The line is quiet only after a second without a byte: far longer than the peer's pauses.
    constexpr qdx::transport::ExchangeTimings kSettling{2000, 50, 20, 20, 1000};
    qdx::transport::TSerialIo io("COM1", kSettling);
    ASSERT_TRUE(io.IsOpen());
    // The answer to another bus master's frame: begun when the line is taken, still arriving
    // after the purge an exchange starting at once would make.
    const std::vector<std::string> chunks = {raw("\x90\x00"), "1F4,", raw("0\xA0\x00"), "@"};
    pty.write(chunks[0]);
    auto stale = std::async(std::launch::async, [this, &chunks] {
        for (std::size_t i = 1; i < chunks.size(); ++i) {
            std::this_thread::sleep_for(40ms);
            pty.write(chunks[i]);
        }
    });
    io.discardStale();
    // The chain answers the frame only once the stale answer is all out: an exchange begun
    // while it still arrives reads it first.
    auto peer = std::async(std::launch::async, [this, &stale] {
        pty.read(2 + kFrame.size(), 3s);
        const bool staleOut = stale.wait_for(10s) == std::future_status::ready;
        pty.write(raw("\x90\x00"
                      "5,6@"));
        return staleOut;
    });
    EXPECT_EQ(io.Transact(kFrame, reply, length), 0);
    EXPECT_TRUE(peer.get());
    EXPECT_EQ(text(reply, length), raw("\x90\x00"
                                       "5,6@"));
}

TEST_F(Exchange, ALineAnotherOpenerHoldsIsWaitedForAsLongAsAsked) {
    auto holder = std::make_unique<qdx::transport::TSerialIo>("COM1", kQuick);
    ASSERT_TRUE(holder->IsOpen());
    EXPECT_FALSE(qdx::transport::ComPortExists(1));
    EXPECT_FALSE(qdx::transport::ComPortExists(1, 100ms));
    auto free = std::async(std::launch::async, [&holder] {
        std::this_thread::sleep_for(200ms);
        holder.reset();
    });
    EXPECT_TRUE(qdx::transport::ComPortExists(1, 60s));
    free.get();
}

TEST(DebugCounters, TheRoundTripPeriodHalvesItsWayToEachNewDistance) {
    struct Step {
        bool good;
        std::int64_t tick_ms;
        double period_ms;
    };
    const Step steps[] = {
        {true, 1000, 0.0},  // the first good exchange only sets the previous time
        {true, 1100, 50.0}, // (100 + 0) x 0.5
        {true, 1200, 75.0}, // (100 + 50) x 0.5
        {false, 0, 75.0},   // a failure forgets the previous time
        {true, 9000, 75.0}, // so the gap over the failure is not counted
        {true, 9100, 87.5},
    };
    qdx::transport::DebugCounters& counters = qdx::transport::DebugCounters::instance();
    counters.reset();
    for (const Step& s : steps) {
        if (s.good)
            counters.exchangeSucceeded(s.tick_ms);
        else
            counters.exchangeFailed();
        EXPECT_DOUBLE_EQ(counters.roundTripPeriod_ms(), s.period_ms) << s.tick_ms;
    }
}
