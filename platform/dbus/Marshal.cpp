/*
 * Checks value lists against argument lists, converting them where needed, and makes one blocking
 * bus call whose outcome becomes a Reply.
 */
#include "platform/dbus/Marshal.h"

#include <QDBusMetaType>

namespace qdx::dbus::detail {

bool conform(QVariantList& values, const QList<Argument>& arguments, QString* why) {
    // The counts must match first; why must not be null, because it is written without a check.
    if (values.size() != arguments.size()) {
        *why = QStringLiteral("%1 values where %2 belong").arg(values.size()).arg(arguments.size());
        return false;
    }
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QMetaType type =
            QDBusMetaType::signatureToMetaType(arguments[i].type.toLatin1().constData());
        // Each value is converted in place to its argument's type, so an int 2 for "d" becomes
        // 2.0; a value that cannot convert is reported by its 1-based position.
        if (values[i].metaType() != type && !values[i].convert(type)) {
            *why =
                QStringLiteral("value %1 is not of type \"%2\"").arg(i + 1).arg(arguments[i].type);
            return false;
        }
    }
    return true;
}

bool matches(const QVariantList& values, const QList<Argument>& arguments) {
    if (values.size() != arguments.size())
        return false;
    for (qsizetype i = 0; i < values.size(); ++i)
        if (values[i].metaType() !=
            QDBusMetaType::signatureToMetaType(arguments[i].type.toLatin1().constData()))
            return false;
    return true;
}

Reply callBlocking(const QDBusConnection& bus, const QDBusMessage& call,
                   std::chrono::milliseconds bound) {
    // QDBus::Block waits without running the event loop, so no other message is handled during the
    // wait.
    const QDBusMessage answer = bus.call(call, QDBus::Block, int(bound.count()));
    if (answer.type() == QDBusMessage::ReplyMessage)
        return Reply{answer.arguments(), {}, {}};
    if (answer.type() == QDBusMessage::ErrorMessage)
        return Reply::failure(answer.errorName(), answer.errorMessage());
    // Any other message type gives the generic failure name and names the method.
    return Reply::failure(QString::fromLatin1(kErrorFailed),
                          QStringLiteral("no answer to %1").arg(call.member()));
}

} // namespace qdx::dbus::detail
