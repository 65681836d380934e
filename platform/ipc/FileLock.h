#pragma once
// A lock held for as long as its holder lives: an flock on a file. The kernel drops it however
// the process ends, so "held" means "its holder is alive" and a file left behind never blocks
// anybody. Named locks live in the runtime folder; their files are never removed, since
// removing one would let a second process lock a new file of the same name while the first
// still holds the old one. A lock on a file of the user's (a recorded database) never creates
// that file.

#include <cstdint>
#include <filesystem>
#include <string>

namespace qdx::ipc {

class Deadline;

class FileLock {
public:
    // 0 and held, or 183 when another holder has it, or the error of the runtime folder.
    static FileLock acquire(const std::string& name);
    // The same, waiting up to timeout_ms for another holder to let go or a look (isHeld) to
    // end: 258 on time-out.
    static FileLock acquireWithin(const std::string& name, std::uint32_t timeout_ms);
    static bool isHeld(const std::string& name);
    // The same for an existing file: 2 when it is missing.
    static FileLock acquireFile(const std::filesystem::path& file);
    static bool isFileHeld(const std::filesystem::path& file);

    FileLock() = default;
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

    bool isLocked() const { return fd_ >= 0; }
    std::int32_t error() const { return error_; }

private:
    explicit FileLock(std::int32_t error) : error_(error) {}
    // The named lock, waiting for looks (isHeld) to end until looksEnd.
    static FileLock acquireBefore(const std::string& name, const Deadline& looksEnd);
    // Locks the descriptor just opened (or reports why it did not open), waiting for looks to
    // end until looksEnd; keeps or closes it.
    static FileLock take(int fd, const Deadline& looksEnd);
    void release();

    int fd_ = -1;
    std::int32_t error_ = 0;
};

} // namespace qdx::ipc
