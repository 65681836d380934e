/*
 * Tests how IPC object names and the runtime folder come from the environment. The namespace is
 * the test environment's, or qdx-<uid> without QDX_NAMESPACE. Names are checked before any object
 * is made, errno values map to Windows-style codes, and without XDG_RUNTIME_DIR a folder for the
 * user under TMPDIR is made with mode 0700, or refused when it already exists open to others.
 * ScopedVariable lets a test change a variable and puts the old value back when the test ends.
 */
#include "platform/ipc/ObjectNames.h"
#include "platform/ipc/SharedMemory.h"
#include "platform/ipc/WinError.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace qdx::ipc;

namespace {
// Sets or clears a variable for one test and puts the old value back.
class ScopedVariable {
public:
    // The old value is copied into old_ before setenv or unsetenv runs, because the pointer getenv
    // returned may not stay valid after the environment changes.
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};
} // namespace

TEST(ObjectNames, CarryTheNamespaceOfTheEnvironment) {
    const std::string ns = qdx::test::TestEnvironment::instance().objectNamespace();
    EXPECT_EQ(objectNamespace(), ns);
    // posixName puts a slash and the namespace with a dot in front: namespace ns gives
    // "/ns.QdxSystemI.SHM.SHM".
    EXPECT_EQ(posixName("QdxSystemI.SHM.SHM"), "/" + ns + ".QdxSystemI.SHM.SHM");
}

TEST(ObjectNames, WithoutANamespaceTheUserIdIsTheNamespace) {
    ScopedVariable unset("QDX_NAMESPACE", nullptr);
    EXPECT_EQ(objectNamespace(), "qdx-" + std::to_string(getuid()));
}

TEST(ObjectNames, EmptyNamesNamesWithASlashAndOverlongNamesAreRefused) {
    const struct {
        std::string name;
        std::int32_t error;
    } cases[] = {
        {"QDXSGRD1.SHM", kErrorSuccess},
        {"", kErrorInvalidParameter},
        {"../QDXSGRD1.SHM", kErrorInvalidParameter},
        {std::string(300, 'x'), kErrorFilenameTooLong},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(checkObjectName(c.name), c.error) << c.name;
        // For every refused name, SharedMemory::create must fail with the same code
        // checkObjectName gives.
        if (c.error) {
            EXPECT_EQ(SharedMemory::create(c.name, 16).error(), c.error) << c.name;
        }
    }
}

TEST(WinError, ErrnoValuesBecomeTheWindowsCodesTheLinkReports) {
    const struct {
        int err;
        std::int32_t code;
    } cases[] = {{0, 0},        {ENOENT, 2},      {EACCES, 5}, {EINVAL, 87},
                 {EEXIST, 183}, {ETIMEDOUT, 258}, {ENOMEM, 8}, {EXDEV, kErrorGenFailure}};
    // EXDEV has no code of its own in the mapping and falls back to kErrorGenFailure.
    for (const auto& c : cases)
        EXPECT_EQ(winErrorFromErrno(c.err), c.code) << c.err;
}

TEST(WinError, APortHeldElsewhereIsDeniedAndAPortWithoutDeviceIsNotFound) {
    const struct {
        int err;
        std::int32_t code;
    } cases[] = {{0, 0},      {EBUSY, 5},   {EWOULDBLOCK, 5},
                 {ENXIO, 2},  {ENODEV, 2},  {EBADF, 6},
                 {ENOENT, 2}, {EINVAL, 87}, {ENOTTY, kErrorGenFailure}};
    for (const auto& c : cases)
        EXPECT_EQ(winErrorFromPortErrno(c.err), c.code) << c.err;
    // The port mapping turns EBUSY into access denied (5), while the general mapping keeps it as
    // kErrorBusy.
    EXPECT_EQ(winErrorFromErrno(EBUSY), kErrorBusy) << "elsewhere a busy object stays busy";
}

TEST(RuntimeDir, IsXdgRuntimeDirWhenItIsSet) {
    fs::path dir;
    ASSERT_EQ(runtimeDir(dir), 0);
    EXPECT_EQ(dir, fs::path(std::getenv("XDG_RUNTIME_DIR")));
}

TEST(RuntimeDir, OtherwiseIsAFolderOnlyTheUserCanEnter) {
    const fs::path tmp = qdx::test::scratchDir();
    ScopedVariable noXdg("XDG_RUNTIME_DIR", nullptr);
    ScopedVariable tmpdir("TMPDIR", tmp.c_str());
    fs::path dir;
    ASSERT_EQ(runtimeDir(dir), 0);
    EXPECT_EQ(dir, tmp / ("qdx-" + std::to_string(getuid())));
    struct stat st {};
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A second call finds the folder it made.
    EXPECT_EQ(runtimeDir(dir), 0);
}

TEST(RuntimeDir, AFallbackFolderThatOthersCanEnterIsRefused) {
    const fs::path tmp = qdx::test::scratchDir();
    ScopedVariable noXdg("XDG_RUNTIME_DIR", nullptr);
    ScopedVariable tmpdir("TMPDIR", tmp.c_str());
    const fs::path squatted = tmp / ("qdx-" + std::to_string(getuid()));
    ASSERT_EQ(mkdir(squatted.c_str(), 0755), 0);
    // mkdir's mode passes through the umask, so chmod sets 0755 for certain before the call is
    // expected to refuse the folder.
    chmod(squatted.c_str(), 0755);
    fs::path dir;
    EXPECT_EQ(runtimeDir(dir), kErrorAccessDenied);
}
