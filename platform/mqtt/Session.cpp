#include "platform/mqtt/Session.h"

#include <mosquitto.h>

#include <QCoreApplication>

#include <atomic>
#include <mutex>

namespace qdx::mqtt::detail {

namespace {

constexpr int kKeepAlive_s = 10;
// A broker on this machine is back within a second or not at all soon: retry every second.
constexpr unsigned kReconnectDelay_s = 1;

// A broker drops an older connection that shows the same client id.
QByteArray uniqueClientId() {
    static std::atomic<int> counter{0};
    return QByteArray("qdx-") + QByteArray::number(QCoreApplication::applicationPid()) + '-' +
           QByteArray::number(counter++);
}

} // namespace

Session::Session(const QString& host, int port, Callbacks callbacks)
    : callbacks_(std::move(callbacks)) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { mosquitto_lib_init(); });

    mosq_ = mosquitto_new(uniqueClientId().constData(), true, this);
    if (!mosq_) {
        startError_ = QStringLiteral("cannot create an MQTT client");
        return;
    }
    mosquitto_connect_callback_set(mosq_, &Session::onConnect);
    mosquitto_disconnect_callback_set(mosq_, &Session::onDisconnect);
    mosquitto_message_callback_set(mosq_, &Session::onMessage);
    mosquitto_reconnect_delay_set(mosq_, kReconnectDelay_s, kReconnectDelay_s, false);

    // The network thread runs first: a first attempt that a broker refuses is then retried
    // by it, as is every lost connection (started the other way round, it gives up).
    const int loop = mosquitto_loop_start(mosq_);
    if (loop != MOSQ_ERR_SUCCESS) {
        startError_ = errorText(loop);
        return;
    }
    looping_ = true;
    if (mosquitto_connect_async(mosq_, host.toUtf8().constData(), port, kKeepAlive_s) ==
        MOSQ_ERR_INVAL)
        startError_ = QStringLiteral("bad broker address ") + brokerUrl(host, port);
}

Session::~Session() {
    if (!mosq_)
        return;
    if (looping_) {
        mosquitto_disconnect(mosq_);
        mosquitto_loop_stop(mosq_, false);
    }
    mosquitto_destroy(mosq_);
}

void Session::onConnect(mosquitto* mosq, void* self, int code) {
    if (auto& callback = static_cast<Session*>(self)->callbacks_.connected)
        callback(mosq, code);
}

void Session::onDisconnect(mosquitto*, void* self, int reason) {
    if (auto& callback = static_cast<Session*>(self)->callbacks_.disconnected)
        callback(reason);
}

void Session::onMessage(mosquitto*, void* self, const mosquitto_message* message) {
    if (auto& callback = static_cast<Session*>(self)->callbacks_.message)
        callback(*message);
}

QString brokerUrl(const QString& host, int port) {
    return QStringLiteral("mqtt://%1:%2").arg(host).arg(port);
}

QString errorText(int code) {
    return QString::fromUtf8(mosquitto_strerror(code));
}

} // namespace qdx::mqtt::detail
