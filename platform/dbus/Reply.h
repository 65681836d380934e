#pragma once
// The outcome of one call on the bus: the returned values, or the D-Bus error's name and text.

#include <QString>
#include <QVariantList>

namespace qdx::dbus {

struct Reply {
    QVariantList values;
    QString errorName; // empty on success, e.g. "org.freedesktop.DBus.Error.NoReply"
    QString errorText; // the error message as the peer or the bus gave it

    bool ok() const { return errorName.isEmpty(); }
    // The call timed out (the peer is hung or too slow).
    bool timedOut() const;
    // The name has no owner (the service is not running and was not started).
    bool serviceUnknown() const;

    static Reply failure(const QString& name, const QString& text) { return {{}, name, text}; }
};

// Error names this library gives on its own.
inline constexpr char kErrorFailed[] = "org.freedesktop.DBus.Error.Failed";
inline constexpr char kErrorUnexpectedReply[] = "org.qdx.Error.UnexpectedReply";

} // namespace qdx::dbus
