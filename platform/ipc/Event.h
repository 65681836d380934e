#pragma once
// An auto-reset event shared between processes: a set lets exactly one wait through and
// clears itself; sets that no wait has taken yet coalesce into one, they never pile up.
// The event is one word, changed only by atomic exchange, so a process killed at any point
// leaves it whole.

#include "platform/ipc/SharedBlock.h"

#include <cstdint>
#include <string>
#include <utility>

namespace qdx::ipc {

class Event {
public:
    // Not set; a second creator gets 183. The creator removes the name when it ends.
    static Event create(const std::string& name);
    static Event open(const std::string& name);
    static std::int32_t remove(const std::string& name);

    Event() = default;

    bool isOpen() const { return block_.isOpen(); }
    std::int32_t error() const { return block_.error(); }

    // 0 when the event was set (it is clear again), 258 on time-out, kWaitFailed when closed.
    std::uint32_t wait(std::uint32_t timeout_ms);
    void set();

private:
    explicit Event(SharedBlock block) : block_(std::move(block)) {}

    SharedBlock block_;
};

} // namespace qdx::ipc
