/*
 * Wraps a named POSIX semaphore. create and open check the name, then pass the sem_open result to
 * opened, which turns failure into an error object or records the name, handle, maximum and
 * whether this object created it. release closes the handle and, for the creator, unlinks the
 * name. The move operations hand both over, so the name is unlinked by one object only. wait picks
 * trywait, wait or clockwait from the deadline, and post compares the current count with the kept
 * maximum before posting.
 */
#include "platform/ipc/Semaphore.h"

#include "platform/ipc/Deadline.h"
#include "platform/ipc/ObjectNames.h"
#include "platform/ipc/WinError.h"

#include <cerrno>
#include <fcntl.h>
#include <utility>

namespace qdx::ipc {

Semaphore Semaphore::create(const std::string& name, unsigned initial, unsigned maximum) {
    if (const std::int32_t error = checkObjectName(name))
        return Semaphore(error);
    // Refuses a zero maximum, one above SEM_VALUE_MAX, or a start already past the maximum, such
    // as initial 2 with maximum 1.
    if (maximum == 0 || maximum > kNoMaximum || initial > maximum)
        return Semaphore(kErrorInvalidParameter);
    // sem_open opens its file close-on-exec and keeps no descriptor.
    return opened(name, sem_open(posixName(name).c_str(), O_CREAT | O_EXCL, 0600, initial), maximum,
                  true);
}

Semaphore Semaphore::open(const std::string& name, unsigned maximum) {
    if (const std::int32_t error = checkObjectName(name))
        return Semaphore(error);
    return opened(name, sem_open(posixName(name).c_str(), 0), maximum, false);
}

// Right after sem_open, while errno still tells why it failed.
Semaphore Semaphore::opened(const std::string& name, sem_t* sem, unsigned maximum, bool creator) {
    if (sem == SEM_FAILED)
        return Semaphore(winErrorFromErrno(errno));
    Semaphore semaphore;
    semaphore.name_ = name;
    semaphore.sem_ = sem;
    semaphore.maximum_ = maximum;
    semaphore.creator_ = creator;
    return semaphore;
}

std::int32_t Semaphore::remove(const std::string& name) {
    if (const std::int32_t error = checkObjectName(name))
        return error;
    return sem_unlink(posixName(name).c_str()) == 0 ? kErrorSuccess : winErrorFromErrno(errno);
}

Semaphore::Semaphore(Semaphore&& other) noexcept
    : name_(std::move(other.name_)), sem_(std::exchange(other.sem_, nullptr)),
      maximum_(other.maximum_), creator_(std::exchange(other.creator_, false)),
      error_(other.error_) {}

Semaphore& Semaphore::operator=(Semaphore&& other) noexcept {
    if (this != &other) {
        release();
        name_ = std::move(other.name_);
        sem_ = std::exchange(other.sem_, nullptr);
        maximum_ = other.maximum_;
        // Taking the creator flag away from the source keeps the moved-from object from unlinking
        // the name when it is destroyed.
        creator_ = std::exchange(other.creator_, false);
        error_ = other.error_;
    }
    return *this;
}

Semaphore::~Semaphore() {
    release();
}

void Semaphore::release() {
    if (sem_)
        sem_close(sem_);
    if (creator_)
        sem_unlink(posixName(name_).c_str());
    sem_ = nullptr;
    creator_ = false;
}

std::uint32_t Semaphore::wait(std::uint32_t timeout_ms) {
    if (!sem_)
        return kWaitFailed;
    const Deadline deadline(timeout_ms);
    for (;;) {
        int rc;
        if (deadline.isImmediate())
            rc = sem_trywait(sem_);
        else if (deadline.isInfinite())
            rc = sem_wait(sem_);
        else
            rc = sem_clockwait(sem_, CLOCK_MONOTONIC, &deadline.end());
        if (rc == 0)
            return kWaitObject0;
        // EAGAIN comes from sem_trywait at count zero and ETIMEDOUT from sem_clockwait at the end;
        // both are reported as a time-out.
        if (errno == EAGAIN || errno == ETIMEDOUT)
            return kWaitTimeout;
        // On EINTR the loop waits again on the same absolute end, so a signal never lengthens the
        // wait.
        if (errno != EINTR)
            return kWaitFailed;
    }
}

std::int32_t Semaphore::post() {
    if (!sem_)
        return kErrorInvalidParameter;
    int value = 0;
    if (sem_getvalue(sem_, &value) != 0)
        return winErrorFromErrno(errno);
    // POSIX allows a negative value to report waiters, and such a count is below any maximum, so
    // only a non-negative value is compared: with maximum 1, a count of 1 refuses the post.
    if (value >= 0 && static_cast<unsigned>(value) >= maximum_)
        return kErrorTooManyPosts;
    return sem_post(sem_) == 0 ? kErrorSuccess : winErrorFromErrno(errno);
}

} // namespace qdx::ipc
