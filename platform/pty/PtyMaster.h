#pragma once
// The master side of a pseudo-terminal: the end a simulated instrument holds while a program
// opens the slave path as if it were a serial port. Raw from the start, so no byte is echoed or
// translated before the program sets its own line settings.

#include <cstddef>
#include <string>

namespace qdx {

class PtyMaster {
public:
    // Opens a new pseudo-terminal; error() tells why when isOpen() is false.
    PtyMaster();
    ~PtyMaster();
    PtyMaster(const PtyMaster&) = delete;
    PtyMaster& operator=(const PtyMaster&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int error() const { return error_; }
    // The path a program opens ("/dev/pts/N").
    const std::string& slavePath() const { return slavePath_; }

    // Waits at most timeoutMs for bytes the far end wrote and returns how many were read:
    // 0 on time-out, also while no program holds the slave open; -1 on an error (error()).
    long read(void* buffer, std::size_t size, int timeoutMs);
    // Writes every byte within timeoutMs; false on time-out or error (error()).
    bool write(const void* data, std::size_t size, int timeoutMs);

private:
    int fd_ = -1;
    int error_ = 0;
    std::string slavePath_;
};

} // namespace qdx
