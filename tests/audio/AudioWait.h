#pragma once
// Runs the owner's event loop until a condition holds or a bound passes.

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace qdx::test {

inline bool runUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace qdx::test
