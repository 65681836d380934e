/*
 * Wraps a Qt D-Bus connection in a shared pointer, so copies of a Connection share one bus object.
 * Requests to the bus daemon go through callBus, which sends a method call to the bus itself and
 * waits no longer than the given bound.
 */
#include "platform/dbus/Connection.h"

#include "platform/dbus/Marshal.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>

namespace qdx::dbus {

namespace {

constexpr uint kDoNotQueue = 4;                      // RequestName flag
constexpr uint kPrimaryOwner = 1, kAlreadyOwner = 4; // RequestName answers
constexpr char kBusService[] = "org.freedesktop.DBus";
constexpr char kBusPath[] = "/org/freedesktop/DBus";

} // namespace

Connection::Connection(std::shared_ptr<QDBusConnection> bus, QString name)
    : bus_(std::move(bus)), name_(std::move(name)) {}

Connection Connection::session() {
    // No name is stored, so close() leaves the shared session bus alone.
    return Connection(std::make_shared<QDBusConnection>(QDBusConnection::sessionBus()), {});
}

Connection Connection::open(const QString& address, const QString& name) {
    return Connection(
        std::make_shared<QDBusConnection>(QDBusConnection::connectToBus(address, name)), name);
}

void Connection::close() {
    // Only a connection made by open() carries a name; copies keep their shared pointer after the
    // disconnect.
    if (!name_.isEmpty())
        QDBusConnection::disconnectFromBus(name_);
}

bool Connection::isConnected() const {
    return bus_->isConnected();
}

QString Connection::errorText() const {
    const QDBusError error = bus_->lastError();
    // An invalid error means none was recorded, so the text is empty.
    return error.isValid() ? error.message() : QString();
}

QString Connection::uniqueName() const {
    return bus_->baseService();
}

Reply Connection::callBus(const QString& method, const QVariantList& arguments,
                          std::chrono::milliseconds bound) const {
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kBusService),
                                                       QString::fromLatin1(kBusPath),
                                                       QString::fromLatin1(kBusService), method);
    call.setArguments(arguments);
    return detail::callBlocking(*bus_, call, bound);
}

bool Connection::requestName(const QString& name, QString* error) const {
    // The flag is a uint constant, so the QVariant carries the unsigned value that RequestName's
    // (su) signature expects.
    const Reply reply = callBus(QStringLiteral("RequestName"), {name, kDoNotQueue});
    // A failed call or an empty answer becomes 0, which matches neither accepted answer, so the
    // function then returns false.
    const uint answer = reply.ok() && !reply.values.isEmpty() ? reply.values[0].toUInt() : 0;
    if (answer == kPrimaryOwner || answer == kAlreadyOwner)
        return true;
    if (error)
        *error =
            reply.ok() ? name + QLatin1String(" is owned by another connection") : reply.errorText;
    return false;
}

bool Connection::releaseName(const QString& name) const {
    return callBus(QStringLiteral("ReleaseName"), {name}).ok();
}

QString Connection::nameOwner(const QString& name) const {
    const Reply reply = callBus(QStringLiteral("GetNameOwner"), {name});
    // An error reply and an empty answer both give an empty string.
    return reply.ok() && !reply.values.isEmpty() ? reply.values[0].toString() : QString();
}

Reply Connection::startService(const QString& name, std::chrono::milliseconds bound) const {
    // 0u keeps the flags argument unsigned, as the (su) signature needs.
    return callBus(QStringLiteral("StartServiceByName"), {name, 0u}, bound);
}

bool Connection::setActivationEnvironment(const QMap<QString, QString>& variables,
                                          QString* error) const {
    // Registering the type lets Qt D-Bus marshal the map as a dictionary of strings; it runs
    // before the map is wrapped in a QVariant.
    qDBusRegisterMetaType<QMap<QString, QString>>();
    const Reply reply =
        callBus(QStringLiteral("UpdateActivationEnvironment"), {QVariant::fromValue(variables)});
    if (!reply.ok() && error)
        *error = reply.errorText;
    return reply.ok();
}

bool Connection::emitSignal(const QString& path, const QString& interface, const QString& name,
                            const QVariantList& arguments) const {
    QDBusMessage signal = QDBusMessage::createSignal(path, interface, name);
    signal.setArguments(arguments);
    // True means the message was queued for sending, not that any listener received it.
    return bus_->send(signal);
}

} // namespace qdx::dbus
