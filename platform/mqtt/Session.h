#pragma once
// Inside platform/mqtt only: one libmosquitto client on a network thread of its own, which
// connects in the background and reconnects by itself after a lost or refused connection.

#include <QString>

#include <functional>

struct mosquitto;
struct mosquitto_message;

namespace qdx::mqtt::detail {

class Session {
public:
    // Called on the network thread.
    struct Callbacks {
        std::function<void(mosquitto*, int connackCode)> connected; // 0: accepted
        std::function<void(int reason)> disconnected;               // 0: we asked for it
        std::function<void(const mosquitto_message&)> message;
    };

    Session(const QString& host, int port, Callbacks callbacks);
    ~Session(); // disconnects and ends the network thread
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Null when the client could not be made; startError() tells why.
    mosquitto* handle() const { return mosq_; }
    const QString& startError() const { return startError_; }

private:
    static void onConnect(mosquitto*, void* self, int code);
    static void onDisconnect(mosquitto*, void* self, int reason);
    static void onMessage(mosquitto*, void* self, const mosquitto_message* message);

    Callbacks callbacks_;
    mosquitto* mosq_ = nullptr;
    bool looping_ = false;
    QString startError_;
};

// "mqtt://host:port"
QString brokerUrl(const QString& host, int port);

// A reason code of libmosquitto as text.
QString errorText(int code);

} // namespace qdx::mqtt::detail
