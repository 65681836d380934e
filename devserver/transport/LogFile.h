#pragma once
// A trace file the operator switches on by creating it in the server's working folder: it is
// appended to only when it exists and is still small when it is opened, and every write is
// flushed at once, so a crash loses nothing written before it.

#include <QString>

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

namespace qdx::transport {

class LogFile {
public:
    // Opens folder/fileName (empty folder: the working folder) for appending when it exists
    // and holds at most maxSizeAtOpen bytes.
    LogFile(const char* fileName, const QString& folder, std::int64_t maxSizeAtOpen);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    bool isOpen() const { return file_ != nullptr; }
    void write(const std::string& text);

private:
    std::FILE* file_ = nullptr;
    std::mutex lock_;
};

// printf-style text appended to out, in the C locale's number form.
void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

} // namespace qdx::transport
