#pragma once
// The single-writer/multi-reader guard of one shared memory B. On Windows it was three objects
// ("SWMRGMutexNoWriter" + B, "SWMRGEventNoReaders" + B, "SWMRGSemNumReaders" + B); here it is
// one shared block under the first of those names, holding the writer mutex and the readers
// inside. A guard whose last holder died holding it raises GuardAbandoned, which carries 0,
// and is usable again at once.

#include "platform/ipc/ReadWriteGuard.h"

#include <cstdint>
#include <exception>
#include <string>

namespace qdx::devlink {

class GuardAbandoned : public std::exception {
public:
    int value() const { return 0; }
    const char* what() const noexcept override { return "Abandoned guard mutex"; }
};

class SwMrGuard {
public:
    // Opens the guard of that base name, creating it when missing; null: an unnamed guard,
    // shared only with children forked after it.
    explicit SwMrGuard(const char* name);

    bool IsValid() const { return guard_.isValid(); }
    std::int32_t error() const { return guard_.error(); }

    // 0 (the calling thread writes alone until it calls DoneWriting) or 258.
    std::uint32_t WaitToWrite(std::uint32_t timeout_ms);
    void DoneWriting();
    // 0 (counted as a reader until DoneReading) or 258.
    std::uint32_t WaitToRead(std::uint32_t timeout_ms);
    void DoneReading();

    // The name of the guard's block for base name B.
    static std::string blockName(const std::string& base);
    static void removeStale(const std::string& base);

private:
    ipc::ReadWriteGuard guard_;
};

} // namespace qdx::devlink
