#pragma once
// A program's device module as the tests see it: it notes what its data handler was given and
// whether a connection existed then; pumpUntil runs the event loop that delivers the messages.

#include "devlink/client/TDevModule.h"
#include "platform/events/MessageEvent.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace qdx::test {

class RecordingModule : public devlink::TDevModule {
public:
    std::vector<std::intptr_t> results;
    std::vector<bool> connected;
    int opened = 0;

    int count(std::intptr_t result) const {
        return static_cast<int>(std::count(results.begin(), results.end(), result));
    }

protected:
    void DataReady(const MessageEvent& message) override {
        results.push_back(message.lParam());
        connected.push_back(connection() != nullptr);
    }
    void DevOpened() override { ++opened; }
};

// Runs the event loop until done holds or the bound passes.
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
