/*
 * Runs each data sample of a device module under a guard that records the event-loop level of the
 * running sample. A data message dispatched at the same or a shallower level inside a sample is
 * skipped, except one that isLast flags, which is kept and replayed when the outer sample returns.
 * A message at a deeper level, from a modal box's loop, runs in full. runGuarded shows each
 * distinct exception text once.
 */
#include "lbcontrol/engine/SampleBoundary.h"

#include "platform/db/DbError.h"
#include "platform/events/MessageEvent.h"
#include "platform/prompt/Prompt.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <exception>

namespace qdx::lbengine {

namespace {

// The running sample's loop level for its lifetime, the outer one's again after it.
class SampleMark {
public:
    // Restores the outer mark on scope exit, so a deeper sample inside a modal box hands the outer
    // level back when it ends.
    SampleMark(int& mark, int level) : mark_(mark), previous_(mark) { mark_ = level; }
    ~SampleMark() { mark_ = previous_; }
    SampleMark(const SampleMark&) = delete;
    SampleMark& operator=(const SampleMark&) = delete;

private:
    int& mark_;
    int previous_;
};

void showError(const QString& text) {
    Prompt::error(QCoreApplication::applicationName(), text);
}

} // namespace

QString currentExceptionText() {
    try {
        // Rethrows the active exception so the handlers can pick its text; with no active
        // exception, the rethrow calls std::terminate.
        throw;
    } catch (const db::DbError& e) {
        return e.text();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unknown exception");
    }
}

void SampleBoundary::run(const MessageEvent& message, const Handler& handler, const Test& isLast) {
    const int level = QThread::currentThread()->loopLevel();
    if (sampleLevel_ >= 0 && level <= sampleLevel_) {
        // A copy: the event being dispatched is gone once the running sample ends.
        if (isLast(message))
            kept_ =
                Kept{[handler, number = message.message(), wParam = message.wParam(),
                      lParam = message.lParam()] { handler(MessageEvent(number, wParam, lParam)); },
                     sampleLevel_};
        return;
    }
    {
        const SampleMark mark(sampleLevel_, level);
        runGuarded([&] { handler(message); });
    }
    // Only a message kept at this loop level is replayed here; replaying it can keep another one,
    // which the loop also runs.
    while (kept_ && kept_->level == level) {
        const std::function<void()> sample = std::move(kept_->sample);
        kept_.reset();
        const SampleMark mark(sampleLevel_, level);
        runGuarded(sample);
    }
}

void SampleBoundary::runGuarded(const std::function<void()>& sample) {
    try {
        sample();
        shownError_.clear();
    } catch (...) {
        const QString text = currentExceptionText();
        // Example: two full-disk errors in a row show one box; a sample that completes clears
        // shownError_, so the next full-disk error shows again.
        if (text != shownError_) {
            shownError_ = text;
            showError(text);
        }
    }
}

void SampleBoundary::processPendingMessages() {
    QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers);
}

} // namespace qdx::lbengine
