#include "platform/dbus/OwnerSignal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>

namespace qdx::dbus {

// Qt D-Bus delivers a signal only to a slot; this object holds it.
class OwnerSignal::Receiver : public QObject {
    Q_OBJECT
public:
    explicit Receiver(OwnerSignal& owner) : owner_(owner) {}

public slots:
    void onSignal(const QDBusMessage& message) {
        // message.service() is the sender's unique name, whatever names it also owns.
        if (!owner_.owner_.isEmpty() && message.service() == owner_.owner_)
            emit owner_.received(message.arguments());
    }

private:
    OwnerSignal& owner_;
};

OwnerSignal::OwnerSignal(const Connection& connection, const QString& service, const QString& path,
                         const QString& interface, const QString& signal, QObject* parent)
    : QObject(parent), connection_(connection), service_(service),
      receiver_(std::make_unique<Receiver>(*this)) {
    auto* watcher = new QDBusServiceWatcher(service, *connection_.bus_,
                                            QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) { owner_ = newOwner; });
    // No sender in the match rule: the bus would filter by the name's owner at send time, but
    // the check that counts is ours, against the owner as we know it.
    subscribed_ = connection_.bus_->connect(QString(), path, interface, signal, receiver_.get(),
                                            SLOT(onSignal(QDBusMessage)));
    // Asked after both subscriptions, so a change in between is seen by the watcher.
    owner_ = connection_.nameOwner(service);
}

OwnerSignal::~OwnerSignal() = default;

} // namespace qdx::dbus

#include "OwnerSignal.moc"
