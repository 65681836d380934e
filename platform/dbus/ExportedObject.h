#pragma once
// A C++ object served on the bus under one interface read from its XML file. Each method is a
// handler; a call runs its handler on the thread that exported the object, between that
// thread's events, and is always answered: with the handler's values, or with an error reply
// whose text is what the handler threw. A call that does not match the interface (unknown
// member, wrong argument types) is refused before any handler runs.

#include "platform/dbus/Connection.h"
#include "platform/dbus/Interface.h"

#include <QString>
#include <QVariantList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QDBusMessage;

namespace qdx::dbus {

// The answer to one call, sent when the handler chooses; a call never answered runs into its
// caller's time-out.
class DeferredReply {
public:
    // The out values; values that do not fit the method's out arguments become an error reply.
    void send(QVariantList values = {});
    void fail(const QString& text);
    bool answered() const;

private:
    friend class ExportedObject;
    struct State;
    explicit DeferredReply(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

class ExportedObject {
public:
    using Handler = std::function<QVariantList(const QVariantList& arguments)>;
    using DeferredHandler = std::function<void(const QVariantList& arguments, DeferredReply)>;

    explicit ExportedObject(Interface interface);
    ~ExportedObject(); // unexports; destroy it on the thread that exported it
    ExportedObject(const ExportedObject&) = delete;
    ExportedObject& operator=(const ExportedObject&) = delete;

    const Interface& interface() const { return interface_; }

    // Serves a method by a handler whose returned values are the reply; throws
    // std::invalid_argument when the interface has no such method.
    void handle(const QString& method, Handler handler);
    // Serves a method whose handler answers through the DeferredReply, now or later.
    void handleDeferred(const QString& method, DeferredHandler handler);

    // Serves the object at path; calls then run on the calling thread, which must run an event
    // loop. False with the reason when the path is taken or the connection is down.
    bool exportAt(const Connection& connection, const QString& path, QString* error = nullptr);
    void unexport();

    // Sends one of the interface's signals from the object's path.
    bool emitSignal(const QString& name, const QVariantList& arguments = {}) const;

private:
    class Node;
    void dispatch(const QDBusMessage& call, const QDBusConnection& bus) const;

    Interface interface_;
    std::map<QString, DeferredHandler> handlers_;
    std::unique_ptr<Node> node_;
    std::optional<Connection> connection_;
    QString path_;
};

} // namespace qdx::dbus
