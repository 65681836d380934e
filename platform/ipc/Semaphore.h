#pragma once
// A named counting semaphore with the meaning the link gives it: a wait takes one count
// (0, or 258 on time-out), a post gives one back. POSIX semaphores have no maximum, so the
// object keeps the one it was given and refuses a post that would pass it: a one-slot
// semaphore posted twice would let two messages into one slot.

#include <climits>
#include <cstdint>
#include <semaphore.h>
#include <string>

namespace qdx::ipc {

class Semaphore {
public:
    static constexpr unsigned kNoMaximum = SEM_VALUE_MAX;

    // Mode 0600; a second creator gets 183. The creator removes the name when it ends.
    static Semaphore create(const std::string& name, unsigned initial, unsigned maximum);
    // An opener that knows the maximum of the protocol passes it, to be refused the same way.
    static Semaphore open(const std::string& name, unsigned maximum = kNoMaximum);
    static std::int32_t remove(const std::string& name);

    Semaphore() = default;
    Semaphore(Semaphore&& other) noexcept;
    Semaphore& operator=(Semaphore&& other) noexcept;
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;
    ~Semaphore();

    bool isOpen() const { return sem_ != nullptr; }
    std::int32_t error() const { return error_; }

    // Time-out in ms (kInfinite never ends, 0 only tries): 0, 258, or kWaitFailed.
    std::uint32_t wait(std::uint32_t timeout_ms);
    // 0, 298 when the count is at the maximum already, or the error. Two posts racing at
    // the maximum can both pass the check: the protocol's counts keep that from happening,
    // the check catches a post that has no count to give back.
    std::int32_t post();

private:
    explicit Semaphore(std::int32_t error) : error_(error) {}
    static Semaphore opened(const std::string& name, sem_t* sem, unsigned maximum, bool creator);
    void release();

    std::string name_;
    sem_t* sem_ = nullptr;
    unsigned maximum_ = kNoMaximum;
    bool creator_ = false;
    std::int32_t error_ = 0;
};

} // namespace qdx::ipc
