/*
 * Wraps one Session and keeps its own state for the thread that owns the publisher. publish()
 * records the latest retained payload of each topic under mutex_ and hands the message to
 * libmosquitto. The callbacks run on the network thread: on each accepted connection they send
 * every stored retained payload again, under the same mutex, and every state change goes through
 * post() so that setState() and the signal run on the owner's thread.
 */
#include "platform/mqtt/Publisher.h"

#include "platform/mqtt/Session.h"

#include <mosquitto.h>

namespace qdx::mqtt {

namespace {
// QoS 0: nothing is queued or acknowledged.
constexpr int kQos = 0;
}

Publisher::Publisher(const QString& host, int port, QObject* parent)
    : QObject(parent), host_(host), port_(port) {
    statusText_ = QStringLiteral("Connecting to ") + url();
    // The callbacks capture this, which is why the destructor resets session_ before any other
    // member is destroyed.
    session_ = std::make_unique<detail::Session>(
        host, port,
        detail::Session::Callbacks{[this](mosquitto* mosq, int code) { onConnected(mosq, code); },
                                   [this](int reason) { onDisconnected(reason); }, nullptr});
    // A start error means the session will not connect by itself, so the state becomes
    // Disconnected at once.
    if (!session_->startError().isEmpty()) {
        state_ = State::Disconnected;
        statusText_ = session_->startError();
    }
}

Publisher::~Publisher() {
    // Ends the network thread before the members its callbacks use go away.
    session_.reset();
}

QString Publisher::url() const {
    return detail::brokerUrl(host_, port_);
}

bool Publisher::publish(const QString& topic, const QByteArray& payload, bool retained) {
    // A null handle means the client could not be made.
    mosquitto* mosq = session_->handle();
    if (!mosq)
        return false;
    const QByteArray name = topic.toUtf8();
    std::lock_guard lock(mutex_);
    // The payload is stored before the send is tried, so a send that fails while disconnected is
    // still sent again on the next connection.
    if (retained)
        retained_[name] = payload;
    // Returns whether libmosquitto accepted the message for sending, which it does not while
    // disconnected.
    return mosquitto_publish(mosq, nullptr, name.constData(), int(payload.size()),
                             payload.constData(), kQos, retained) == MOSQ_ERR_SUCCESS;
}

// Network thread.
void Publisher::onConnected(mosquitto* mosq, int code) {
    // A refused connection keeps the state Connecting, because the session tries again by itself.
    if (code != 0) {
        post(State::Connecting, QStringLiteral("Refused by ") + url() + QStringLiteral(": ") +
                                    QString::fromUtf8(mosquitto_connack_string(code)));
        return;
    }
    {
        std::lock_guard lock(mutex_);
        // The replay holds mutex_, so a publish() from another thread cannot send between these
        // messages or change retained_ while it is being read.
        for (auto it = retained_.cbegin(); it != retained_.cend(); ++it)
            mosquitto_publish(mosq, nullptr, it.key().constData(), int(it.value().size()),
                              it.value().constData(), kQos, true);
    }
    post(State::Connected, QStringLiteral("Connected to ") + url());
}

// Network thread.
void Publisher::onDisconnected(int reason) {
    // Reason 0 comes only from a disconnect this side asked for; any other reason is a lost
    // connection that the session retries.
    if (reason == 0)
        post(State::Disconnected, QStringLiteral("Disconnected"));
    else
        post(State::Connecting, QStringLiteral("Connection to ") + url() +
                                    QStringLiteral(" lost (") + detail::errorText(reason) +
                                    QStringLiteral("), reconnecting"));
}

void Publisher::post(State state, const QString& text) {
    // Queued to the thread that owns this object, so state_ and statusText_ are written only there
    // and never on the network thread.
    QMetaObject::invokeMethod(
        this, [this, state, text] { setState(state, text); }, Qt::QueuedConnection);
}

void Publisher::setState(State state, const QString& text) {
    state_ = state;
    statusText_ = text;
    emit stateChanged(state, text);
}

} // namespace qdx::mqtt
