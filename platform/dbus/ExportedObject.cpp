/*
 * Serves one object path: exportAt registers a Node with Qt D-Bus, the Node passes method calls to
 * dispatch, and dispatch checks each call against the Interface before it runs the stored handler.
 * Handlers answer through a DeferredReply whose State all its copies share, so the answer can come
 * later and goes out at most once.
 */
#include "platform/dbus/ExportedObject.h"

#include "platform/dbus/Marshal.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <exception>
#include <stdexcept>

namespace qdx::dbus {

struct DeferredReply::State {
    QDBusConnection bus;
    QDBusMessage call;
    QList<Argument> out;
    // Set by the first send or fail; any later call does nothing.
    bool answered = false;
};

void DeferredReply::send(QVariantList values) {
    if (state_->answered)
        return;
    QString why;
    // conform may convert the values in place, for example an int returned for a "d" argument
    // becomes a double; values that do not fit go back as an error reply instead.
    if (!detail::conform(values, state_->out, &why)) {
        fail(state_->call.member() + QLatin1String(" returned an unfit reply: ") + why);
        return;
    }
    state_->answered = true;
    // A call sent without wanting a reply is still marked answered; only nothing goes on the wire.
    if (state_->call.isReplyRequired())
        state_->bus.send(state_->call.createReply(values));
}

void DeferredReply::fail(const QString& text) {
    if (state_->answered)
        return;
    state_->answered = true;
    if (state_->call.isReplyRequired())
        state_->bus.send(state_->call.createErrorReply(QString::fromLatin1(kErrorFailed), text));
}

bool DeferredReply::answered() const {
    return state_->answered;
}

// What Qt D-Bus calls for every message to the path; it lives on the exporting thread, which
// is where Qt delivers the calls.
class ExportedObject::Node : public QDBusVirtualObject {
public:
    explicit Node(const ExportedObject& owner) : owner_(owner) {}

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& bus) override {
        if (message.type() != QDBusMessage::MethodCallMessage)
            return false;
        const QString interface = message.interface();
        if (interface.startsWith(QLatin1String("org.freedesktop.DBus.")))
            return false; // Qt answers introspection and the standard interfaces
        // A call with an empty interface also reaches dispatch, which accepts it.
        owner_.dispatch(message, bus);
        return true;
    }

    QString introspect(const QString&) const override {
        return owner_.interface().introspectionXml();
    }

private:
    const ExportedObject& owner_;
};

ExportedObject::ExportedObject(Interface interface) : interface_(std::move(interface)) {}

ExportedObject::~ExportedObject() {
    unexport();
}

void ExportedObject::handle(const QString& method, Handler handler) {
    handleDeferred(
        method, [handler = std::move(handler)](const QVariantList& arguments, DeferredReply reply) {
            // The handler runs inside dispatch's try block, so a throw becomes an error reply;
            // otherwise its values are sent at once.
            reply.send(handler(arguments));
        });
}

void ExportedObject::handleDeferred(const QString& method, DeferredHandler handler) {
    if (!interface_.method(method))
        throw std::invalid_argument(
            (interface_.name() + QLatin1String(" has no method ") + method).toStdString());
    // A later handler for the same method replaces the earlier one.
    handlers_[method] = std::move(handler);
}

bool ExportedObject::exportAt(const Connection& connection, const QString& path, QString* error) {
    // An object has one path at a time: any earlier export ends first, even when this one then
    // fails.
    unexport();
    auto node = std::make_unique<Node>(*this);
    // The node is kept only when registration succeeds; on failure the unique_ptr destroys it.
    if (!connection.bus_->registerVirtualObject(path, node.get())) {
        if (error)
            *error = connection.isConnected()
                         ? path + QLatin1String(" is served already on this connection")
                         : QLatin1String("not connected: ") + connection.errorText();
        return false;
    }
    node_ = std::move(node);
    connection_ = connection;
    path_ = path;
    return true;
}

void ExportedObject::unexport() {
    if (!node_)
        return;
    // The path is unregistered before the node is destroyed, so Qt never holds a pointer to a
    // freed node.
    connection_->bus_->unregisterObject(path_);
    node_.reset();
    connection_.reset();
}

bool ExportedObject::emitSignal(const QString& name, const QVariantList& arguments) const {
    const Member* signal = interface_.signal(name);
    QVariantList values = arguments;
    QString why;
    if (!connection_ || !signal || !detail::conform(values, signal->in, &why))
        return false;
    return connection_->emitSignal(path_, interface_.name(), name, values);
}

void ExportedObject::dispatch(const QDBusMessage& call, const QDBusConnection& bus) const {
    auto refuse = [&](QDBusError::ErrorType type, const QString& text) {
        if (call.isReplyRequired())
            bus.send(call.createErrorReply(type, text));
    };
    // An empty interface passes, because a call may name only its member.
    if (!call.interface().isEmpty() && call.interface() != interface_.name())
        return refuse(QDBusError::UnknownInterface, QLatin1String("no interface ") +
                                                        call.interface() + QLatin1String(" at ") +
                                                        call.path());
    const Member* method = interface_.method(call.member());
    if (!method)
        return refuse(QDBusError::UnknownMethod, QLatin1String("no method ") + call.member() +
                                                     QLatin1String(" in ") + interface_.name());
    // Signatures compare as whole strings: for in arguments "i" then "s" the method takes "is", so
    // a call with (si) is refused with "takes (is), not (si)".
    if (call.signature() != method->inSignature())
        return refuse(QDBusError::InvalidArgs,
                      call.member() + QLatin1String(" takes (") + method->inSignature() +
                          QLatin1String("), not (") + call.signature() + ')');
    const auto handler = handlers_.find(call.member());
    if (handler == handlers_.end())
        return refuse(QDBusError::NotSupported, call.member() + QLatin1String(" is not served"));

    DeferredReply reply(
        std::make_shared<DeferredReply::State>(DeferredReply::State{bus, call, method->out}));
    try {
        handler->second(call.arguments(), reply);
    } catch (const std::exception& e) {
        // If the handler answered before it threw, fail does nothing and the first answer stands.
        reply.fail(QString::fromUtf8(e.what()));
    } catch (...) {
        reply.fail(call.member() + QLatin1String(" failed"));
    }
}

} // namespace qdx::dbus
