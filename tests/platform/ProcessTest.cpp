#include "platform/process/Process.h"

#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fstream>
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
