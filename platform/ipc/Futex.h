#pragma once
// Sleeping on a 32-bit word in memory shared between processes. The kernel keeps the queue
// of sleepers, not the word, so a process killed while it sleeps leaves nothing behind that
// could stop the others.

#include <atomic>
#include <cstdint>
#include <ctime>

namespace qdx::ipc {

static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));

// Sleeps while the word holds expected, until woken or until the CLOCK_MONOTONIC end
// (nullptr: no end). May return early; callers look at the word again.
void futexWait(std::atomic<std::uint32_t>& word, std::uint32_t expected, const timespec* end);
void futexWakeAll(std::atomic<std::uint32_t>& word);

} // namespace qdx::ipc
