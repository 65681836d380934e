#pragma once
// Byte I/O on a non-blocking descriptor with bounded waits, shared by both ends of a
// pseudo-terminal.

#include <cstddef>

namespace qdx::pty_detail {

// What one bounded read gave.
enum class ReadStatus { Data, TimedOut, HungUp, Failed };

struct ReadResult {
    ReadStatus status;
    std::size_t count = 0; // bytes read when Data
    int error = 0;         // errno when Failed
};

// Waits at most timeoutMs for bytes and reads what is there (up to size).
ReadResult readSome(int fd, void* buffer, std::size_t size, int timeoutMs);

// Writes every byte, waiting at most timeoutMs in all for room; 0 or an errno value
// (ETIMEDOUT when the time ran out).
int writeAll(int fd, const void* data, std::size_t size, int timeoutMs);

// Makes the terminal behind fd pass bytes unchanged: no echo, no line editing, no translation.
int makeRaw(int fd);

} // namespace qdx::pty_detail
