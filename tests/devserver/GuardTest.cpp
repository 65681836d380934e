// The guard of a port's line: its orders on the command line, and the guard itself on a
// pseudo-terminal with a forked process playing its server. A server that dies, however, has
// its stop frame sent; a server that stands its guard down has its line left alone; a guard
// that dies has a successor, or its owner hears why none can run.

#include "devserver/guard/GuardOrders.h"
#include "devserver/guard/LineGuard.h"
#include "platform/serial/SerialLine.h"
#include "tests/support/Bytes.h"
#include "tests/support/Eventually.h"
#include "tests/support/ForkedChild.h"
#include "tests/support/RunningChildren.h"
#include "tests/support/TestEnvironment.h"
#include "tests/transport/PtyPair.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <unistd.h>

using namespace std::chrono_literals;
using qdx::test::Beacon;
using qdx::test::bytes;
using qdx::test::eventually;
using qdx::test::ForkedChild;
using qdx::test::PtyPair;
using qdx::test::runningChildren;
namespace guard = qdx::guard;
namespace fs = std::filesystem;
using Kind = qdx::transport::LineHandOver::Kind;

namespace {

// Barrier 0xA0 and a display 0x80, as a chain's stop frame has them.
const std::vector<std::uint8_t> kStopFrame = bytes("\xA0"
                                                   "50,Pos:0,\x18\x80"
                                                   "5-,,\x18");

QString guardProgram() {
    return QString::fromStdString((qdx::test::programDir() / guard::kGuardProgram).string());
}

guard::GuardOrders inheritedLine(int descriptor) {
    return {kStopFrame, {Kind::Descriptor, descriptor, {}}, -1, {}};
}

std::vector<std::uint8_t> handshakeAndFrame() {
    std::vector<std::uint8_t> sent = {0xFA, 0x00};
    sent.insert(sent.end(), kStopFrame.begin(), kStopFrame.end());
    return sent;
}

bool lineFree(const std::string& path) {
    qdx::SerialLine line;
    return line.open(path) == 0;
}

// A copy of the guard's program in a scratch folder, which a test may take away.
QString guardCopy() {
    const fs::path copy = qdx::test::scratchDir("guard") / guard::kGuardProgram;
    fs::copy_file(qdx::test::programDir() / guard::kGuardProgram, copy);
    return QString::fromStdString(copy.string());
}

// A stand-in server in a child that holds the pty's line under a guard and lives until it is
// killed. started hears 0 once the guard runs (1: no line, 2: no guard), then 3 whenever the
// guard tells that the line is unguarded.
ForkedChild guardedServer(PtyPair& pty, Beacon& started) {
    return ForkedChild([&] {
        qdx::SerialLine line;
        if (line.open(pty.slavePath()) != 0)
            return 1;
        std::string error;
        const auto held =
            guard::LineGuard::start(guardProgram(), inheritedLine(line.descriptor()), error,
                                    [&started](const std::string&) { started.send(3); });
        started.send(held ? 0 : 2);
        return qdx::test::awaitKill();
    });
}

std::vector<int> runningGuards(int owner) {
    return runningChildren(owner, guard::kGuardProgram);
}

// What a guard told its owner that no successor runs, from the guard's own thread.
class Told {
public:
    guard::LineGuard::Unguarded recorder() {
        return [this](const std::string& why) {
            const std::lock_guard lock(mutex_);
            told_.push_back(why);
        };
    }
    std::vector<std::string> list() const {
        const std::lock_guard lock(mutex_);
        return told_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> told_;
};

} // namespace

TEST(GuardOrders, TravelOnTheCommandLineForEveryKindOfLineWithOrWithoutThePump) {
    const std::vector<std::string> pumpStop = {"1S000000\r", "1I\r"};
    const struct {
        qdx::transport::LineHandOver line;
        int pump;
        int lineFound; // where the guard finds them
        int pumpFound;
    } cases[] = {
        {{Kind::Descriptor, 17, {}}, -1, 4, -1},
        {{Kind::Descriptor, 17, {}}, 21, 4, 5},
        {{Kind::FtdiBySerialNumber, -1, "FT4Q2X"}, -1, -1, -1},
        {{Kind::FtdiByDescription, -1, "QDX Orvel USB"}, 21, -1, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.ftdiText + " pump " + std::to_string(c.pump));
        const guard::GuardOrders orders{kStopFrame, c.line, c.pump,
                                        c.pump >= 0 ? pumpStop : std::vector<std::string>{}};
        const auto parsed = guard::parseGuardArguments(guard::guardArguments(orders));
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->stopFrame, kStopFrame);
        EXPECT_EQ(parsed->line.kind, c.line.kind);
        EXPECT_EQ(parsed->line.ftdiText, c.line.ftdiText);
        EXPECT_EQ(parsed->line.descriptor, c.lineFound);
        EXPECT_EQ(parsed->pumpDescriptor, c.pumpFound);
        EXPECT_EQ(parsed->pumpStop, orders.pumpStop);
        // The server passes them in that order after the lifeline's end.
        std::vector<int> passed = {9};
        if (c.line.kind == Kind::Descriptor)
            passed.push_back(17);
        if (c.pump >= 0)
            passed.push_back(21);
        EXPECT_EQ(guard::passedDescriptors(orders, 9), passed);
    }
}

TEST(GuardOrders, ArgumentsWithoutALineOrAStopFrameAreRefused) {
    const std::vector<std::vector<std::string>> refused = {
        {},
        {"--line", "inherited"},
        {"--stop", "A018"},
        {"--stop", "A01", "--line", "inherited"},
        {"--stop", "A0ZZ", "--line", "inherited"},
        {"--stop", "a018", "--line", "inherited"},
        {"--stop", "A018", "--line", "nothing"},
        {"--stop", "A018", "--line"},
        {"--stop", "A018", "--line", "ftdi-serial"},
        {"--stop", "A018", "--line", "inherited", "--adapter", "FT4Q2X"},
        {"--stop", "A018", "--line", "inherited", "--other", "1"},
        {"--stop", "A018", "--line", "inherited", "--pump", "31G"},
    };
    for (const auto& arguments : refused) {
        std::string shown;
        for (const std::string& argument : arguments)
            shown += argument + " ";
        EXPECT_FALSE(guard::parseGuardArguments(arguments)) << shown;
    }
}

TEST(LineGuard, AGuardThatCannotStartSaysWhyAndALineThatCannotBeHandedOverHasNone) {
    std::string error;
    EXPECT_FALSE(guard::LineGuard::start("no-such-guard-qdx", inheritedLine(0), error));
    EXPECT_NE(error.find("no-such-guard-qdx"), std::string::npos) << error;
    EXPECT_FALSE(guard::LineGuard::start(guardProgram(), {kStopFrame, {}, -1, {}}, error));
    EXPECT_EQ(error, "");
}

TEST(LineGuard, AServerThatDiesHasTheStopFrameSentByItsGuard) {
    for (const int signal : {SIGKILL, SIGSEGV}) {
        SCOPED_TRACE(strsignal(signal));
        PtyPair pty;
        Beacon started;
        ForkedChild server = guardedServer(pty, started);
        ASSERT_EQ(started.receive(), 0);
        // Nothing while the server lives.
        EXPECT_TRUE(pty.read(1, 100ms).empty());
        ASSERT_EQ(::kill(server.pid(), signal), 0);
        EXPECT_EQ(pty.read(handshakeAndFrame().size(), 5s), handshakeAndFrame());
        // The chain answers; the guard ends and the line is free for the next server.
        pty.write("@");
        EXPECT_TRUE(qdx::test::eventually([&] { return lineFree(pty.slavePath()); }));
        EXPECT_TRUE(pty.read(1, 100ms).empty());
    }
}

TEST(LineGuard, AGuardStoodDownEndsWithoutTouchingTheLine) {
    PtyPair pty;
    qdx::SerialLine line;
    ASSERT_EQ(line.open(pty.slavePath()), 0);
    std::string error;
    auto held = guard::LineGuard::start(guardProgram(), inheritedLine(line.descriptor()), error);
    ASSERT_TRUE(held) << error;
    // Returns once the guard has ended.
    held.reset();
    EXPECT_TRUE(pty.read(1, 100ms).empty());
    line.close();
    EXPECT_TRUE(lineFree(pty.slavePath()));
}

TEST(LineGuard, AGuardThatDiesHasASuccessorWithoutAWordThatStopsTheChainWhenTheServerDies) {
    PtyPair pty;
    Beacon started;
    ForkedChild server = guardedServer(pty, started);
    ASSERT_EQ(started.receive(), 0);
    const std::vector<int> first = runningGuards(server.pid());
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(::kill(first[0], SIGKILL), 0);
    ASSERT_TRUE(eventually([&] {
        const std::vector<int> now = runningGuards(server.pid());
        return now.size() == 1 && now[0] != first[0];
    }));
    // Its successor was started quietly and leaves the line alone while the server lives.
    EXPECT_TRUE(pty.read(1, 100ms).empty());
    ASSERT_EQ(::kill(server.pid(), SIGKILL), 0);
    EXPECT_EQ(pty.read(handshakeAndFrame().size(), 5s), handshakeAndFrame());
    pty.write("@");
    EXPECT_TRUE(eventually([&] { return lineFree(pty.slavePath()); }));
    EXPECT_EQ(started.receive(0ms), std::nullopt);
}

TEST(LineGuard, AGuardThatDiesWithoutASuccessorThatCanRunIsToldOnce) {
    const QString gone = guardCopy();
    const QString startsFile =
        QString::fromStdString((qdx::test::scratchDir() / "starts").string());
    const QString endsAtOnce = QString::fromStdString((qdx::test::scratchDir() / "ends").string());
    std::ofstream(endsAtOnce.toStdString())
        << "#!/bin/sh\necho started >> '" << startsFile.toStdString() << "'\n";
    QFile::setPermissions(endsAtOnce, QFile::ReadOwner | QFile::ExeOwner);
    const struct {
        QString program;
        bool takenAway; // the program file goes once the guard runs
        std::string why;
        bool endsAtOnce; // started at least twice, the first and its successor
    } cases[] = {
        {gone, true, std::string(": ") + std::strerror(ENOENT), false},
        {endsAtOnce, false, ": ends as soon as it starts", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program.toStdString());
        PtyPair pty;
        qdx::SerialLine line;
        ASSERT_EQ(line.open(pty.slavePath()), 0);
        Told told;
        std::string error;
        auto held = guard::LineGuard::start(c.program, inheritedLine(line.descriptor()), error,
                                            told.recorder());
        ASSERT_TRUE(held) << error;
        if (c.takenAway) {
            const std::vector<int> first = runningGuards(getpid());
            ASSERT_EQ(first.size(), 1u);
            fs::remove(c.program.toStdString());
            ASSERT_EQ(::kill(first[0], SIGKILL), 0);
        }
        ASSERT_TRUE(eventually([&] { return !told.list().empty(); }));
        EXPECT_EQ(told.list(), std::vector<std::string>{c.program.toStdString() + c.why});
        EXPECT_TRUE(runningGuards(getpid()).empty());
        held.reset();
        EXPECT_EQ(told.list().size(), 1u);
        if (c.endsAtOnce) {
            std::ifstream starts(startsFile.toStdString());
            int count = 0;
            for (std::string l; std::getline(starts, l);)
                ++count;
            EXPECT_GE(count, 2);
        }
        EXPECT_TRUE(pty.read(1, 100ms).empty());
    }
}
