#pragma once
// Reads the messages of one topic (a filter with + and # allowed) from an MQTT broker on this
// machine: a reader of the live values, used by tests and tools. It subscribes again after
// every reconnection; messages wait in arrival order until taken.

#include <QByteArray>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace qdx::mqtt {

namespace detail {
class Session;
}

class Subscriber {
public:
    struct Message {
        QString topic;
        QByteArray payload;
        bool retained = false; // the broker's stored value, sent on subscribing
    };

    Subscriber(const QString& host, int port, const QString& topicFilter);
    ~Subscriber();
    Subscriber(const Subscriber&) = delete;
    Subscriber& operator=(const Subscriber&) = delete;

    // The next message, waiting at most bound for it.
    std::optional<Message> next(std::chrono::milliseconds bound);

private:
    QByteArray filter_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<Message> messages_;
    std::unique_ptr<detail::Session> session_;
};

} // namespace qdx::mqtt
