#pragma once
// Where named objects live: every POSIX name carries the namespace $QDX_NAMESPACE (default
// "qdx-<uid>"), so test runs and users never meet each other's objects; lock files live in
// the runtime folder ($XDG_RUNTIME_DIR, else a private 0700 folder under $TMPDIR or /tmp).

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace qdx::ipc {

std::string objectNamespace();

// 0, or why the object name cannot be used: 87 when empty or holding '/', 206 when the
// name with its namespace does not fit a POSIX name.
std::int32_t checkObjectName(std::string_view name);

// "/<namespace>.<name>", the name given to shm_open and sem_open.
std::string posixName(std::string_view name);

// 0 and the folder, or 5 when the fallback folder exists but is not ours alone, or the
// error of creating it.
std::int32_t runtimeDir(std::filesystem::path& dir);

// The file of a named lock: "<runtime folder>/<namespace>.<name>".
std::int32_t runtimeFile(std::string_view name, std::filesystem::path& file);

} // namespace qdx::ipc
