#pragma once
// One of the eight ports in the server's port table: whether a worker runs for it, who is
// attached, and how its worker is asked to stop. The attached flags and the watched liveness
// locks change only under the server's port lock; the stop request and the failure count
// only by atomic increments.

#include "devserver/core/Signal.h"

#include <atomic>
#include <cstdint>
#include <thread>

namespace qdx::server {

// The clients of a port by role.
struct ClientRoles {
    bool primary = false;
    bool secondary = false;

    bool any() const { return primary || secondary; }
    bool& of(bool secondaryRole) { return secondaryRole ? secondary : primary; }
    bool of(bool secondaryRole) const { return secondaryRole ? secondary : primary; }
};

struct PortEntry {
    enum State : std::uint8_t { psFree = 0, psRunning = 1, psEnded = 2 };

    std::atomic<std::int32_t> stopRequest{0};
    std::atomic<std::int32_t> failureCount{0}; // failed bus cycles since the port started
    std::atomic<std::int32_t> initResult{0};   // why the worker's start-up failed
    std::atomic<std::int32_t> deviceCount{0};
    std::int32_t port = 0;
    std::atomic<std::uint8_t> state{psFree};
    std::int32_t primaryAttached = 0;
    std::int32_t secondaryAttached = 0;
    // The clients' liveness locks the worker watches ("clntlive%d.mtx"); held means alive.
    bool primaryWatched = false;
    bool secondaryWatched = false;

    Signal ready; // the worker's start-up finished, well or not
    Signal ended; // the worker returned
    std::thread worker;

    bool stopRequested() const { return stopRequest.load() != 0; }

    std::int32_t& attached(bool secondary) {
        return secondary ? secondaryAttached : primaryAttached;
    }
    bool& watched(bool secondary) { return secondary ? secondaryWatched : primaryWatched; }

    // A new worker's start with the role's client attached: running, no stop request, no
    // failures or result yet, no liveness lock watched yet.
    void restart(bool secondary) {
        state = psRunning;
        stopRequest = 0;
        failureCount = 0;
        initResult = 0;
        deviceCount = 0;
        forgetClients();
        attached(secondary) = 1;
    }
    // A start that did not come about: the port is free again.
    void abandonStart() {
        state = psFree;
        forgetClients();
    }
    void forgetClients() {
        primaryWatched = secondaryWatched = false;
        primaryAttached = secondaryAttached = 0;
    }
};

} // namespace qdx::server
