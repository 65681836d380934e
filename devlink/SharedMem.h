#pragma once
// A named shared memory of the device link with its single-writer/multi-reader guard and its
// reader slots. The server creates it (creating constructor), the clients open it (opening
// constructor). Objects for base name B: the mapping B + ".SHM", the reader-slot semaphore
// B + ".SNI" (openers - 1 slots; the creator holds none) with its SlotOwners, and the guard
// (SwMrGuard).
// Every mapping starts with a SharedMemHeader; its data area follows at offset 8.

#include "devlink/SlotOwners.h"
#include "devlink/SwMrGuard.h"
#include "platform/ipc/Semaphore.h"
#include "platform/ipc/SharedMemory.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qdx::devlink {

struct SharedMemHeader {
    std::int32_t capacity; // bytes of the data area: mapping size - 8
    std::int32_t reserved; // 0
};

static_assert(sizeof(SharedMemHeader) == 8);
static_assert(offsetof(SharedMemHeader, capacity) == 0);
static_assert(offsetof(SharedMemHeader, reserved) == 4);

class SharedMem {
public:
    // Mode "w" maps for writing, anything else (or none) for reading only.
    SharedMem(const std::string& name, const char* mode = nullptr);
    // A size of 0 opens read-only instead. A second creator gets error 183.
    SharedMem(const std::string& name, std::int32_t size, std::int32_t openers);
    virtual ~SharedMem();
    SharedMem(const SharedMem&) = delete;
    SharedMem& operator=(const SharedMem&) = delete;

    bool IsOk() const { return error_ == 0; }
    // 0, a Windows error code, or 0x20000020 when every reader slot was taken.
    std::int32_t Error() const { return error_; }
    bool IsCreator() const { return creator_; }
    // The data area (mapping + 8); null when unmapped.
    unsigned char* Data() const;
    std::int32_t capacity() const { return capacity_; }

    // Gives back the reader slots of openers that died; the server does it when a client died.
    void ReleaseReader();
    // The creating side has closed the memory (opening side; it stays mapped here).
    bool closedByCreator() const { return owners_.closed(); }
    std::uint32_t WaitToRead(std::uint32_t timeout_ms);
    void DoneReading();
    std::uint32_t WaitToWrite(std::uint32_t timeout_ms);
    void DoneWriting();

    // ((size + 8) / 4096 + 1) x 4096: always more than size + 8.
    static std::int64_t mappingSize(std::int32_t requested);
    // Removes the objects of base name B that a creator which died left behind.
    static void removeStale(const std::string& name);

private:
    void Open(const std::string& name, const char* mode);
    void Create(const std::string& name, std::int32_t size, std::int32_t openers);
    // The guard of base name B; false with the error kept and everything closed when it fails.
    bool attachGuard(const std::string& name);
    void close();

    ipc::SharedMemory mapping_;
    std::unique_ptr<SwMrGuard> guard_;
    ipc::Semaphore readerSlot_;
    SlotOwners owners_;
    bool holdsSlot_ = false;
    bool creator_ = false;
    std::int32_t capacity_ = 0;
    std::int32_t reserved_ = 0;
    std::int32_t error_ = 0;
};

} // namespace qdx::devlink
