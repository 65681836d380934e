#pragma once
// A named POSIX shared memory, mapped whole. The creator makes the name (a second creator
// gets 183) and removes it when it ends, so an opener after it has gone gets 2; openers map
// whatever size the creator gave.

#include <cstddef>
#include <cstdint>
#include <string>

namespace qdx::ipc {

class SharedMemory {
public:
    enum class Access { ReadOnly, ReadWrite };

    // Mode 0600, zero-filled, read-write.
    static SharedMemory create(const std::string& name, std::size_t size);
    static SharedMemory open(const std::string& name, Access access);
    // Removes a name left behind by a creator that died; 0 or the error (2 when absent).
    static std::int32_t remove(const std::string& name);

    SharedMemory() = default;
    SharedMemory(SharedMemory&& other) noexcept;
    SharedMemory& operator=(SharedMemory&& other) noexcept;
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;
    ~SharedMemory();

    bool isOpen() const { return view_ != nullptr; }
    // 0 when open, else a Windows error code.
    std::int32_t error() const { return error_; }
    bool isCreator() const { return creator_; }
    unsigned char* data() const { return static_cast<unsigned char*>(view_); }
    std::size_t size() const { return size_; }

private:
    explicit SharedMemory(std::int32_t error) : error_(error) {}
    void release();

    std::string name_;
    void* view_ = nullptr;
    std::size_t size_ = 0;
    bool creator_ = false;
    std::int32_t error_ = 0;
};

} // namespace qdx::ipc
