#pragma once
// A second process for tests of objects shared between processes. The child is forked, runs a
// small body and ends with _exit: it never returns into the test framework. A Beacon carries
// small numbers between the two, with a bounded wait.

#include <chrono>
#include <functional>
#include <optional>

namespace qdx::test {

class ForkedChild {
public:
    explicit ForkedChild(const std::function<int()>& body);
    ~ForkedChild(); // kills and reaps a child still running
    ForkedChild(const ForkedChild&) = delete;
    ForkedChild& operator=(const ForkedChild&) = delete;

    int pid() const { return pid_; }
    void kill();
    // The exit code, -1 when a signal ended it, nothing when it still runs after the bound.
    std::optional<int> wait(std::chrono::milliseconds bound = std::chrono::seconds(10));

private:
    int pid_ = -1;
    std::optional<int> exit_;
};

class Beacon {
public:
    Beacon();
    ~Beacon();
    Beacon(const Beacon&) = delete;
    Beacon& operator=(const Beacon&) = delete;

    void send(int value);
    std::optional<int> receive(std::chrono::milliseconds bound = std::chrono::seconds(10));

private:
    int fds_[2] = {-1, -1};
};

} // namespace qdx::test
