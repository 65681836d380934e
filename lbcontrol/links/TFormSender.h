#pragma once
// "DataSocket Info": publishes the live values once a second (the per-sample handler decides
// when) as one retained MQTT message, topic "qdxlb", on the broker of this machine, and shows
// where to and how the connection stands. Publishing never waits on the network: without a
// broker a message is dropped, and the latest one goes out again as soon as one is reachable.

#include "lbcontrol/engine/LinkViews.h"
#include "platform/mqtt/Publisher.h"

#include <QByteArray>
#include <QWidget>

#include <memory>

namespace qdx::lblinks {

namespace Ui {
class TFormSender;
}

class TFormSender : public QWidget, public lbengine::DataSenderView {
    Q_OBJECT
public:
    // The current user's DWORD "DataSocketPort" under "SOFTWARE\Qdx\Orvel\1.0", else 1883.
    static int portFromRegistry();
    // The ten values, little-endian doubles in their order (80 bytes, NaN kept).
    static QByteArray payload(const lbengine::SenderValues& values);

    // std::runtime_error when no MQTT client can be made: the program then runs without
    // publishing.
    explicit TFormSender(int port = portFromRegistry(), QWidget* parent = nullptr);
    ~TFormSender() override;

    // "mqtt://127.0.0.1:<port>/qdxlb"
    QString url() const;
    QString statusText() const;

    void SendData(const lbengine::SenderValues& values) override;

private:
    void CWDataSocket1StatusUpdated(mqtt::Publisher::State state, const QString& text);

    std::unique_ptr<Ui::TFormSender> ui_;
    mqtt::Publisher publisher_;
};

} // namespace qdx::lblinks
