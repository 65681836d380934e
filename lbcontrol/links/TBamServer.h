#pragma once
// The client of the BAM image service on the session bus (org.qdx.Bam): Connect finds it
// running or starts it, Grab asks it for one image without waiting (the per-sample handler
// calls it while recording a row), and its BamServerEvent, heard only from the current owner
// of the service's name, is passed on as this object's signal. A failed grab is shown once;
// the next failure is shown again only after a grab succeeded.

#include "lbcontrol/engine/BamWindowView.h"
#include "platform/dbus/Connection.h"
#include "platform/dbus/Proxy.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace qdx::dbus {
class OwnerSignal;
}

namespace qdx::lblinks {

class TBamServer : public QObject, public lbengine::BamImageServer {
    Q_OBJECT
public:
    // Writing an image may take the service a while; a grab that is not done by then failed.
    static constexpr std::chrono::milliseconds kGrabTimeout{5000};

    explicit TBamServer(dbus::Connection connection = dbus::Connection::session(),
                        QObject* parent = nullptr);
    ~TBamServer() override;

    // True when the service runs or the bus could start it; only then are grabs sent and its
    // event heard.
    bool Connect() override;
    bool connected() const { return proxy_.has_value(); }
    // Sends Grab(fileName, format) (format 1 BMP, 0 JPG; an empty name lets the service name
    // the image) and returns at once.
    void Grab(const QString& fileName, int format) override;
    // Grabs sent and not yet answered.
    int pendingGrabs() const { return pending_; }

signals:
    // The service asks for a grab now.
    void BamServerEvent();

private:
    void grabDone(const dbus::Reply& reply);

    dbus::Connection connection_;
    std::optional<dbus::Proxy> proxy_;
    std::unique_ptr<dbus::OwnerSignal> event_;
    int pending_ = 0;
    bool failureShown_ = false;
};

} // namespace qdx::lblinks
