/*
 * Wraps a named POSIX shared memory object, always mapped whole and read or written through one
 * view. create() makes the name exclusively, sets its mode and size, maps it, and removes it again
 * if any step fails. open() maps the object at whatever size it has right now. Every errno is
 * turned into a Windows code through winErrorFromErrno. The descriptor is closed as soon as the
 * mapping exists. release() unmaps the view and removes the name only for the creator, so the name
 * lasts as long as the object that created it.
 */
#include "platform/ipc/SharedMemory.h"

#include "platform/ipc/ObjectNames.h"
#include "platform/ipc/WinError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace qdx::ipc {

namespace {
// Reads errno, so it must run before any other call that might overwrite it.
std::int32_t lastError() {
    return winErrorFromErrno(errno);
}
} // namespace

SharedMemory SharedMemory::create(const std::string& name, std::size_t size) {
    // A name that checkObjectName rejects returns its nonzero code before anything is opened.
    if (const std::int32_t error = checkObjectName(name))
        return SharedMemory(error);
    // A size of 0 is refused as 87 before a name is made.
    if (size == 0)
        return SharedMemory(kErrorInvalidParameter);
    const std::string posix = posixName(name);
    // O_EXCL makes a second creator fail with EEXIST, which becomes 183.
    const int fd = shm_open(posix.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        return SharedMemory(lastError());
    // The umask must not widen or narrow what the link's peers rely on.
    void* view = MAP_FAILED;
    // ftruncate gives the new object its size, filled with zeros.
    if (fchmod(fd, 0600) == 0 && ftruncate(fd, static_cast<off_t>(size)) == 0)
        view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // The error is taken before close(), which may change errno.
    const std::int32_t error = view == MAP_FAILED ? lastError() : kErrorSuccess;
    close(fd);
    if (view == MAP_FAILED) {
        // A half-made object is removed, so it cannot block the next create() with 183 or be
        // opened at the wrong size.
        shm_unlink(posix.c_str());
        return SharedMemory(error);
    }
    SharedMemory memory;
    memory.name_ = name;
    memory.view_ = view;
    memory.size_ = size;
    memory.creator_ = true;
    return memory;
}

SharedMemory SharedMemory::open(const std::string& name, Access access) {
    if (const std::int32_t error = checkObjectName(name))
        return SharedMemory(error);
    const bool write = access == Access::ReadWrite;
    // Without O_CREAT the mode argument is ignored.
    const int fd = shm_open(posixName(name).c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC, 0);
    if (fd < 0)
        return SharedMemory(lastError());
    struct stat st {};
    void* view = MAP_FAILED;
    // The size comes from the object itself. An object not yet sized by its creator has size 0,
    // mmap then fails with EINVAL, and the result is 87, which SharedBlock::open waits through.
    if (fstat(fd, &st) == 0)
        view = mmap(nullptr, static_cast<std::size_t>(st.st_size),
                    write ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
    const std::int32_t error = view == MAP_FAILED ? lastError() : kErrorSuccess;
    close(fd);
    if (view == MAP_FAILED)
        return SharedMemory(error);
    SharedMemory memory;
    memory.name_ = name;
    memory.view_ = view;
    memory.size_ = static_cast<std::size_t>(st.st_size);
    return memory;
}

std::int32_t SharedMemory::remove(const std::string& name) {
    if (const std::int32_t error = checkObjectName(name))
        return error;
    // A missing name gives ENOENT, which becomes 2.
    return shm_unlink(posixName(name).c_str()) == 0 ? kErrorSuccess : lastError();
}

SharedMemory::SharedMemory(SharedMemory&& other) noexcept
    : name_(std::move(other.name_)), view_(std::exchange(other.view_, nullptr)),
      size_(std::exchange(other.size_, 0)), creator_(std::exchange(other.creator_, false)),
      error_(other.error_) {}

SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept {
    if (this != &other) {
        release();
        name_ = std::move(other.name_);
        view_ = std::exchange(other.view_, nullptr);
        size_ = std::exchange(other.size_, 0);
        creator_ = std::exchange(other.creator_, false);
        error_ = other.error_;
    }
    return *this;
}

SharedMemory::~SharedMemory() {
    release();
}

// An opener's mapping stays usable after the creator removes the name; removal only stops new
// opens.
void SharedMemory::release() {
    if (view_)
        munmap(view_, size_);
    if (creator_)
        shm_unlink(posixName(name_).c_str());
    view_ = nullptr;
    creator_ = false;
}

} // namespace qdx::ipc
