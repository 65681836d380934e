/*
 * Lays a shared region out as a fixed 64-byte header followed by the caller's payload, so that a
 * second process never uses a payload that is still being built. create() and anonymous() place
 * the header, run the caller's init on the payload and only then publish a ready mark with a
 * release store. open() keeps remapping the name, checks the sizes, and waits with acquire loads
 * until that mark appears. openOrCreate() switches between the two to get through the races
 * between processes. A block owns either a named SharedMemory or an anonymous mapping, and a
 * non-null payload_ is what marks it open.
 */
#include "platform/ipc/SharedBlock.h"

#include "platform/ipc/WinError.h"

#include <atomic>
#include <cstddef>
#include <ctime>
#include <new>
#include <sys/mman.h>
#include <utility>

namespace qdx::ipc {

namespace {
// The state value that says init has finished; a new mapping starts zero-filled, and initialise()
// also value-initialises the header, so the state reads 0 until then.
constexpr std::uint32_t kReady = 0x42584451; // "QDXB"
// The payload offset is fixed at 64 bytes rather than sizeof(BlockHeader), so every process finds
// the payload at the same place.
constexpr std::size_t kHeaderSize = 64;
// A creator initialises in microseconds; an opener gives it this long.
constexpr int kReadyPolls = 1000;

struct BlockHeader {
    std::atomic<std::uint32_t> state;
    std::uint32_t payloadSize;
};
// Separate processes read these same bytes, so the layout is pinned: state at offset 0,
// payloadSize at 4, both inside the 64 header bytes.
static_assert(sizeof(BlockHeader) <= kHeaderSize);
static_assert(offsetof(BlockHeader, state) == 0);
static_assert(offsetof(BlockHeader, payloadSize) == 4);

BlockHeader* headerOf(void* base) {
    return static_cast<BlockHeader*>(base);
}
// For example, a mapping at base 0x1000 has its payload at 0x1040.
void* payloadOf(void* base) {
    return static_cast<unsigned char*>(base) + kHeaderSize;
}

// One poll step of open(): kReadyPolls steps of at least 1 ms each give the creator about a second
// before open() gives up.
void pause1ms() {
    const timespec ms{0, 1000000L};
    nanosleep(&ms, nullptr);
}

// The order matters: the header is built, then the payload, and the release store of kReady comes
// last, so an opener whose acquire load sees kReady also sees everything init wrote.
void initialise(void* base, std::size_t size, const SharedBlock::Init& init) {
    BlockHeader* header = new (base) BlockHeader{};
    header->payloadSize = static_cast<std::uint32_t>(size);
    init(payloadOf(base));
    header->state.store(kReady, std::memory_order_release);
}
} // namespace

SharedBlock SharedBlock::create(const std::string& name, std::size_t size, const Init& init) {
    // The mapping holds the header plus the payload; a name that already exists fails here with
    // 183.
    SharedMemory memory = SharedMemory::create(name, kHeaderSize + size);
    if (!memory.isOpen())
        return SharedBlock(memory.error());
    initialise(memory.data(), size, init);
    SharedBlock block;
    // The mapping's address does not change when memory is moved into the block, so the payload
    // pointer taken first stays valid.
    block.payload_ = payloadOf(memory.data());
    block.memory_ = std::move(memory);
    return block;
}

// Each poll maps the name again, so a mapping caught before the creator sized it is dropped and
// looked at afresh.
SharedBlock SharedBlock::open(const std::string& name, std::size_t size) {
    const std::size_t total = kHeaderSize + size;
    for (int poll = 0; poll < kReadyPolls; ++poll) {
        SharedMemory memory = SharedMemory::open(name, SharedMemory::Access::ReadWrite);
        // The creator sizes the name right after making it: an empty mapping is one caught
        // in between.
        if (!memory.isOpen() && memory.error() != kErrorInvalidParameter)
            return SharedBlock(memory.error());
        if (memory.isOpen()) {
            // Both sides must agree on the size: an opener asking for 100 expects 164 bytes, and a
            // creator that asked for 200 made 264, so the result is 87.
            if (memory.size() != total)
                return SharedBlock(kErrorInvalidParameter);
            BlockHeader* header = headerOf(memory.data());
            if (header->state.load(std::memory_order_acquire) == kReady) {
                // Read only after the ready mark, because the creator writes this field before its
                // release store.
                if (header->payloadSize != size)
                    return SharedBlock(kErrorInvalidParameter);
                SharedBlock block;
                block.payload_ = payloadOf(memory.data());
                block.memory_ = std::move(memory);
                return block;
            }
        }
        // A mapping that is not ready yet is unmapped when memory leaves scope at the end of this
        // pass; an opener never removes the name.
        pause1ms();
    }
    // After kReadyPolls passes with no ready mark the result is 1460.
    return SharedBlock(kErrorTimeout);
}

// Either creates the block (and is then its creator) or opens a ready one made by another process.
SharedBlock SharedBlock::openOrCreate(const std::string& name, std::size_t size, const Init& init) {
    // The name can vanish between a failed create and the open (its creator ended): try again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        SharedBlock block = create(name, size, init);
        // Only 183 goes on to the open; success and every other error are returned as they are.
        if (block.isOpen() || block.error() != kErrorAlreadyExists)
            return block;
        block = open(name, size);
        // 2 means the creator ended and its name was removed between the two calls; after three
        // such rounds the result is 2.
        if (block.isOpen() || block.error() != kErrorFileNotFound)
            return block;
    }
    return SharedBlock(kErrorFileNotFound);
}

SharedBlock SharedBlock::anonymous(std::size_t size, const Init& init) {
    const std::size_t total = kHeaderSize + size;
    // MAP_SHARED together with MAP_ANONYMOUS gives memory that stays shared with children forked
    // later, and no name is needed.
    void* base = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    // Any mmap failure is reported as 8, whatever errno says.
    if (base == MAP_FAILED)
        return SharedBlock(kErrorNotEnoughMemory);
    initialise(base, size, init);
    SharedBlock block;
    block.anonymous_ = base;
    block.anonymousSize_ = total;
    block.payload_ = payloadOf(base);
    return block;
}

SharedBlock::SharedBlock(SharedBlock&& other) noexcept
    : memory_(std::move(other.memory_)), anonymous_(std::exchange(other.anonymous_, nullptr)),
      anonymousSize_(std::exchange(other.anonymousSize_, 0)),
      payload_(std::exchange(other.payload_, nullptr)), error_(other.error_) {}

SharedBlock& SharedBlock::operator=(SharedBlock&& other) noexcept {
    if (this != &other) {
        release();
        memory_ = std::move(other.memory_);
        anonymous_ = std::exchange(other.anonymous_, nullptr);
        anonymousSize_ = std::exchange(other.anonymousSize_, 0);
        payload_ = std::exchange(other.payload_, nullptr);
        error_ = other.error_;
    }
    return *this;
}

SharedBlock::~SharedBlock() {
    release();
}

// munmap applies only to an anonymous block; assigning an empty SharedMemory frees a named mapping
// and, when this block created it, removes its name. error_ is kept.
void SharedBlock::release() {
    if (anonymous_)
        munmap(anonymous_, anonymousSize_);
    anonymous_ = nullptr;
    memory_ = SharedMemory();
    payload_ = nullptr;
}

} // namespace qdx::ipc
