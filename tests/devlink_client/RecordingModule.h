#pragma once
// A program's device module as the tests see it: it notes what its data handler was given and
// whether a connection existed then; pumpUntil (tests/support) runs the event loop that delivers
// the messages.

#include "devlink/client/TDevModule.h"
#include "platform/events/MessageEvent.h"
#include "tests/support/PumpEvents.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace qdx::test {

class RecordingModule : public devlink::TDevModule {
public:
    using TDevModule::endsLink;
    using TDevModule::holdDevices;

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

} // namespace qdx::test
