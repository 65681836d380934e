#include "platform/ipc/Futex.h"

#include <climits>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qdx::ipc {

namespace {
std::uint32_t* address(std::atomic<std::uint32_t>& word) {
    return reinterpret_cast<std::uint32_t*>(&word);
}
} // namespace

void futexWait(std::atomic<std::uint32_t>& word, std::uint32_t expected, const timespec* end) {
    // The bitset form takes an absolute end on CLOCK_MONOTONIC; no PRIVATE flag, since the
    // sleepers are in other processes.
    syscall(SYS_futex, address(word), FUTEX_WAIT_BITSET, expected, end, nullptr,
            FUTEX_BITSET_MATCH_ANY);
}

void futexWakeAll(std::atomic<std::uint32_t>& word) {
    syscall(SYS_futex, address(word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

} // namespace qdx::ipc
