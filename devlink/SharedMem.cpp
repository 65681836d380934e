#include "devlink/SharedMem.h"

#include "devlink/CharBuf.h"
#include "devlink/LinkError.h"
#include "platform/ipc/WinError.h"

#include <algorithm>
#include <cstring>

namespace qdx::devlink {

namespace {
constexpr std::int64_t kPage = 4096;
constexpr std::int64_t kLargestMapping = 0x7FFFF000;
} // namespace

SharedMem::SharedMem(const std::string& name, const char* mode) {
    Open(name, mode);
}

SharedMem::SharedMem(const std::string& name, std::int32_t size, std::int32_t openers) {
    if (size == 0)
        Open(name, nullptr);
    else
        Create(name, size, openers);
}

SharedMem::~SharedMem() {
    close();
}

std::int64_t SharedMem::mappingSize(std::int32_t requested) {
    return (static_cast<std::int64_t>(requested) + 8) / kPage * kPage + kPage;
}

void SharedMem::Open(const std::string& name, const char* mode) {
    const std::string slotName = CharBuf("%s.SNI", name).Get();
    readerSlot_ = ipc::Semaphore::open(slotName);
    if (!readerSlot_.isOpen()) {
        error_ = readerSlot_.error();
        return;
    }
    owners_ = SlotOwners::open(slotName, readerSlot_, nullptr);
    if (!owners_.isOpen()) {
        error_ = owners_.error();
        close();
        return;
    }
    // A slot of an opener that died is taken back here, when it is needed.
    if (const std::uint32_t taken = owners_.take(readerSlot_, 0)) {
        error_ = taken == SlotOwners::kClosed ? ipc::kErrorFileNotFound : leTooManyReaders;
        close();
        return;
    }
    holdsSlot_ = true;
    const bool write = mode && std::strcmp(mode, "w") == 0;
    mapping_ = ipc::SharedMemory::open(CharBuf("%s.SHM", name).Get(),
                                       write ? ipc::SharedMemory::Access::ReadWrite
                                             : ipc::SharedMemory::Access::ReadOnly);
    if (!mapping_.isOpen() || mapping_.size() < sizeof(SharedMemHeader)) {
        error_ = mapping_.isOpen() ? ipc::kErrorInvalidParameter : mapping_.error();
        close();
        return;
    }
    if (!attachGuard(name))
        return;
    SharedMemHeader header;
    std::memcpy(&header, mapping_.data(), sizeof header);
    // The header comes from another process: never let it claim more than is mapped.
    const auto mapped = static_cast<std::int64_t>(mapping_.size() - sizeof header);
    capacity_ = header.capacity < 0
                    ? 0
                    : static_cast<std::int32_t>(std::min<std::int64_t>(header.capacity, mapped));
    reserved_ = header.reserved;
    creator_ = false;
    error_ = 0;
}

void SharedMem::Create(const std::string& name, std::int32_t size, std::int32_t openers) {
    const std::int64_t bytes = mappingSize(size);
    if (size < 0 || openers < 1 || bytes > kLargestMapping) {
        error_ = ipc::kErrorInvalidParameter;
        return;
    }
    mapping_ =
        ipc::SharedMemory::create(CharBuf("%s.SHM", name).Get(), static_cast<std::size_t>(bytes));
    if (!mapping_.isOpen()) {
        error_ = mapping_.error();
        return;
    }
    if (!attachGuard(name))
        return;
    // The header is written before the reader slots exist, so no opener ever sees it empty.
    const SharedMemHeader header{static_cast<std::int32_t>(bytes - 8), 0};
    std::memcpy(mapping_.data(), &header, sizeof header);
    // The creator holds no slot, so openers - 1 is also the most there can ever be: a slot
    // given back for a client that had already given it back is refused.
    const auto slots = static_cast<unsigned>(openers - 1);
    const std::string slotName = CharBuf("%s.SNI", name).Get();
    readerSlot_ = ipc::Semaphore::create(slotName, slots, std::max(slots, 1u));
    if (!readerSlot_.isOpen()) {
        error_ = readerSlot_.error();
        close();
        return;
    }
    owners_ = SlotOwners::create(slotName, openers - 1, readerSlot_, nullptr);
    if (!owners_.isOpen()) {
        error_ = owners_.error();
        close();
        return;
    }
    capacity_ = header.capacity;
    reserved_ = header.reserved;
    creator_ = true;
    error_ = 0;
}

bool SharedMem::attachGuard(const std::string& name) {
    guard_ = std::make_unique<SwMrGuard>(name.c_str());
    if (guard_->IsValid())
        return true;
    error_ = guard_->error();
    close();
    return false;
}

void SharedMem::close() {
    mapping_ = ipc::SharedMemory();
    guard_.reset();
    // Only a slot this side took goes back; the creator never took one, and tells the openers
    // that it has gone.
    if (holdsSlot_)
        owners_.hand(readerSlot_);
    if (creator_)
        owners_.markClosed();
    holdsSlot_ = false;
    owners_ = SlotOwners();
    readerSlot_ = ipc::Semaphore();
    capacity_ = 0;
}

unsigned char* SharedMem::Data() const {
    return mapping_.isOpen() ? mapping_.data() + sizeof(SharedMemHeader) : nullptr;
}

void SharedMem::ReleaseReader() {
    owners_.reclaim();
}

std::uint32_t SharedMem::WaitToRead(std::uint32_t timeout_ms) {
    return guard_ ? guard_->WaitToRead(timeout_ms) : ipc::kWaitFailed;
}

void SharedMem::DoneReading() {
    if (guard_)
        guard_->DoneReading();
}

std::uint32_t SharedMem::WaitToWrite(std::uint32_t timeout_ms) {
    return guard_ ? guard_->WaitToWrite(timeout_ms) : ipc::kWaitFailed;
}

void SharedMem::DoneWriting() {
    if (guard_)
        guard_->DoneWriting();
}

void SharedMem::removeStale(const std::string& name) {
    ipc::SharedMemory::remove(CharBuf("%s.SHM", name).Get());
    ipc::Semaphore::remove(CharBuf("%s.SNI", name).Get());
    SlotOwners::removeStale(CharBuf("%s.SNI", name).Get());
    SwMrGuard::removeStale(name);
}

} // namespace qdx::devlink
