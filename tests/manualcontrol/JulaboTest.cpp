// The circulator driver: its exact texts against a scripted circulator on a pseudo-terminal,
// and its behaviour against the simulator's circulator line.

#include "devlink/RegistryValues.h"
#include "manualcontrol/julabo/CirculatorPoll.h"
#include "manualcontrol/julabo/TJulabo.h"
#include "platform/clock/Clock.h"
#include "platform/pty/PtyMaster.h"
#include "platform/registry/Registry.h"
#include "platform/serial/PortMap.h"
#include "tests/support/SimulatorProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cmath>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using qdx::julabo::CirculatorPoll;
using qdx::julabo::TJulabo;
using qdx::test::SimulatorProcess;
using Clock = std::chrono::steady_clock;

namespace {

// When a command reached the circulator. Its reading thread may run late under load, so the
// arrival is only known to lie between the start of the read before the one that returned the
// command's first byte (the line held nothing of it then) and the return of that read.
struct Arrival {
    Clock::time_point notBefore;
    Clock::time_point notAfter;
};

// A circulator that answers from a table and notes every command and when it arrived.
class ScriptedCirculator {
public:
    ScriptedCirculator() : thread_([this] { serve(); }) {}
    ~ScriptedCirculator() {
        stop_ = true;
        thread_.join();
    }
    const std::string& path() const { return line_.slavePath(); }

    void answer(const std::string& command, const std::string& reply) {
        const std::lock_guard lock(mutex_);
        replies_[command] = reply;
    }
    // The next times the command comes these replies go first, one each ("" none), before the
    // table's.
    void answerInTurn(const std::string& command, std::vector<std::string> replies) {
        const std::lock_guard lock(mutex_);
        inTurn_[command] = {replies.begin(), replies.end()};
    }
    // The commands received, once there are at least `count` (a command without a reply may
    // still be on its way), or after 5 s.
    std::vector<std::string> commands(std::size_t count = 0) const {
        const auto end = Clock::now() + std::chrono::seconds(5);
        for (;;) {
            {
                const std::lock_guard lock(mutex_);
                if (commands_.size() >= count || Clock::now() >= end)
                    return commands_;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    std::vector<Arrival> arrivals() const {
        const std::lock_guard lock(mutex_);
        return arrivals_;
    }

private:
    void serve() {
        std::string pending;
        Clock::time_point previousRead = Clock::now();
        while (!stop_) {
            char buffer[64];
            const Clock::time_point thisRead = Clock::now();
            const long n = line_.read(buffer, sizeof buffer, 20);
            const Arrival arrival{std::exchange(previousRead, thisRead), Clock::now()};
            for (long i = 0; i < n; ++i) {
                if (pending.empty()) {
                    const std::lock_guard lock(mutex_);
                    arrivals_.push_back(arrival);
                }
                pending += buffer[i];
                if (buffer[i] == '\r')
                    answer(std::exchange(pending, {}));
            }
        }
    }

    void answer(const std::string& command) {
        std::string reply;
        {
            const std::lock_guard lock(mutex_);
            commands_.push_back(command);
            std::deque<std::string>& next = inTurn_[command];
            if (next.empty()) {
                reply = replies_[command];
            } else {
                reply = next.front();
                next.pop_front();
            }
        }
        if (!reply.empty())
            line_.write(reply.data(), reply.size(), 1000);
    }

    qdx::PtyMaster line_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> replies_;
    std::map<std::string, std::deque<std::string>> inTurn_;
    std::vector<std::string> commands_;
    std::vector<Arrival> arrivals_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A clock whose monotonic time moves only when the test moves it, the process's clock while it
// lives. A poll on another thread may read it while the test moves it.
class HeldClock : public qdx::ManualClock {
public:
    HeldClock() : ManualClock(QDateTime(QDate(2024, 3, 1), QTime(10, 0))) {
        qdx::Clock::setInstance(this);
    }
    ~HeldClock() override { qdx::Clock::setInstance(nullptr); }
    HeldClock(const HeldClock&) = delete;
    HeldClock& operator=(const HeldClock&) = delete;

    std::int64_t monotonicMs() const override { return heldMs_.load(); }
    void advanceMs(std::int64_t ms) { heldMs_ += ms; }

private:
    std::atomic<std::int64_t> heldMs_{0};
};

class ScriptedJulabo : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qdx::setSerialPortPath(4, QString::fromStdString(peer.path())));
        peer.answer("status\r", "02 REMOTE STOP\r\n");
        peer.answer("in_pv_00\r", "21.50\r\n");
    }
    ScriptedCirculator peer;
    TJulabo julabo;
};

} // namespace

TEST_F(ScriptedJulabo, CommandsCarryTheirExactTextsAndAModeAlreadySetIsNotSentAgain) {
    ASSERT_TRUE(julabo.Open(std::string("COM4"))) << julabo.message();
    EXPECT_EQ(julabo.status(), 2);
    EXPECT_EQ(julabo.reply(), "02 REMOTE STOP\r") << "a reply ends at LF; its CR stays";
    EXPECT_FALSE(julabo.IsRunning());
    julabo.SetRunning(true);
    peer.answer("status\r", "03 REMOTE START\r\n");
    julabo.SetRunning(true);
    julabo.SetSetPoint(22.660355555555554);
    EXPECT_EQ(julabo.BathTemperature(), 21.5);
    julabo.SetRunning(false);
    EXPECT_EQ(peer.commands(9),
              (std::vector<std::string>{"status\r", "status\r", "status\r", "out_mode_05 1\r",
                                        "status\r", "out_sp_00 22.7\r", "in_pv_00\r", "status\r",
                                        "out_mode_05 0\r"}));
    // Each exchange starts the guard time after the one before. The gap is taken at its longest
    // the two arrivals allow, so a late reader never shortens it; a prompt one (within its 20 ms
    // reads) still sees a missing or shorter guard time.
    const std::vector<Arrival> arrivals = peer.arrivals();
    for (std::size_t i = 1; i < arrivals.size(); ++i)
        EXPECT_GE(arrivals[i].notAfter - arrivals[i - 1].notBefore, std::chrono::milliseconds(600))
            << i;
}

TEST_F(ScriptedJulabo, TheSetPointTextStaysWithADecimalPointUnderADecimalCommaLocale) {
    const char* old = std::setlocale(LC_ALL, nullptr);
    const std::string saved = old ? old : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "no de_DE.UTF-8 locale";
    ASSERT_TRUE(julabo.Open(std::string("COM4")));
    julabo.SetSetPoint(30.04);
    EXPECT_EQ(julabo.BathTemperature(), 21.5);
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(peer.commands(2).at(1), "out_sp_00 30.0\r");
}

TEST_F(ScriptedJulabo, BadRepliesGiveTheirTextsAndClosedCommandsThrow) {
    EXPECT_THROW(julabo.SetSetPoint(20.0), std::runtime_error);
    EXPECT_THROW(julabo.BathTemperature(), std::runtime_error);
    peer.answer("status\r", "remote\r\n");
    EXPECT_FALSE(julabo.Open(std::string("COM4")));
    EXPECT_EQ(julabo.reply(), "Bad scan:remote\r");
    // The window keeps its "not on remote state" box for 0 and 1; an alarm is neither.
    peer.answer("status\r", "-09 ALARM\r\n");
    EXPECT_FALSE(julabo.Open(std::string("COM4")));
    EXPECT_EQ(julabo.status(), -9);
    peer.answer("status\r", "-13 ALARM\r\n");
    EXPECT_FALSE(julabo.Open(std::string("COM4")));
    EXPECT_EQ(julabo.status(), -13) << "each digit in its place";
    EXPECT_FALSE(julabo.Open(std::string("COM99")));
    EXPECT_EQ(julabo.message(), "Port COM99 is not usable");
    EXPECT_FALSE(julabo.Open(std::string("LPT1")));
    EXPECT_EQ(julabo.message(), "Port LPT1 is not usable");

    peer.answer("status\r", "03 REMOTE START\r\n");
    ASSERT_TRUE(julabo.Open(std::string("COM4")));
    peer.answer("in_pv_00\r", "--\r\n");
    double value = 0.0;
    EXPECT_FALSE(julabo.ReadValue(0, 'v', value));
    EXPECT_EQ(julabo.message(), "Bad format--\r");
    peer.answer("in_pv_00\r", "?\n");
    EXPECT_FALSE(julabo.ReadValue(0, 'v', value));
    EXPECT_EQ(julabo.message(), "Bad format?") << "a reply of one character is a reply";
    try {
        julabo.ReadValue(0, 'x', value);
        ADD_FAILURE() << "a bad kind was read";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Internal error: Julabo read: Bad request");
    }
    peer.answer("status\r", "03 " + std::string(200, 'x') + "\r\n");
    ASSERT_TRUE(julabo.Open(std::string("COM4")));
    EXPECT_EQ(julabo.reply(), "03 " + std::string(124, 'x')) << "cut to the reply's buffer";
    EXPECT_TRUE(julabo.Close());
    EXPECT_EQ(julabo.port(), nullptr);
    EXPECT_TRUE(julabo.Close()) << "nothing left to close";
}

// Opened without a name the circulator is on the port the registry names for it, not the
// instrument's; without one nothing is opened and nothing is reported.
TEST_F(ScriptedJulabo, OpenedWithoutANameItTakesThePortTheRegistryNamesForIt) {
    qdx::Registry registry(qdx::RegistryHive::CurrentUser);
    const QString key = QString::fromLatin1(qdx::devlink::kOrvelKey);
    const QString value = QString::fromLatin1(qdx::julabo::kJulaboComPortValue);
    EXPECT_FALSE(julabo.Open()) << "no key";
    registry.writeDword(key, QStringLiteral("ComPort"), 4);
    EXPECT_FALSE(julabo.Open()) << "the instrument's port is no circulator's";
    registry.writeDword(key, value, 0);
    EXPECT_FALSE(julabo.Open());
    EXPECT_FALSE(julabo.failed());
    EXPECT_TRUE(julabo.message().empty());
    EXPECT_EQ(julabo.port(), nullptr);
    EXPECT_TRUE(peer.commands().empty());
    registry.writeDword(key, value, 4);
    ASSERT_TRUE(julabo.Open()) << julabo.message();
    EXPECT_EQ(peer.commands(1), std::vector<std::string>{"status\r"});
}

// The circulator's line runs at its own 4800 baud (a pseudo-terminal takes the speed, though it
// keeps its 8 bits without parity whatever it is told).
TEST_F(ScriptedJulabo, TheLineIsSetToTheCirculatorsSpeed) {
    const int watcher = ::open(peer.path().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(watcher, 0);
    ASSERT_TRUE(julabo.Open(std::string("COM4"))) << julabo.message();
    termios tio{};
    ASSERT_EQ(::tcgetattr(watcher, &tio), 0);
    EXPECT_EQ(::cfgetospeed(&tio), speed_t(B4800));
    ::close(watcher);
}

// Silent to the first query, not yet remote at the second: it is asked a third time, in fast
// mode, and opened at its answer.
TEST_F(ScriptedJulabo, ACirculatorNotRemoteAtTheSecondQueryIsAskedAThirdTime) {
    peer.answerInTurn("status\r", {"", "00 MANUAL STOP\r\n"});
    ASSERT_TRUE(julabo.Open(std::string("COM4"))) << julabo.message();
    EXPECT_TRUE(julabo.port()->fastMode());
    EXPECT_EQ(julabo.status(), 2);
    EXPECT_EQ(peer.commands(3), (std::vector<std::string>{"status\r", "status\r", "status\r"}));
}

// Each kind of reading has its own command: the set point the bath holds, and its temperature.
TEST_F(ScriptedJulabo, TheSetPointAndTheBathTemperatureAreReadEachWithItsOwnCommand) {
    peer.answer("in_sp_00\r", "25.50\r\n");
    ASSERT_TRUE(julabo.Open(std::string("COM4"))) << julabo.message();
    double setPoint = 0.0;
    double bath = 0.0;
    EXPECT_TRUE(julabo.ReadValue(0, 's', setPoint));
    EXPECT_TRUE(julabo.ReadValue(0, 'v', bath));
    EXPECT_EQ(setPoint, 25.5);
    EXPECT_EQ(bath, 21.5);
    EXPECT_EQ(peer.commands(3), (std::vector<std::string>{"status\r", "in_sp_00\r", "in_pv_00\r"}));
}

// The guard time runs on a clock the test moves, so a poll is known to come within it or after
// it whatever the scheduling. A poll that slept instead would not return while that clock stands
// still: its result is waited for 5 s, and the clock is then moved past the guard to let it go.
TEST_F(ScriptedJulabo, APollWithinTheGuardTimeWaitsInsteadOfSleeping) {
    HeldClock clock;
    ASSERT_TRUE(julabo.Open(std::string("COM4")));
    CirculatorPoll poll;
    double bath = 0.0;
    const auto once = [&](double setPoint) {
        auto result =
            std::async(std::launch::async, [&] { return poll.poll(julabo, setPoint, bath); });
        if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ADD_FAILURE() << "the poll slept within the guard time";
            clock.advanceMs(qdx::julabo::JulaboComIo::kGuard_ms);
        }
        return result.get();
    };
    ASSERT_EQ(once(25.0), CirculatorPoll::Result::Waiting)
        << "the status query of the opening has just run";
    const auto next = [&](double setPoint) {
        CirculatorPoll::Result result;
        while ((result = once(setPoint)) == CirculatorPoll::Result::Waiting)
            clock.advanceMs(20);
        return result;
    };
    // A set point that is no number is never sent: "out_sp_00 nan" must not reach the bath.
    EXPECT_EQ(next(std::nan("")), CirculatorPoll::Result::SetPointSent);
    EXPECT_EQ(next(25.0), CirculatorPoll::Result::BathRead);
    EXPECT_EQ(bath, 21.5);
    EXPECT_EQ(once(25.0), CirculatorPoll::Result::Waiting);
    EXPECT_EQ(next(25.0), CirculatorPoll::Result::SetPointSent);
    EXPECT_EQ(peer.commands(3),
              (std::vector<std::string>{"status\r", "in_pv_00\r", "out_sp_00 25.0\r"}));
}

// ---- on the simulator's circulator line

namespace {
class SimulatedJulabo : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qdx::setSerialPortPath(2, QString::fromStdString(sim.circulatorPath())));
    }
    SimulatorProcess sim{[] {
        qdx::test::SimulatorOptions options;
        options.fast = false; // the line's own 4800 baud
        return options;
    }()};
    TJulabo julabo;
};
} // namespace

TEST_F(SimulatedJulabo, OpensSwitchesOnAndSetsTheBathsSetPoint) {
    ASSERT_TRUE(julabo.Open(std::string("COM2"))) << julabo.message();
    EXPECT_FALSE(julabo.port()->fastMode());
    julabo.SetRunning(true);
    EXPECT_TRUE(julabo.IsRunning());
    julabo.SetSetPoint(30.0);
    EXPECT_NEAR(julabo.BathTemperature(), 22.0, 0.5);
    const std::string state = sim.control("state circulator");
    EXPECT_EQ(qdx::test::replyField(state, "running"), "1");
    EXPECT_EQ(qdx::test::replyField(state, "set_point_C"), "30");
}

TEST_F(SimulatedJulabo, ACirculatorInLocalModeIsRefusedWithItsReply) {
    ASSERT_EQ(sim.control("circulator local").rfind("ok", 0), 0u);
    EXPECT_FALSE(julabo.Open(std::string("COM2")));
    EXPECT_TRUE(julabo.failed());
    EXPECT_EQ(julabo.status(), 0);
    EXPECT_EQ(julabo.message(), "Julabo is not at remote mode. Response :00 MANUAL STOP\r");
    EXPECT_EQ(julabo.port(), nullptr);
}

TEST_F(SimulatedJulabo, ASilentCirculatorIsAskedThreeTimesThenGivenUp) {
    ASSERT_EQ(sim.control("fault silence circulator").rfind("ok", 0), 0u);
    EXPECT_FALSE(julabo.Open(std::string("COM2")));
    EXPECT_EQ(julabo.message(), "Julabo at port COM2 did not respond to status query");
    EXPECT_EQ(julabo.reply(), "Too short Rx-6");
    EXPECT_EQ(julabo.status(), TJulabo::kNoStatus);
}

TEST_F(SimulatedJulabo, ACirculatorThatMissesTheFirstQueryIsUsedInFastMode) {
    ASSERT_EQ(sim.control("fault silence circulator 1").rfind("ok", 0), 0u);
    ASSERT_TRUE(julabo.Open(std::string("COM2"))) << julabo.message();
    EXPECT_TRUE(julabo.port()->fastMode());
    // On the clock that times the guard. SetRunning's status query starts once the guard left
    // from the opening has run out, its mode change a fast guard after that, and the pause ends
    // 2000 ms after that change's own fast guard. The start is taken before the call and the
    // end after it, so a test that runs late sees the span no shorter than it is.
    const std::int64_t readBefore = qdx::Clock::instance().monotonicMs();
    const std::int64_t statusEarliest = readBefore + julabo.port()->guardRemaining();
    julabo.SetRunning(true);
    const std::int64_t left = julabo.port()->guardRemaining();
    const std::int64_t guardEnd = qdx::Clock::instance().monotonicMs() + left;
    EXPECT_GE(guardEnd - statusEarliest, 2 * qdx::julabo::JulaboComIo::kFastGuard_ms + 2000)
        << "a mode change in fast mode waits longer";
    EXPECT_TRUE(julabo.IsRunning());
}

TEST_F(SimulatedJulabo, TheThirdFailedPollInARowGivesUp) {
    ASSERT_TRUE(julabo.Open(std::string("COM2")));
    CirculatorPoll poll;
    double bath = 0.0;
    const auto next = [&] {
        CirculatorPoll::Result result;
        while ((result = poll.poll(julabo, 20.0, bath)) == CirculatorPoll::Result::Waiting)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return result;
    };
    EXPECT_EQ(next(), CirculatorPoll::Result::SetPointSent);
    EXPECT_EQ(next(), CirculatorPoll::Result::BathRead);
    ASSERT_EQ(sim.control("fault silence circulator").rfind("ok", 0), 0u);
    // Set points go unanswered; the bath's reading does not come.
    EXPECT_EQ(next(), CirculatorPoll::Result::SetPointSent);
    EXPECT_EQ(next(), CirculatorPoll::Result::Failed);
    EXPECT_EQ(next(), CirculatorPoll::Result::Failed);
    EXPECT_EQ(next(), CirculatorPoll::Result::GaveUp);
    // Having given up, it counts three failures again before the next give-up.
    EXPECT_EQ(next(), CirculatorPoll::Result::Failed);
    EXPECT_EQ(next(), CirculatorPoll::Result::Failed);
    EXPECT_EQ(next(), CirculatorPoll::Result::GaveUp);
    ASSERT_EQ(sim.control("fault clear").rfind("ok", 0), 0u);
    EXPECT_EQ(next(), CirculatorPoll::Result::BathRead) << "the count starts again";
}
