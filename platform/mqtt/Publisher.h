#pragma once
// Publishes messages to an MQTT broker on this machine. The connection lives on a network
// thread of its own that connects in the background and reconnects after a lost connection,
// so publish() returns at once whether a broker is up or not: the caller (the per-sample
// handler) never waits on the network. Messages are QoS 0; while no broker is reachable they
// are dropped, but the latest retained payload of each topic is kept and sent again on every
// (re)connection, so a reader sees the current value as soon as the broker is back.
// Connection states are signalled on the thread that owns the publisher.

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>

#include <memory>
#include <mutex>

struct mosquitto;

namespace qdx::mqtt {

namespace detail {
class Session;
}

class Publisher : public QObject {
    Q_OBJECT
public:
    enum class State { Connecting, Connected, Disconnected };
    Q_ENUM(State)

    static constexpr int kDefaultPort = 1883;

    explicit Publisher(const QString& host = QStringLiteral("127.0.0.1"), int port = kDefaultPort,
                       QObject* parent = nullptr);
    ~Publisher() override;

    // "mqtt://127.0.0.1:1883"
    QString url() const;
    State state() const { return state_; }
    // What the connection is doing, for a status line.
    const QString& statusText() const { return statusText_; }

    // Hands one message to the network thread and returns; false when it was dropped at once
    // for want of a connection. True promises no delivery: QoS 0 is fire and forget.
    bool publish(const QString& topic, const QByteArray& payload, bool retained);

signals:
    void stateChanged(qdx::mqtt::Publisher::State state, const QString& text);

private:
    void onConnected(mosquitto* mosq, int code);
    void onDisconnected(int reason);
    void post(State state, const QString& text);
    void setState(State state, const QString& text);

    QString host_;
    int port_;
    State state_ = State::Connecting;
    QString statusText_;
    std::mutex mutex_; // the latest retained payloads, and the order of sends
    QMap<QByteArray, QByteArray> retained_;
    std::unique_ptr<detail::Session> session_;
};

} // namespace qdx::mqtt
