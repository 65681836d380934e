#include "platform/process/Process.h"
#include "platform/process/Lifeline.h"

#include "tests/support/ForkedChild.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <memory>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>

namespace {

QString script(const std::string& name, const std::string& body) {
    const auto path = qdx::test::scratchDir() / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    QFile::setPermissions(QString::fromStdString(path.string()),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return QString::fromStdString(path.string());
}

// Field 6 of /proc/<pid>/stat: the session id.
long sessionOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::string state;
    long ppid, pgrp, session;
    rest >> state >> ppid >> pgrp >> session;
    return session;
}

} // namespace

TEST(Process, FindsProgramsOnThePathAndReportsMissingOnes) {
    EXPECT_FALSE(qdx::findProgram("sh").isEmpty());
    EXPECT_TRUE(qdx::findProgram("no-such-program-qdx").isEmpty());
    qdx::ChildProcess missing("no-such-program-qdx", {});
    EXPECT_EQ(missing.error(), ENOENT);
    EXPECT_EQ(qdx::startDetached("no-such-program-qdx", {}), ENOENT);
}

TEST(Process, PassesArgumentsWithoutAShellAndReportsTheExitCode) {
    const QString marker = QString::fromStdString((qdx::test::scratchDir() / "out").string());
    const QString prog = script("args.sh", "printf '%s|' \"$@\" > \"$1\"; exit 7");
    qdx::ChildProcess child(prog, {marker, "two words", "$HOME;rm -rf /", "*"});
    ASSERT_EQ(child.error(), 0);
    EXPECT_EQ(child.waitForExit(5000), 7);
    QFile out(marker);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll(), marker.toUtf8() + "|two words|$HOME;rm -rf /|*|");
}

// The helper reads its end of the lifeline, passed as its descriptor 3, until the program's
// end closes: a release comes before the end, a lost program's end alone.
TEST(Process, AHelperGetsThePassedLifelineAndHearsAReleaseButNothingFromALostProgram) {
    for (const bool released : {true, false}) {
        SCOPED_TRACE(released ? "released" : "lost");
        const QString heard = QString::fromStdString(
            (qdx::test::scratchDir() / (released ? "released" : "lost")).string());
        auto lifeline = std::make_unique<qdx::Lifeline>();
        ASSERT_EQ(lifeline->error(), 0);
        qdx::ChildProcess helper(script("helper.sh", "cat <&3 > \"$1\""), {heard},
                                 {lifeline->helperEnd()});
        ASSERT_EQ(helper.error(), 0);
        lifeline->handedOver();
        EXPECT_EQ(helper.waitForExit(100), std::nullopt); // nothing yet: the program lives
        if (released)
            lifeline->release();
        lifeline.reset();
        EXPECT_EQ(helper.waitForExit(5000), 0);
        QFile file(heard);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll().isEmpty(), !released);
    }
}

// A child must never run with descriptors other than those it is given: a start whose
// descriptor actions cannot all be set fails with their error.
TEST(Process, AStartWhoseDescriptorsCannotBeArrangedFailsWithTheirError) {
    const QString program = script("quick.sh", "exit 0");
    qdx::test::ForkedChild starter([&] {
        // No descriptor from 3 on can exist, so closing those from 3 on cannot be asked for;
        // stdin is free, so that opening /dev/null there would still work.
        const rlimit three{3, 3};
        ::close(STDIN_FILENO);
        if (setrlimit(RLIMIT_NOFILE, &three) != 0)
            return 100;
        return qdx::ChildProcess(program, {}).error();
    });
    EXPECT_EQ(starter.wait(), EBADF);
}

TEST(Process, RunsInASessionOfItsOwnAndClosesOnTerminate) {
    qdx::ChildProcess child(script("sleep.sh", "exec sleep 30"), {});
    ASSERT_EQ(child.error(), 0);
    EXPECT_EQ(sessionOf(child.pid()), child.pid());
    EXPECT_EQ(child.waitForExit(0), std::nullopt);
    EXPECT_TRUE(child.running());
    ASSERT_TRUE(child.terminate());
    EXPECT_EQ(child.waitForExit(5000), 128 + SIGTERM);
    EXPECT_FALSE(child.running());
}

TEST(Process, ADetachedProgramIsReapedWhenItEnds) {
    pid_t pid = 0;
    ASSERT_EQ(qdx::startDetached(script("quick.sh", "exit 0"), {}, &pid), 0);
    ASSERT_GT(pid, 0);
    // Once reaped, the pid is no longer our child and no zombie stays behind.
    for (int i = 0; i < 500 && kill(pid, 0) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_NE(kill(pid, 0), 0);
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
}
