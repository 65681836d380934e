#include "platform/ipc/ReadWriteGuard.h"

#include "platform/ipc/Deadline.h"
#include "platform/ipc/Futex.h"
#include "platform/ipc/ProcessStamp.h"
#include "platform/ipc/WinError.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <new>
#include <pthread.h>

namespace qdx::ipc {

namespace {
// How often a waiting writer looks whether the readers it waits for are still alive: a killed
// reader never announces that it left.
constexpr std::uint32_t kReaderCheck_ms = 50;

struct ReaderSlot {
    std::atomic<std::int32_t> pid; // 0: free
    std::uint64_t startTicks;
};

struct GuardState {
    pthread_mutex_t mutex;
    // Bumped whenever a reader leaves; a writer sleeps on it.
    std::atomic<std::uint32_t> readerLeft;
    ReaderSlot readers[ReadWriteGuard::kReaderSlots];
};

// Shared by every program of the system: the layout is fixed, and the reader slots' atomics
// must work between processes, so they may not hide a lock.
static_assert(std::atomic<std::int32_t>::is_always_lock_free);
static_assert(sizeof(ReaderSlot) == 16);
static_assert(offsetof(ReaderSlot, pid) == 0);
static_assert(offsetof(ReaderSlot, startTicks) == 8);
static_assert(offsetof(GuardState, mutex) == 0);
static_assert(offsetof(GuardState, readerLeft) == sizeof(pthread_mutex_t));
static_assert(offsetof(GuardState, readers) % alignof(std::uint64_t) == 0);
static_assert(sizeof(GuardState) ==
              offsetof(GuardState, readers) + ReadWriteGuard::kReaderSlots * sizeof(ReaderSlot));

GuardState& stateOf(const SharedBlock& block) {
    return *static_cast<GuardState*>(block.payload());
}

void initialise(void* payload) {
    auto* state = new (payload) GuardState{};
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    // A writer may take the guard again inside its own write, as it could on Windows.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&state->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

// True when a living reader is inside; slots of dead readers are freed on the way.
bool readersInside(GuardState& state) {
    bool inside = false;
    for (ReaderSlot& slot : state.readers) {
        std::int32_t pid = slot.pid.load(std::memory_order_acquire);
        if (pid == 0)
            continue;
        if (isRunning(ProcessStamp{pid, slot.startTicks}))
            inside = true;
        else
            slot.pid.compare_exchange_strong(pid, 0);
    }
    return inside;
}

ReaderSlot* freeSlot(GuardState& state) {
    for (ReaderSlot& slot : state.readers)
        if (slot.pid.load(std::memory_order_acquire) == 0)
            return &slot;
    return nullptr;
}
} // namespace

ReadWriteGuard ReadWriteGuard::openOrCreate(const std::string& name) {
    return ReadWriteGuard(SharedBlock::openOrCreate(name, sizeof(GuardState), initialise));
}

ReadWriteGuard ReadWriteGuard::unnamed() {
    return ReadWriteGuard(SharedBlock::anonymous(sizeof(GuardState), initialise));
}

std::int32_t ReadWriteGuard::remove(const std::string& name) {
    return SharedMemory::remove(name);
}

std::uint32_t ReadWriteGuard::lock(const Deadline& deadline) {
    if (!isValid())
        return kWaitFailed;
    pthread_mutex_t* mutex = &stateOf(block_).mutex;
    int rc;
    if (deadline.isImmediate())
        rc = pthread_mutex_trylock(mutex);
    else if (deadline.isInfinite())
        rc = pthread_mutex_lock(mutex);
    else
        rc = pthread_mutex_clocklock(mutex, CLOCK_MONOTONIC, &deadline.end());
    switch (rc) {
    case 0:
        return kWaitObject0;
    case EBUSY:
    case ETIMEDOUT:
        return kWaitTimeout;
    case EOWNERDEAD:
        // Its holder died inside. Make it usable before telling anyone, so that one dead
        // process does not wedge every other.
        pthread_mutex_consistent(mutex);
        pthread_mutex_unlock(mutex);
        return kWaitAbandoned;
    default:
        return kWaitFailed;
    }
}

std::uint32_t ReadWriteGuard::waitToWrite(std::uint32_t timeout_ms) {
    const Deadline deadline(timeout_ms);
    if (const std::uint32_t result = lock(deadline))
        return result;
    // Holding the mutex keeps new readers out while the ones inside finish.
    GuardState& s = stateOf(block_);
    for (;;) {
        const std::uint32_t seen = s.readerLeft.load(std::memory_order_acquire);
        if (!readersInside(s))
            return kWaitObject0;
        if (deadline.isImmediate() || deadline.hasPassed()) {
            pthread_mutex_unlock(&s.mutex);
            return kWaitTimeout;
        }
        const timespec end = deadline.endOrWithin(kReaderCheck_ms);
        futexWait(s.readerLeft, seen, &end);
    }
}

void ReadWriteGuard::doneWriting() {
    if (isValid())
        pthread_mutex_unlock(&stateOf(block_).mutex);
}

std::uint32_t ReadWriteGuard::waitToRead(std::uint32_t timeout_ms) {
    const Deadline deadline(timeout_ms);
    if (const std::uint32_t result = lock(deadline))
        return result;
    GuardState& s = stateOf(block_);
    ReaderSlot* slot = freeSlot(s);
    if (!slot) {
        readersInside(s);
        slot = freeSlot(s);
    }
    if (slot) {
        const ProcessStamp self = currentProcess();
        slot->startTicks = self.startTicks;
        slot->pid.store(self.pid, std::memory_order_release);
    }
    pthread_mutex_unlock(&s.mutex);
    return slot ? kWaitObject0 : kWaitFailed;
}

void ReadWriteGuard::doneReading() {
    if (!isValid())
        return;
    // No mutex here: a writer holds it while it waits for exactly this.
    GuardState& s = stateOf(block_);
    const std::int32_t self = currentProcess().pid;
    for (ReaderSlot& slot : s.readers) {
        std::int32_t pid = self;
        if (slot.pid.compare_exchange_strong(pid, 0, std::memory_order_acq_rel)) {
            s.readerLeft.fetch_add(1, std::memory_order_release);
            futexWakeAll(s.readerLeft);
            return;
        }
    }
}

} // namespace qdx::ipc
