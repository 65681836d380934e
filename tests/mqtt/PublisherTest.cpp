// The publisher against a real broker on a loopback port, read back by the subscriber.

#include "platform/mqtt/Publisher.h"
#include "platform/mqtt/Subscriber.h"
#include "tests/support/Eventually.h"
#include "tests/support/MosquittoBroker.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

using namespace qdx::mqtt;
using namespace qdx::test;
using namespace std::chrono_literals;

namespace {

const QString kHost = QStringLiteral("127.0.0.1");
const QString kTopic = QStringLiteral("qdxlb");

// Ten doubles, little-endian, as the LB program publishes them; NaN of both signs included.
QByteArray tenValues(double first) {
    // Only the first value changes from call to call, so payloads built with different arguments
    // differ in their first eight bytes alone. The negative NaN at index 2 sits at byte offset 16,
    // which the first test reads back.
    const double values[10] = {first,
                               55.5,
                               -std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::quiet_NaN(),
                               0,
                               -0.0,
                               21.25,
                               std::bit_cast<double>(0x7ff8000000000123ull),
                               1e-300,
                               -4.5};
    // The doubles are copied out of memory as raw bytes, so the little-endian layout holds only on
    // a little-endian host; on any other host the build fails.
    static_assert(std::endian::native == std::endian::little);
    // sizeof values is 10 × 8 = 80 bytes, the size the first test asserts.
    return QByteArray(reinterpret_cast<const char*>(values), sizeof values);
}

// Polls until the publisher reports the wanted state. Events are processed on each try so that
// work queued for this thread, such as state-change signals, is delivered between checks.
bool reaches(const Publisher& publisher, Publisher::State state) {
    return eventually([&] {
        QCoreApplication::processEvents();
        return publisher.state() == state;
    });
}

} // namespace

// The payload is compared as a QByteArray, byte by byte, so the NaNs must survive transit exactly;
// a comparison of doubles would treat NaN as unequal to itself.
TEST(Publisher, RetainedPayloadArrivesWholeWithItsNaNs) {
    MosquittoBroker broker;
    Publisher publisher(kHost, broker.port());
    ASSERT_TRUE(reaches(publisher, Publisher::State::Connected))
        << publisher.statusText().toStdString();
    EXPECT_EQ(publisher.url(), QStringLiteral("mqtt://127.0.0.1:%1").arg(broker.port()));

    const QByteArray payload = tenValues(12.5);
    ASSERT_EQ(payload.size(), 80);
    // The last argument marks the message retained; the later reader checks this through
    // message->retained.
    ASSERT_TRUE(publisher.publish(kTopic, payload, true));

    // Once a first reader had it, the broker holds it: a reader that comes later gets the
    // retained copy.
    Subscriber first(kHost, broker.port(), kTopic);
    // The first subscriber waits up to ten seconds for the payload before the later one connects.
    const auto passed = first.next(10s);
    ASSERT_TRUE(passed);
    EXPECT_EQ(passed->payload, payload);
    Subscriber reader(kHost, broker.port(), kTopic);
    const auto message = reader.next(10s);
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->retained);
    EXPECT_EQ(message->topic, kTopic);
    EXPECT_EQ(message->payload, payload);
    double third = 0;
    // Offset 16 is the third double, the negative NaN. It is copied into a double rather than read
    // through a cast of the byte pointer.
    std::memcpy(&third, message->payload.constData() + 16, 8);
    EXPECT_TRUE(std::isnan(third));
    // The sign bit shows that the NaN's sign survived the broker and was not normalised away.
    EXPECT_TRUE(std::signbit(third));
}

// The port is reserved while no broker is listening, so the publisher starts out without a
// connection.
TEST(Publisher, BrokerStartedLaterGetsTheLatestValueAndTheNextOnes) {
    const int port = MosquittoBroker::freePort();
    Publisher publisher(kHost, port);
    publisher.publish(kTopic, tenValues(1), true); // no broker yet: dropped
    // The second retained publish is the latest value; after connecting, the reader must get
    // exactly tenValues(2).
    publisher.publish(kTopic, tenValues(2), true);

    // The broker comes up on the port the publisher is already trying, and the publisher must
    // connect on its own.
    MosquittoBroker broker(port);
    ASSERT_TRUE(reaches(publisher, Publisher::State::Connected))
        << publisher.statusText().toStdString();
    Subscriber reader(kHost, port, kTopic);
    const auto latest = reader.next(10s);
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->payload, tenValues(2));

    // Once connected, publish reports success.
    ASSERT_TRUE(publisher.publish(kTopic, tenValues(3), true));
    const auto next = reader.next(10s);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->payload, tenValues(3));
    EXPECT_FALSE(next->retained) << "a live message to a subscribed reader";
}

// A publish must not block on a pending connection attempt while no broker answers.
TEST(Publisher, PublishWithoutBrokerReturnsAtOnce) {
    Publisher publisher(kHost, MosquittoBroker::freePort());
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i)
        publisher.publish(kTopic, tenValues(i), true);
    // Generous: a publish that waited for a connection attempt would take seconds in all.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    // With no broker the publisher is still connecting after all 100 calls: it neither connected
    // nor gave up.
    EXPECT_EQ(publisher.state(), Publisher::State::Connecting);
}

// Records every stateChanged emission and whether each one ran on the thread that owns the
// publisher.
TEST(Publisher, ConnectionStatesArriveOnTheOwnersThread) {
    MosquittoBroker broker;
    Publisher publisher(kHost, broker.port());
    QList<Publisher::State> states;
    bool onOwnersThread = true;
    QObject::connect(&publisher, &Publisher::stateChanged, [&](Publisher::State state) {
        states << state;
        // The flag stays true only if every emission so far came on the owner's thread.
        onOwnersThread = onOwnersThread && QThread::currentThread() == publisher.thread();
    });
    ASSERT_TRUE(reaches(publisher, Publisher::State::Connected));

    // Stopping the broker drops the live connection. The publisher must fall back to Connecting,
    // and its status text must contain "lost".
    broker.stop();
    ASSERT_TRUE(reaches(publisher, Publisher::State::Connecting));
    EXPECT_TRUE(publisher.statusText().contains(QLatin1String("lost")))
        << publisher.statusText().toStdString();
    // After the broker restarts, the publisher reconnects with no call from the test.
    broker.start();
    ASSERT_TRUE(reaches(publisher, Publisher::State::Connected));

    // Exactly three transitions are expected, so repeated reconnect attempts while the broker is
    // down must not emit Connecting again.
    EXPECT_EQ(states,
              (QList<Publisher::State>{Publisher::State::Connected, Publisher::State::Connecting,
                                       Publisher::State::Connected}));
    EXPECT_TRUE(onOwnersThread);
}
