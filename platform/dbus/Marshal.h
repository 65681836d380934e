#pragma once
// Inside platform/dbus only: between Qt D-Bus messages and this library's types.

#include "platform/dbus/Interface.h"
#include "platform/dbus/Reply.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <chrono>

namespace qdx::dbus::detail {

// Converts each value to its argument's D-Bus type (an int given for a "u", a double
// returned for an "i"); false with the reason when the count or a value does not fit.
bool conform(QVariantList& values, const QList<Argument>& arguments, QString* why);

// Whether the values are exactly of the arguments' D-Bus types, as a reply must be.
bool matches(const QVariantList& values, const QList<Argument>& arguments);

// Sends a call and waits for its answer, at most bound, without an event loop.
Reply callBlocking(const QDBusConnection& bus, const QDBusMessage& call,
                   std::chrono::milliseconds bound);

} // namespace qdx::dbus::detail
