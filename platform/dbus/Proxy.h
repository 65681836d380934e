#pragma once
// A client of one object of a service. Every call is bounded (500 ms unless told) and never
// starts the service: a meter the operator closed stays closed. Only start() starts it, by bus
// activation, with its own bound. A failure carries the D-Bus error's text for the operator.

#include "platform/dbus/Connection.h"
#include "platform/dbus/Interface.h"
#include "platform/dbus/Reply.h"

#include <QString>
#include <QVariantList>

#include <chrono>
#include <functional>
#include <optional>

class QDBusMessage;
class QObject;

namespace qdx::dbus {

class Proxy {
public:
    static constexpr std::chrono::milliseconds kCallTimeout{500};

    Proxy(Connection connection, QString service, QString path, Interface interface,
          std::chrono::milliseconds timeout = kCallTimeout);

    const QString& service() const { return service_; }

    // Calls a method of the interface and waits at most the time-out for its answer; the
    // arguments are converted to the method's types, the reply is checked against its out
    // arguments.
    Reply call(const QString& method, const QVariantList& arguments = {}) const;

    // The same call without waiting: done gets the reply (or the time-out's failure) later, on
    // the thread of context, which must be the calling thread; nothing runs when context is
    // gone first. A call refused before sending is answered the same way, never at once.
    void callAsync(const QString& method, const QVariantList& arguments, QObject* context,
                   std::function<void(const Reply&)> done) const;

    // Starts the service by bus activation (or finds it running) within the bound.
    Reply start(std::chrono::milliseconds bound = Connection::kActivationTimeout) const;

    // Whether the service's name has an owner now.
    bool isRunning() const;

private:
    // The message of a call, or the failure that refuses it before sending.
    std::optional<Reply> prepare(const QString& method, const QVariantList& arguments,
                                 QDBusMessage& message) const;
    Reply checked(const QString& method, Reply reply) const;

    Connection connection_;
    QString service_;
    QString path_;
    Interface interface_;
    std::chrono::milliseconds timeout_;
};

} // namespace qdx::dbus
