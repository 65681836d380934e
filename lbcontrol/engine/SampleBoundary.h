#pragma once
// The boundary of one sample of a device module's per-sample handler. A sample runs on the
// main thread once per bus cycle; its own processing of pending messages can dispatch the next
// data message: that one is skipped, the next cycle brings another. The data thread's last
// message (the port ended, the server died) has none after it: coming inside a sample, it runs
// once that sample has ended, before anything else, so a lost link is never missed. A modal box
// inside a sample runs a deeper event loop, and samples there run in full, so recording goes on
// while the box is open; a lost link found there is handled there, while the sample that opened
// the box waits for it, and the rest of that sample ends quietly once the box closes (the
// device module tells a loss once). An exception ends the sample and is shown once: the same
// text again only after a clean sample, so a full disk does not bury the operator in boxes. (A
// lost link is the device module's to tell: no sample runs after it.)

#include <QString>

#include <functional>
#include <optional>

namespace qdx {
class MessageEvent;
}

namespace qdx::lbengine {

class SampleBoundary {
public:
    using Handler = std::function<void(const MessageEvent&)>;
    using Test = std::function<bool(const MessageEvent&)>;

    // One sample: the handler on the data message. isLast, asked only of a message that comes
    // inside a running sample: no message follows this one.
    void run(const MessageEvent& message, const Handler& handler, const Test& isLast);

    // Button handlers and other posted work run; timers wait for the main loop, so queued
    // redraws never run inside a sample.
    static void processPendingMessages();

private:
    // A last message that came inside the sample at its loop level.
    struct Kept {
        std::function<void()> sample;
        int level;
    };

    void runGuarded(const std::function<void()>& sample);

    // The loop level of the running sample, -1 outside one.
    int sampleLevel_ = -1;
    std::optional<Kept> kept_;
    QString shownError_;
};

// The text of the exception being handled (inside a catch block only).
QString currentExceptionText();

} // namespace qdx::lbengine
