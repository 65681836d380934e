#include "diagnostics/core/EventWait.h"

#include <QEventLoop>
#include <QTimer>

namespace qdx::diag {

namespace {
// How often a condition is looked at: the data handler runs at most once per bus cycle.
constexpr std::chrono::milliseconds kLook{20};
} // namespace

void waitProcessing(std::chrono::milliseconds time) {
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitProcessingUntil(const std::function<bool()>& done, std::chrono::milliseconds bound) {
    if (done())
        return true;
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    look.start(kLook);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (bound != kNoBound)
        deadline.start(bound);
    loop.exec();
    return done();
}

} // namespace qdx::diag
