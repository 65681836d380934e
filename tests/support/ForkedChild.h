#pragma once
// A second process for tests of objects shared between processes. The child is forked, runs a
// small body and ends with _exit: it never returns into the test framework. A Beacon carries
// small numbers between the two, with a bounded wait.
//
// A forked child has one thread, and a lock that another thread of the parent held at the fork
// stays held in the child for ever (the sanitizers' allocator, for one, does not guard its locks
// across a fork). So a child is refused while the test process runs more than one thread. A
// test whose threads must run before its child acts forks the child held, before they start,
// and releases it when its turn comes.

#include <chrono>
#include <functional>
#include <optional>

namespace qdx::test {

class ForkedChild {
public:
    // Exit codes of a child that did not end as its test meant it to.
    static constexpr int kThrew = 254;
    static constexpr int kNeverReleased = 253;
    static constexpr int kNeverKilled = 252;

    struct Held {};
    static constexpr Held held{};

    // Runs body at once. Both forms throw std::logic_error while other threads run.
    explicit ForkedChild(const std::function<int()>& body);
    // Runs body once release() is called; a child not released within the bound ends with
    // kNeverReleased.
    ForkedChild(Held, const std::function<int()>& body,
                std::chrono::milliseconds bound = std::chrono::minutes(1));
    ~ForkedChild(); // kills and reaps a child still running
    ForkedChild(const ForkedChild&) = delete;
    ForkedChild& operator=(const ForkedChild&) = delete;

    int pid() const { return pid_; }
    void release();
    void kill();
    // The exit code, -1 when a signal ended it, nothing when it still runs after the bound.
    std::optional<int> wait(std::chrono::milliseconds bound = std::chrono::seconds(10));

private:
    void fork(const std::function<int()>& body);

    int pid_ = -1;
    int release_[2] = {-1, -1};
    std::optional<int> exit_;
};

// The rest of a child that its test kills: kNeverKilled once the bound has passed.
int awaitKill(std::chrono::milliseconds bound = std::chrono::minutes(1));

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
