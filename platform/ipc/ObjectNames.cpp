/*
 * Builds object names from a per-user namespace, taken from QDX_NAMESPACE or else built from the
 * uid, and checks them against the length sem_open allows. It also finds the runtime folder for
 * lock files, creating and vetting a private fallback when XDG_RUNTIME_DIR is unset. runtimeFile
 * runs the name check first and the folder lookup second.
 */
#include "platform/ipc/ObjectNames.h"

#include "platform/ipc/WinError.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace qdx::ipc {

namespace {
// sem_open prefixes "sem." inside a NAME_MAX (255) file name.
constexpr std::size_t kLongestName = 251;

std::string envOr(const char* variable, const std::string& fallback) {
    const char* value = std::getenv(variable);
    // A variable that is set but empty counts as unset, so the fallback is used.
    return value && *value ? std::string(value) : fallback;
}
} // namespace

std::string objectNamespace() {
    return envOr("QDX_NAMESPACE", "qdx-" + std::to_string(getuid()));
}

std::int32_t checkObjectName(std::string_view name) {
    const std::string full = objectNamespace() + "." + std::string(name);
    // The slash test runs on the full name, so a namespace holding '/' is refused as well.
    if (name.empty() || full.find('/') != std::string::npos)
        return kErrorInvalidParameter;
    if (full.size() > kLongestName)
        return kErrorFilenameTooLong;
    return kErrorSuccess;
}

std::string posixName(std::string_view name) {
    return "/" + objectNamespace() + "." + std::string(name);
}

std::int32_t runtimeDir(std::filesystem::path& dir) {
    const std::string xdg = envOr("XDG_RUNTIME_DIR", "");
    if (!xdg.empty()) {
        dir = xdg;
        return kErrorSuccess;
    }
    const std::filesystem::path candidate =
        std::filesystem::path(envOr("TMPDIR", "/tmp")) / ("qdx-" + std::to_string(getuid()));
    // EEXIST is accepted because the checks below vet the folder whoever made it.
    if (mkdir(candidate.c_str(), 0700) != 0 && errno != EEXIST)
        return winErrorFromErrno(errno);
    // A folder that someone else made (or a link to one) could hand our locks to them.
    struct stat st {};
    // lstat does not follow links, so a link standing where the folder should be fails the S_ISDIR
    // test.
    if (lstat(candidate.c_str(), &st) != 0)
        return winErrorFromErrno(errno);
    // Any group or other permission bit refuses the folder: mode 0700 passes, 0750 does not.
    if (!S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0)
        return kErrorAccessDenied;
    dir = candidate;
    return kErrorSuccess;
}

std::int32_t runtimeFile(std::string_view name, std::filesystem::path& file) {
    if (const std::int32_t error = checkObjectName(name))
        return error;
    std::filesystem::path dir;
    if (const std::int32_t error = runtimeDir(dir))
        return error;
    file = dir / (objectNamespace() + "." + std::string(name));
    return kErrorSuccess;
}

} // namespace qdx::ipc
