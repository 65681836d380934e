#pragma once
// Waits for something another thread or process does, with a bound instead of a sleep.

#include <chrono>
#include <functional>
#include <thread>

namespace qdx::test {

// Looks at the condition every few milliseconds; true as soon as it holds, false when it still
// does not after the bound.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds within = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace qdx::test
