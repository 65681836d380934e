// "DataSocket Info" against a real broker on a loopback port: the payload's layout, the URL and
// status it shows, the retained message a reader finds, and a broker that comes up later.

#include "devlink/RegistryValues.h"
#include "lbcontrol/links/TFormSender.h"
#include "platform/mqtt/Subscriber.h"
#include "platform/registry/Registry.h"
#include "tests/lblinks/PublishedValues.h"
#include "tests/support/MosquittoBroker.h"
#include "tests/support/PumpEvents.h"

#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

using namespace qdx;
using namespace qdx::lblinks;
using namespace qdx::test;
using namespace std::chrono_literals;
using lblinks::testing::decoded;

namespace {

const lbengine::SenderValues kValues = {
    12.5, 21870.0, 24.2, std::numeric_limits<double>::quiet_NaN(), -std::nan(""), 0, 21.5,
    6.93, -0.125,  1.5};

// Bit for bit, so NaNs compare with their sign.
void expectSameBits(const std::array<double, 10>& got, const lbengine::SenderValues& want) {
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(std::bit_cast<std::uint64_t>(got[i]), std::bit_cast<std::uint64_t>(want[i]))
            << "value " << i;
}

} // namespace

TEST(Sender, ThePayloadIsTenLittleEndianDoublesWithTheirNaNs) {
    const QByteArray payload = TFormSender::payload(kValues);
    ASSERT_EQ(payload.size(), 80);
    EXPECT_EQ(payload.left(8).toHex(), "0000000000002940"); // 12.5
    expectSameBits(decoded(payload), kValues);
}

TEST(Sender, ThePortComesFromTheRegistryElse1883) {
    EXPECT_EQ(TFormSender::portFromRegistry(), 1883);
    Registry(RegistryHive::CurrentUser)
        .writeDword(QString::fromLatin1(devlink::kOrvelKey), "DataSocketPort", 11883);
    EXPECT_EQ(TFormSender::portFromRegistry(), 11883);
}

TEST(Sender, AReaderFindsTheRetainedValuesAndTheWindowShowsTheConnection) {
    MosquittoBroker broker;
    TFormSender sender(broker.port());
    EXPECT_EQ(sender.windowTitle(), "DataSocket Info");
    const QString url = QStringLiteral("mqtt://127.0.0.1:%1/qdxlb").arg(broker.port());
    EXPECT_EQ(sender.url(), url);
    EXPECT_EQ(sender.findChild<QLabel*>("LUrl")->text(), url);
    ASSERT_TRUE(pumpUntil([&] { return sender.statusText().startsWith("Connected"); }))
        << sender.statusText().toStdString();
    EXPECT_EQ(sender.findChild<QLineEdit*>("EStatus")->text(), sender.statusText());

    // The publish is on its way once SendData returns: a first reader sees it arrive, so the
    // broker holds it before the second reader comes.
    mqtt::Subscriber first(QStringLiteral("127.0.0.1"), broker.port(), QStringLiteral("qdxlb"));
    sender.SendData(kValues);
    ASSERT_TRUE(first.next(10s).has_value());
    // A reader that comes afterwards gets the broker's stored value.
    mqtt::Subscriber reader(QStringLiteral("127.0.0.1"), broker.port(), QStringLiteral("qdxlb"));
    const auto message = reader.next(10s);
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(message->topic, "qdxlb");
    EXPECT_TRUE(message->retained);
    ASSERT_EQ(message->payload.size(), 80);
    expectSameBits(decoded(message->payload), kValues);

    broker.stop();
    EXPECT_TRUE(pumpUntil([&] { return !sender.statusText().startsWith("Connected"); }));
}

TEST(Sender, ABrokerStartedLaterGetsTheLatestValues) {
    const int port = MosquittoBroker::freePort();
    TFormSender sender(port);
    for (int i = 0; i < 100; ++i)
        sender.SendData(kValues);
    lbengine::SenderValues latest = kValues;
    latest[0] = 33.25;
    sender.SendData(latest);

    MosquittoBroker broker(port);
    ASSERT_TRUE(pumpUntil([&] { return sender.statusText().startsWith("Connected"); }, 30s))
        << sender.statusText().toStdString();
    mqtt::Subscriber reader(QStringLiteral("127.0.0.1"), port, QStringLiteral("qdxlb"));
    const auto message = reader.next(10s);
    ASSERT_TRUE(message.has_value());
    expectSameBits(decoded(message->payload), latest);
}
