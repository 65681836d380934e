#pragma once
// A small named block holding one process-shared structure (a guard, an event). The process
// that creates the name initialises the structure and then marks the block ready; a process
// that opens it meanwhile waits (bounded) for that mark, so nobody sees a half-built block.

#include "platform/ipc/SharedMemory.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace qdx::ipc {

class SharedBlock {
public:
    using Init = std::function<void(void* payload)>;

    // A second creator gets 183.
    static SharedBlock create(const std::string& name, std::size_t size, const Init& init);
    static SharedBlock open(const std::string& name, std::size_t size);
    static SharedBlock openOrCreate(const std::string& name, std::size_t size, const Init& init);
    // Without a name: shared with the children forked after it.
    static SharedBlock anonymous(std::size_t size, const Init& init);

    SharedBlock() = default;
    SharedBlock(SharedBlock&& other) noexcept;
    SharedBlock& operator=(SharedBlock&& other) noexcept;
    SharedBlock(const SharedBlock&) = delete;
    SharedBlock& operator=(const SharedBlock&) = delete;
    ~SharedBlock();

    bool isOpen() const { return payload_ != nullptr; }
    std::int32_t error() const { return error_; }
    bool isCreator() const { return memory_.isCreator() || anonymous_ != nullptr; }
    void* payload() const { return payload_; }

private:
    explicit SharedBlock(std::int32_t error) : error_(error) {}
    void release();

    SharedMemory memory_;
    void* anonymous_ = nullptr;
    std::size_t anonymousSize_ = 0;
    void* payload_ = nullptr;
    std::int32_t error_ = 0;
};

} // namespace qdx::ipc
