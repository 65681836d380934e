#pragma once
// The client of the sound-card surface-potential meter vexel (its ISpm object on the session
// bus). Only SpmConnect starts the meter, by bus activation; every other call is bounded by the
// bus client's 500 ms and never starts it, so a meter the operator closed stays closed. A call
// that fails is shown once, quoting the call and the bus's error text; the client then drops
// the meter as SpmDisconnect would, without calling it, and reads 0 until SpmConnect again.
// Main thread only.

#include "lbcontrol/engine/LinkViews.h"
#include "platform/dbus/Connection.h"
#include "platform/dbus/Proxy.h"

#include <QString>

#include <chrono>
#include <optional>

namespace qdx::lblinks {

class Plimadapter : public lbengine::SpmMeter {
public:
    static constexpr std::chrono::milliseconds kStopWait{400};
    static constexpr std::chrono::milliseconds kReleaseWait{200};

    explicit Plimadapter(dbus::Connection connection = dbus::Connection::session());

    // Starts the meter when no object exists (up to 10 s); 0.
    int SpmConnect() override;
    // -1 without an object, else the meter's Status (above 0: ready).
    int SpmGetStatus() override;
    // The meter's SpmValue when it is ready, else 0.
    double SpmGetValue() override;
    bool lastReadingReady() const override { return lastReady_; }
    // Zero when the meter is ready.
    void SpmZero() override;
    // Stop, 400 ms, Status, 200 ms, then the object goes: at least 600 ms with an object, the
    // program's events not processed meanwhile. 0.
    int SpmDisconnect() override;

    bool connected() const { return meter_.has_value(); }

private:
    // The status, or nothing after a failure (shown, and the object dropped).
    std::optional<int> status();
    void fail(const QString& call, const dbus::Reply& reply);

    dbus::Connection connection_;
    std::optional<dbus::Proxy> meter_;
    bool lastReady_ = false;
};

} // namespace qdx::lblinks
