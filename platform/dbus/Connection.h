#pragma once
// A connection to a message bus: the session bus of this process, or a connection of its own
// (a fake service and its client inside one test process must not share one, or the client's
// blocking call would be delivered locally). Every bus call here is bounded.

#include "platform/dbus/Reply.h"

#include <QMap>
#include <QString>
#include <QVariantList>

#include <chrono>
#include <memory>

class QDBusConnection;

namespace qdx::dbus {

class Connection {
public:
    static constexpr std::chrono::milliseconds kBusCallTimeout{500};
    static constexpr std::chrono::milliseconds kActivationTimeout{10000};

    // The session bus ($DBUS_SESSION_BUS_ADDRESS), shared by the whole process.
    static Connection session();
    // A new connection to the bus at address, known in this process as name; close() ends it.
    static Connection open(const QString& address, const QString& name);

    // Ends a connection made by open(); the session bus stays.
    void close();

    bool isConnected() const;
    // Why the connection is not up.
    QString errorText() const;
    // This connection's unique name on the bus (":1.42").
    QString uniqueName() const;

    // Takes a well-known name without queueing; false with the reason when it is owned already.
    bool requestName(const QString& name, QString* error = nullptr) const;
    bool releaseName(const QString& name) const;
    // The unique name of the name's current owner; empty when it has none.
    QString nameOwner(const QString& name) const;

    // Asks the bus to start the service of a name from its activation file and waits until it
    // owns the name (or already ran); the values hold the bus's answer (1 started, 2 running).
    Reply startService(const QString& name,
                       std::chrono::milliseconds bound = kActivationTimeout) const;

    // Variables that programs started by the bus from now on get in their environment.
    bool setActivationEnvironment(const QMap<QString, QString>& variables,
                                  QString* error = nullptr) const;

    // Sends a signal from this connection; any connection may, which is why listeners check
    // the sender (OwnerSignal).
    bool emitSignal(const QString& path, const QString& interface, const QString& name,
                    const QVariantList& arguments = {}) const;

private:
    friend class ExportedObject;
    friend class Proxy;
    friend class OwnerSignal;

    Connection(std::shared_ptr<QDBusConnection> bus, QString name);
    Reply callBus(const QString& method, const QVariantList& arguments,
                  std::chrono::milliseconds bound = kBusCallTimeout) const;

    std::shared_ptr<QDBusConnection> bus_;
    QString name_; // of an opened connection
};

} // namespace qdx::dbus
