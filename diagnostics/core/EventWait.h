#pragma once
// Waits that keep the program's events running (the device module's data handler among them),
// as the calibrations need while a device works: a nested QEventLoop ended by a timer, never a
// sleep or a spin.

#include <chrono>
#include <functional>

namespace qdx::diag {

// Runs the events until the time has passed.
void waitProcessing(std::chrono::milliseconds time);
inline constexpr std::chrono::milliseconds kNoBound = std::chrono::milliseconds::max();

// Runs the events until done() holds (looked at every few milliseconds) or the bound (if any)
// has passed; returns done().
bool waitProcessingUntil(const std::function<bool()>& done, std::chrono::milliseconds bound);

} // namespace qdx::diag
