#include "platform/dbus/Proxy.h"

#include "platform/dbus/Marshal.h"

#include <QDBusError>

namespace qdx::dbus {

Proxy::Proxy(Connection connection, QString service, QString path, Interface interface,
             std::chrono::milliseconds timeout)
    : connection_(std::move(connection)), service_(std::move(service)), path_(std::move(path)),
      interface_(std::move(interface)), timeout_(timeout) {}

Reply Proxy::call(const QString& method, const QVariantList& arguments) const {
    const Member* member = interface_.method(method);
    if (!member)
        return Reply::failure(QDBusError::errorString(QDBusError::UnknownMethod),
                              QLatin1String("no method ") + method + QLatin1String(" in ") +
                                  interface_.name());
    QVariantList values = arguments;
    QString why;
    if (!detail::conform(values, member->in, &why))
        return Reply::failure(QDBusError::errorString(QDBusError::InvalidArgs),
                              method + QLatin1String(": ") + why);

    QDBusMessage call = QDBusMessage::createMethodCall(service_, path_, interface_.name(), method);
    call.setArguments(values);
    // A plain call must find the service running: starting it is start()'s job alone.
    call.setAutoStartService(false);
    Reply reply = detail::callBlocking(*connection_.bus_, call, timeout_);
    if (reply.ok() && !detail::matches(reply.values, member->out))
        return Reply::failure(QString::fromLatin1(kErrorUnexpectedReply),
                              method + QLatin1String(" answered with values of other types"));
    return reply;
}

Reply Proxy::start(std::chrono::milliseconds bound) const {
    return connection_.startService(service_, bound);
}

bool Proxy::isRunning() const {
    return !connection_.nameOwner(service_).isEmpty();
}

} // namespace qdx::dbus
