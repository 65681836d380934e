#pragma once
// The single-writer/multi-reader guard of a shared memory, as one shared block: a robust
// process-shared mutex that a writer holds for its whole write, and a table of the readers
// inside. A reader holds a slot, not the mutex; the slot records who took it, so a reader
// killed inside is found dead and its slot reclaimed by the next writer, which therefore
// never waits for it for ever. A writer killed while holding the mutex makes the next wait
// report kWaitAbandoned once, with the mutex already made consistent and released.

#include "platform/ipc/SharedBlock.h"

#include <cstdint>
#include <string>
#include <utility>

namespace qdx::ipc {

class Deadline;

class ReadWriteGuard {
public:
    static constexpr int kReaderSlots = 128;

    // Opens the block of that name, or creates it when it is missing; the process that
    // created it removes the name when its guard ends.
    static ReadWriteGuard openOrCreate(const std::string& name);
    // Without a name: shared with the children forked after it.
    static ReadWriteGuard unnamed();
    static std::int32_t remove(const std::string& name);

    ReadWriteGuard() = default;

    bool isValid() const { return block_.isOpen(); }
    std::int32_t error() const { return block_.error(); }

    // 0: the calling thread holds the guard alone until doneWriting (which that same thread
    // calls); 258 on time-out; kWaitAbandoned when the last holder died holding it (the guard
    // is usable again at once); kWaitFailed when it cannot be used.
    std::uint32_t waitToWrite(std::uint32_t timeout_ms);
    void doneWriting();
    // 0 when the caller is counted as a reader until doneReading; otherwise as waitToWrite
    // (kWaitFailed also when kReaderSlots living readers are inside already).
    std::uint32_t waitToRead(std::uint32_t timeout_ms);
    void doneReading();

private:
    explicit ReadWriteGuard(SharedBlock block) : block_(std::move(block)) {}
    std::uint32_t lock(const Deadline& deadline);

    SharedBlock block_;
};

} // namespace qdx::ipc
