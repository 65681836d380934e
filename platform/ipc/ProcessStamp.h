#pragma once
// Who a process is: its pid and its start time. A pid alone can be reused by a later process;
// the pair cannot, so a slot recorded by a process that was killed is recognised as dead.

#include <cstdint>

namespace qdx::ipc {

struct ProcessStamp {
    std::int32_t pid = 0;
    std::uint64_t startTicks = 0;
};

ProcessStamp currentProcess();

// False when the process has ended, is a zombie, or its pid now belongs to another process.
bool isRunning(const ProcessStamp& stamp);

} // namespace qdx::ipc
