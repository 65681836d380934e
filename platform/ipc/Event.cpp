/*
 * Backs an Event with a shared block holding one atomic word that starts at 0. set exchanges in 1
 * and wakes every futex sleeper, while wait exchanges in 0, so only the waiter that reads back 1
 * takes the set and the others sleep on the word again until their deadline.
 */
#include "platform/ipc/Event.h"

#include "platform/ipc/Deadline.h"
#include "platform/ipc/Futex.h"
#include "platform/ipc/WinError.h"

#include <atomic>
#include <new>

namespace qdx::ipc {

namespace {
using Flag = std::atomic<std::uint32_t>;

Flag& flagOf(const SharedBlock& block) {
    return *static_cast<Flag*>(block.payload());
}

void initialise(void* payload) {
    new (payload) Flag(0);
}
} // namespace

Event Event::create(const std::string& name) {
    return Event(SharedBlock::create(name, sizeof(Flag), initialise));
}

Event Event::open(const std::string& name) {
    return Event(SharedBlock::open(name, sizeof(Flag)));
}

std::int32_t Event::remove(const std::string& name) {
    return SharedMemory::remove(name);
}

std::uint32_t Event::wait(std::uint32_t timeout_ms) {
    if (!isOpen())
        return kWaitFailed;
    Flag& flag = flagOf(block_);
    const Deadline deadline(timeout_ms);
    for (;;) {
        // Exchanging instead of loading clears the flag in the same step, so two waiters can never
        // both take one set.
        if (flag.exchange(0, std::memory_order_acq_rel) == 1)
            return kWaitObject0;
        if (deadline.isImmediate() || deadline.hasPassed())
            return kWaitTimeout;
        // The kernel sleeps only while the word still holds 0, so a set landing between the
        // exchange and this call is not missed.
        futexWait(flag, 0, deadline.isInfinite() ? nullptr : &deadline.end());
    }
}

void Event::set() {
    if (!isOpen())
        return;
    Flag& flag = flagOf(block_);
    // Every sleeper wakes and races for the one set; the losers sleep again.
    if (flag.exchange(1, std::memory_order_acq_rel) == 0)
        futexWakeAll(flag);
}

} // namespace qdx::ipc
