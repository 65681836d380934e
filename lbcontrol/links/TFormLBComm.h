#pragma once
// The remote-control server of the LB control program: one TCP client at a time reads the
// latest trough-1 values and drives the trough-1 barrier as an operator would, by pressing the
// barrier window's buttons and writing the trough-1 parameter row (RemoteTrough). Requests and
// answers are XML "LB_packet" documents in the framing of RemotePacket.h. Main thread only.
//
// The wire has no login and a client moves a barrier, so the server listens on 127.0.0.1 unless
// the current user's setting "RemoteControlAddresses" names the addresses to listen on.

#include "lbcontrol/engine/LinkViews.h"
#include "lbcontrol/links/RemoteTrough.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>

class QDomElement;
class QTcpServer;
class QTcpSocket;

namespace qdx::lblinks {

struct RemoteControlSettings {
    static constexpr quint16 kDefaultPort = 8425;

    // Empty: the server does not listen (the handlers still answer HandleMessage).
    QStringList addresses{QStringLiteral("127.0.0.1")};
    quint16 port = kDefaultPort; // 0: one the system chooses

    // The current user's "SOFTWARE\Qdx\Orvel\1.0": string "RemoteControlAddresses" (addresses
    // separated by commas, semicolons or blanks; empty or absent: 127.0.0.1) and DWORD
    // "RemoteControlPort" (absent: 8425).
    static RemoteControlSettings fromRegistry();
};

// The wanted items of a data request, in the answer's order.
enum RemoteItem : int {
    kSurfacePressure,
    kBarrierPosition,
    kArea,
    kMma,
    kTemperature,
    kSurfacePotential,
    kPh,
    kAdc,
    kRemoteItems
};

class TFormLBComm : public QObject, public lbengine::RemoteControlView {
    Q_OBJECT
public:
    // Listens at once; addresses it cannot listen on are shown in one box (caption "Warning")
    // and the program runs on without them.
    TFormLBComm(RemoteTrough& trough, const RemoteControlSettings& settings,
                QObject* parent = nullptr);
    ~TFormLBComm() override;

    // The port of the first address listened on; 0 when none.
    quint16 serverPort() const;
    bool hasClient() const { return client_ != nullptr; }

    // Trough 1's latest values, from the per-sample handler.
    void SetValues(const lbengine::RemoteValues& values) override;

    // One request's XML text; the answer goes to the client that asked (and into sendStream).
    void HandleMessage(const QByteArray& text);
    void HandleDataRequest(const QDomElement& request);
    void SendDataResponse(const QString& id, const std::array<bool, kRemoteItems>& wanted);
    void HandleControlRequest(const QDomElement& request);
    // The item handlers: false after they have sent a fault.
    bool SetBarrierState(const QString& id, const QDomElement& item);
    bool SetTarget(const QString& id, const QDomElement& item);
    bool SetBarrierSpeed(const QString& id, const QDomElement& item);
    bool SetBarrierFeedback(const QString& id, const QDomElement& item);
    bool ZeroBalance(const QString& id, const QDomElement& item);
    bool ZeroBarrier(const QString& id, const QDomElement& item);
    bool QueryBarrierState(const QString& id, const QDomElement& item);
    void SendControlResponse(const QString& id, const QString& text);
    void SendFaultResponse(const QString& id, const QString& message);

    // The last packet sent, header included.
    const QByteArray& sendStream() const { return sendStream_; }
    // The counter the next packet carries.
    std::uint32_t counter() const { return counter_; }

private:
    void listen(const RemoteControlSettings& settings);
    void ServerSocketClientConnect(QTcpServer* server);
    void ServerSocketClientRead();
    void ServerSocketClientDisconnect(QTcpSocket* socket);
    void closeClient();
    void sendResponse(const QString& kind, const QString& id,
                      const std::function<void(QDomElement&)>& fill);
    bool setParameter(const QString& id, const QDomElement& item, const QString& field,
                      double minimum, const QString& name);

    RemoteTrough& trough_;
    QList<QTcpServer*> servers_;
    QTcpSocket* client_ = nullptr;
    std::array<double, kRemoteItems> values_{};
    QByteArray receiveBuffer_;
    QByteArray sendStream_;
    std::uint32_t counter_ = 0;
    // Each connection and disconnection starts a new one: an answer goes only to the
    // connection whose request it answers, even if a box let that client go meanwhile.
    int connection_ = 0;
    int replyConnection_ = 0;
    // A request is being served: reads that arrive meanwhile (a box's event loop) wait.
    bool serving_ = false;
    QString controlAnswer_;
};

} // namespace qdx::lblinks
