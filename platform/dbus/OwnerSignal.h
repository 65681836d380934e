#pragma once
// Hears one signal of a service, and only when the current owner of the service's well-known
// name sent it: any connection on the bus can send a signal with the same path, interface and
// member, so the sender's unique name is checked against the name's owner, which is followed
// as it changes. Signals arrive on the thread that made this object.

#include "platform/dbus/Connection.h"

#include <QObject>
#include <QString>
#include <QVariantList>

#include <memory>

namespace qdx::dbus {

class OwnerSignal : public QObject {
    Q_OBJECT
public:
    OwnerSignal(const Connection& connection, const QString& service, const QString& path,
                const QString& interface, const QString& signal, QObject* parent = nullptr);
    ~OwnerSignal() override;

    // False when the bus refused the subscription (connection down).
    bool isSubscribed() const { return subscribed_; }
    // The unique name whose signals are heard now; empty while the name has no owner.
    const QString& owner() const { return owner_; }

signals:
    void received(const QVariantList& arguments);

private:
    class Receiver;
    friend class Receiver;

    Connection connection_;
    QString service_;
    QString owner_;
    bool subscribed_ = false;
    std::unique_ptr<Receiver> receiver_;
};

} // namespace qdx::dbus
