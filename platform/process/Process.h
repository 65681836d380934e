#pragma once
// Starting other programs of the system: never through a shell, with an argument array, the
// program looked up beside the running executable and then on PATH, in a session of its own,
// and always reaped.

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace qdx {

// The program file for a name: beside the running executable, then on PATH; empty when none.
// A name with a '/' is taken as a path.
QString findProgram(const QString& name);

// A wake-up one thread gives another's wait (an event descriptor); once given, it holds.
class WakeUp {
public:
    // error() is the errno value when no descriptor could be made.
    WakeUp();
    ~WakeUp();
    WakeUp(const WakeUp&) = delete;
    WakeUp& operator=(const WakeUp&) = delete;

    int error() const { return error_; }
    void wake();

private:
    friend class ChildProcess;
    int fd_ = -1;
    int error_ = 0;
};

// A started program; the owner waits for its end or, on destruction, leaves a reaper behind.
class ChildProcess {
public:
    // Starts program (looked up with findProgram) with the arguments; error() is an errno value
    // (ENOENT when no such program) and 0 on success. The child inherits no descriptor of ours
    // but the passed ones, which it finds as 3, 4, ... in their order.
    ChildProcess(const QString& program, const QStringList& arguments,
                 const std::vector<int>& passedDescriptors = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    int error() const { return error_; }
    pid_t pid() const { return pid_; }
    bool running();

    // The exit status (exit code, or 128 + signal) once it ended within the time-out.
    std::optional<int> waitForExit(int timeoutMs);
    // Waits without a bound for its end, told by the kernel as it happens (no polling), or for
    // the wake-up: the exit status, or nothing when woken first. Without a process descriptor
    // (a kernel before 5.3) only the wake-up ends the wait.
    std::optional<int> waitForExit(const WakeUp& wakeUp);
    // Asks it to close (SIGTERM), as closing its window would.
    bool terminate() const;
    // Ends it at once (SIGKILL), for a child that did not close when asked.
    bool kill() const;

private:
    pid_t pid_ = -1;
    int pidfd_ = -1;
    int error_ = 0;
    std::optional<int> status_;
};

// The id of this process's parent; once the parent has died it is another one (1 or a
// subreaper), which lets a helper end with the program that started it.
pid_t parentProcessId();

// Starts a program that lives on its own; a background thread reaps it. errno value, 0 on success.
int startDetached(const QString& program, const QStringList& arguments, pid_t* pid = nullptr);

} // namespace qdx
