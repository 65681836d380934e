/*
 * Checks how the folder helpers pick locations from environment variables, falling back from one
 * variable to the next, and how they turn backslash sub-paths into slash paths below a root
 * folder.
 */
#include "platform/paths/Paths.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(Paths, CommonDataFolderFollowsItsVariableThenTheUserDataFolder) {
    // Both values are kept so that the variables can be put back at the end, leaving the same
    // environment for later tests.
    const std::string common = getenv("QDX_COMMON_APPDATA");
    const std::string data = getenv("XDG_DATA_HOME");
    EXPECT_EQ(qdx::paths::commonAppDataDir().toStdString(), common);
    // An empty QDX_COMMON_APPDATA counts as not set, so the lookup falls through to XDG_DATA_HOME.
    setenv("QDX_COMMON_APPDATA", "", 1);
    EXPECT_EQ(qdx::paths::commonAppDataDir().toStdString(), data);
    unsetenv("XDG_DATA_HOME");
    // With XDG_DATA_HOME gone as well, only the /.local/share ending is checked, since what comes
    // before it differs from machine to machine.
    EXPECT_TRUE(qdx::paths::commonAppDataDir().endsWith("/.local/share"));
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("QDX_COMMON_APPDATA", common.c_str(), 1);
}

TEST(Paths, WindowsStyleSubPathsBecomeSlashPathsBelowTheRoot) {
    // Backslashes become slashes, and exactly one slash joins root and sub-path: "/data" and
    // "\QDX\Quorlan\" give "/data/QDX/Quorlan/", and a trailing separator is kept.
    EXPECT_EQ(qdx::paths::below("/data", "\\QDX\\Quorlan\\"), "/data/QDX/Quorlan/");
    EXPECT_EQ(qdx::paths::below("/data/", "CommonData\\"), "/data/CommonData/");
    EXPECT_EQ(qdx::paths::below("/", "\\x"), "/x");
    EXPECT_EQ(qdx::paths::nativeSeparators("a\\b\\c.abs"), "a/b/c.abs");
}

TEST(Paths, UserConfigFolderIsBelowTheXdgConfigFolder) {
    EXPECT_EQ(qdx::paths::userConfigDir(), qEnvironmentVariable("XDG_CONFIG_HOME") + "/qdx");
}
