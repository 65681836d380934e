#pragma once
// The slave side of a pseudo-terminal opened raw: how a test or a tool plays the program that
// talks to a simulated instrument. It knows nothing of baud rates or modem lines.

#include <cstddef>
#include <string>
#include <termios.h>

namespace qdx {

class PtyPort {
public:
    // Opens the path (not as controlling terminal) and makes it raw; error() tells why when
    // isOpen() is false.
    explicit PtyPort(const std::string& path);
    ~PtyPort();
    PtyPort(const PtyPort&) = delete;
    PtyPort& operator=(const PtyPort&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int error() const { return error_; }

    // Waits at most timeoutMs for bytes; the count read, 0 on time-out, -1 on an error.
    long read(void* buffer, std::size_t size, int timeoutMs);
    // Writes every byte within timeoutMs.
    bool write(const void* data, std::size_t size, int timeoutMs);
    // Drops bytes received and not yet read, as a serial port's purge does.
    void discardInput();
    // Waits at most timeoutMs until bytes can be read, without reading them.
    bool waitReadable(int timeoutMs) const;
    // The terminal's settings, which every opener of the line shares; 0 or an errno value.
    int settings(termios& out) const;

private:
    int fd_ = -1;
    int error_ = 0;
};

} // namespace qdx
