#pragma once
// The guard of a port's line, as the server keeps it: a helper process started when the port's
// chain is known, holding the line (or, for an FTDI adapter, knowing how to open it again) and
// its end of a lifeline to the server. Whatever ends the server (a kill, a crash, a clean exit
// that skipped its ports), the helper sees the lifeline close and sends the stop frame the
// server would have sent, so no drive runs on to its end switch. A port that ends by intent has
// sent that frame itself: it stands its guard down, and the helper ends without touching the
// line.
//
// A helper that dies while the port runs is seen at once (a thread waits for its end) and
// replaced by one with the same line, frame and lifeline arrangement; only when no successor
// can run is the owner told, once, and the port runs unguarded from then on.

#include "devserver/guard/GuardOrders.h"
#include "platform/process/Process.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace qdx {
class Lifeline;
} // namespace qdx

namespace qdx::guard {

class LineGuard {
public:
    // A helper that does not end within this once stood down is killed.
    static constexpr int kStandDown_ms = 3000;
    // A successor that ends sooner than this after its start cannot run: it is not started
    // again.
    static constexpr std::chrono::milliseconds kShortestRun{1000};

    // Why the port runs unguarded from now on; called on the guard's own thread.
    using Unguarded = std::function<void(const std::string& why)>;

    // Starts program (kGuardProgram, or a path) with the orders; nothing, with error set to
    // why, when it cannot start, and nothing without an error when the line cannot be handed
    // over (a line a test plays). The orders' descriptors must stay open while the guard is
    // watched.
    static std::unique_ptr<LineGuard> start(const QString& program, const GuardOrders& orders,
                                            std::string& error, Unguarded unguarded = {});
    // Stands the guard down and waits for its end.
    ~LineGuard();
    LineGuard(const LineGuard&) = delete;
    LineGuard& operator=(const LineGuard&) = delete;

    // The port's end has begun: a helper that ends from now on is not replaced, so the port may
    // close its lines before it stands the guard down.
    void stopWatching();

private:
    struct Helper {
        std::unique_ptr<Lifeline> lifeline;
        std::unique_ptr<ChildProcess> process;
    };

    LineGuard(const QString& program, const GuardOrders& orders, Unguarded unguarded,
              Helper helper);
    static Helper startHelper(const QString& program, const GuardOrders& orders,
                              std::string& error);
    // The watch's thread: waits for the helper's end and starts its successor, until stopped
    // or until no successor can run.
    void watch();

    QString program_;
    GuardOrders orders_;
    Unguarded unguarded_;
    Helper helper_;
    WakeUp stopWatch_;
    std::thread watcher_;
};

} // namespace qdx::guard
