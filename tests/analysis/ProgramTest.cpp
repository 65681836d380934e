// The quorlanbrowse program as the operator starts it: one copy per program file, a killed
// copy never blocks the next, and the device server's launcher can list it.

#include "analysis/common/TOnlyOne.h"
#include "platform/ipc/FileLock.h"
#include "platform/process/Process.h"
#include "platform/progstring/ProgramStringReader.h"
#include "tests/lbdata/LBTestSupport.h"
#include "tests/support/Eventually.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>

using namespace qdx;

namespace {

// Bound on waiting for a copy's lock to appear; the same 60 seconds, in milliseconds, bounds each
// wait for exit.
constexpr auto kBound = std::chrono::seconds(60);
constexpr int kExitBound_ms = 60000;

class QuorlanBrowseProgram : public ::testing::Test {
protected:
    void SetUp() override {
        lbdata::testing::installCommonData();
        // Set before any copy starts, so each child inherits it and opens its window without a
        // display.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }

    static QString program() {
        return QString::fromStdString((test::programDir() / "quorlanbrowse").string());
    }

    static bool running(const QString& programFileName) {
        // A copy counts as running while the single-instance lock named after its program file
        // name is held.
        return ipc::FileLock::isHeld(
            analysiscommon::TOnlyOne::lockName(programFileName).toStdString());
    }

    // Started and holding its single-instance lock.
    static void expectRunning(ChildProcess& child, const QString& programFileName) {
        ASSERT_EQ(child.error(), 0);
        // Polled up to the bound, since the copy takes its lock some time after its process
        // starts.
        ASSERT_TRUE(test::eventually([&] { return running(programFileName); }, kBound));
        EXPECT_TRUE(child.running());
    }

    // Asked to stop as the start script does: a copy still starting may end by the signal.
    static void close(ChildProcess& child) {
        ASSERT_TRUE(child.terminate());
        const std::optional<int> status = child.waitForExit(kExitBound_ms);
        ASSERT_TRUE(status);
        // 128 + SIGTERM is the status reported for a copy ended by the signal itself.
        EXPECT_TRUE(*status == 0 || *status == 128 + SIGTERM) << *status;
    }
};

} // namespace

TEST_F(QuorlanBrowseProgram, ASecondCopyEndsAtOnceAndTheFirstRunsOn) {
    ChildProcess first(program(), {});
    expectRunning(first, "quorlanbrowse");
    ChildProcess second(program(), {});
    ASSERT_EQ(second.error(), 0);
    // The second copy finds the lock held and ends by itself with status 0; no signal is sent to
    // it.
    EXPECT_EQ(second.waitForExit(kExitBound_ms), 0);
    EXPECT_TRUE(first.running());
    EXPECT_TRUE(running("quorlanbrowse"));
    close(first);
    EXPECT_FALSE(running("quorlanbrowse"));
}

TEST_F(QuorlanBrowseProgram, AKilledCopyDoesNotBlockTheNextStart) {
    ChildProcess first(program(), {});
    expectRunning(first, "quorlanbrowse");
    // A kill leaves the copy no chance to release its lock, yet the next start must still find it
    // free.
    ASSERT_TRUE(first.kill());
    ASSERT_TRUE(first.waitForExit(kExitBound_ms));
    ChildProcess next(program(), {});
    expectRunning(next, "quorlanbrowse");
    close(next);
}

TEST_F(QuorlanBrowseProgram, ARenamedCopyRunsBesideTheFirst) {
    // A copy of the same binary under another file name takes a lock named after that name, so the
    // two do not exclude each other.
    const QString renamed =
        QString::fromStdString((test::scratchDir("renamed") / "lbbrowse").string());
    ASSERT_TRUE(QFile::copy(program(), renamed));
    ChildProcess first(program(), {});
    expectRunning(first, "quorlanbrowse");
    ChildProcess other(renamed, {});
    expectRunning(other, "lbbrowse");
    EXPECT_TRUE(first.running());
    close(other);
    close(first);
}

TEST_F(QuorlanBrowseProgram, TheLauncherReadsItsTitleAsAnExtraProgram) {
    // The launcher reads the title from the program file by its number; the number before it holds
    // nothing.
    EXPECT_EQ(progstring::readProgramString(program().toStdString(), 1095),
              "QdxOrvelApp:LB Analysis Software");
    EXPECT_FALSE(progstring::readProgramString(program().toStdString(), 1094));
}
