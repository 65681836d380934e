#pragma once
// Line-oriented Unix-domain stream sockets for local control channels: a listening server and
// connected streams, every wait bounded. The socket file is created 0600 and removed by the
// server that made it.

#include <memory>
#include <string>
#include <string_view>

namespace qdx {

// One connected stream; reads are buffered so whole lines come out.
class LocalStream {
public:
    enum class LineStatus { Line, TimedOut, Closed };

    ~LocalStream();
    LocalStream(const LocalStream&) = delete;
    LocalStream& operator=(const LocalStream&) = delete;

    // Connects to a server's path, retrying for at most timeoutMs while the server is not there
    // yet; null when it never answered (error in *error when given).
    static std::unique_ptr<LocalStream> connect(const std::string& path, int timeoutMs,
                                                int* error = nullptr);

    // The next line without its "\n" (a "\r" before it is dropped too).
    LineStatus readLine(std::string& line, int timeoutMs);
    // Writes every byte within timeoutMs.
    bool write(std::string_view data, int timeoutMs);

private:
    friend class LocalServer;
    explicit LocalStream(int fd) : fd_(fd) {}

    int fd_;
    std::string buffer_;
};

class LocalServer {
public:
    // Listens on path, replacing a stale socket file there; error() tells why when not listening.
    explicit LocalServer(const std::string& path);
    ~LocalServer();
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    bool isListening() const { return fd_ >= 0; }
    int error() const { return error_; }
    const std::string& path() const { return path_; }

    // The next client within timeoutMs, or null.
    std::unique_ptr<LocalStream> accept(int timeoutMs);

private:
    int fd_ = -1;
    int error_ = 0;
    std::string path_;
};

} // namespace qdx
