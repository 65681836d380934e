/*
 * Talks to the sound-card meter service over D-Bus through one proxy held in meter_. SpmConnect
 * reuses a running service or starts one, and the reading calls check Status before asking for
 * data. Any failed call goes through fail, which drops the proxy and shows the error. With no
 * proxy, the calls return their idle values (-1 for status, 0 for a value) until SpmConnect
 * succeeds again.
 */
#include "lbcontrol/links/Plimadapter.h"

#include "platform/dbus/SystemInterfaces.h"
#include "platform/prompt/Prompt.h"

#include <thread>

namespace qdx::lblinks {

namespace {
const QString kCaption = QStringLiteral("ERROR");
}

Plimadapter::Plimadapter(dbus::Connection connection) : connection_(std::move(connection)) {}

// Returns 0 whether or not the meter came up; callers learn the outcome from SpmGetStatus.
int Plimadapter::SpmConnect() {
    if (meter_)
        return 0;
    dbus::Proxy meter(connection_, QLatin1String(dbus::spm::kService),
                      QLatin1String(dbus::spm::kPath), dbus::spmInterface());
    if (meter.isRunning()) {
        meter_ = std::move(meter);
        return 0;
    }
    const dbus::Reply started = meter.start();
    if (started.ok())
        meter_ = std::move(meter);
    else
        fail(QStringLiteral("Starting ") + QLatin1String(dbus::spm::kService), started);
    return 0;
}

std::optional<int> Plimadapter::status() {
    const dbus::Reply reply = meter_->call(QStringLiteral("Status"));
    if (!reply.ok()) {
        fail(QStringLiteral("ISpm::Status"), reply);
        return std::nullopt;
    }
    // The status is the first value of the reply, or 0 if the reply carries none.
    return reply.values.value(0).toInt();
}

int Plimadapter::SpmGetStatus() {
    if (!meter_)
        return -1;
    return status().value_or(-1);
}

double Plimadapter::SpmGetValue() {
    lastReady_ = false;
    // A failed or non-positive status gives 0 with lastReady_ false, so a caller can tell a real
    // zero reading from no reading.
    if (!meter_ || status().value_or(0) <= 0)
        return 0;
    const dbus::Reply reply = meter_->call(QStringLiteral("SpmValue"));
    if (!reply.ok()) {
        fail(QStringLiteral("ISpm::SpmValue"), reply);
        return 0;
    }
    lastReady_ = true;
    return reply.values.value(0).toDouble();
}

void Plimadapter::SpmZero() {
    if (meter_ && status().value_or(0) > 0)
        meter_->call(QStringLiteral("Zero"));
}

// The waits let the meter stop its sound devices before it is let go; the program's events are
// deliberately not processed meanwhile (it is closing).
int Plimadapter::SpmDisconnect() {
    if (!meter_)
        return 0;
    meter_->call(QStringLiteral("Stop"));
    std::this_thread::sleep_for(kStopWait);
    meter_->call(QStringLiteral("Status"));
    std::this_thread::sleep_for(kReleaseWait);
    meter_.reset();
    lastReady_ = false;
    return 0;
}

void Plimadapter::fail(const QString& call, const dbus::Reply& reply) {
    meter_.reset();
    lastReady_ = false;
    Prompt::error(kCaption, call + QStringLiteral(" failed:\n") + reply.errorText);
}

} // namespace qdx::lblinks
