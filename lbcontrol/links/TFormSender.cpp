#include "lbcontrol/links/TFormSender.h"

#include "ui_TFormSender.h"

#include "devlink/RegistryValues.h"
#include "platform/registry/Registry.h"

#include <QtEndian>

#include <bit>
#include <stdexcept>

namespace qdx::lblinks {

namespace {
const QString kTopic = QStringLiteral("qdxlb");
const QString kBrokerHost = QStringLiteral("127.0.0.1");
} // namespace

int TFormSender::portFromRegistry() {
    const auto port =
        Registry(RegistryHive::CurrentUser)
            .readDword(QString::fromLatin1(devlink::kOrvelKey), QStringLiteral("DataSocketPort"));
    // With no stored DWORD the publisher's own default port is used.
    return port ? static_cast<int>(*port) : mqtt::Publisher::kDefaultPort;
}

QByteArray TFormSender::payload(const lbengine::SenderValues& values) {
    // Each double takes eight bytes, so ten values make 80. The buffer is left uninitialized
    // because the loop below overwrites every byte.
    QByteArray bytes(qsizetype(values.size() * sizeof(double)), Qt::Uninitialized);
    char* out = bytes.data();
    for (double value : values) {
        // bit_cast keeps the exact bit pattern, NaN included, and qToLittleEndian writes it
        // little-endian whatever the host's byte order.
        qToLittleEndian(std::bit_cast<quint64>(value), out);
        out += sizeof(double);
    }
    return bytes;
}

TFormSender::TFormSender(int port, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::TFormSender>()), publisher_(kBrokerHost, port) {
    // The check comes before setupUi, so a failing constructor leaves no half-built form.
    if (publisher_.state() == mqtt::Publisher::State::Disconnected)
        throw std::runtime_error(publisher_.statusText().toStdString());
    ui_->setupUi(this);
    ui_->LUrl->setText(url());
    ui_->EStatus->setText(publisher_.statusText());
    connect(&publisher_, &mqtt::Publisher::stateChanged, this,
            &TFormSender::CWDataSocket1StatusUpdated);
}

TFormSender::~TFormSender() = default;

QString TFormSender::url() const {
    return publisher_.url() + QLatin1Char('/') + kTopic;
}

QString TFormSender::statusText() const {
    // The label is read back, so this is the last text the publisher reported.
    return ui_->EStatus->text();
}

void TFormSender::SendData(const lbengine::SenderValues& values) {
    publisher_.publish(kTopic, payload(values), true);
}

void TFormSender::CWDataSocket1StatusUpdated(mqtt::Publisher::State, const QString& text) {
    ui_->EStatus->setText(text);
}

} // namespace qdx::lblinks
