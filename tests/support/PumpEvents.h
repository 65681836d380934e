#pragma once
// Waits for something the Qt event loop brings (a posted message, a timer, a window's work):
// runs the events until the condition holds or the bound passes.

#include <QCoreApplication>

#include <chrono>
#include <functional>

namespace qdx::test {

inline bool pumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds bound = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace qdx::test
