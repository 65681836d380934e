// The meter's ISpm object on a private session bus, served by the controller on the test's
// main thread and called by clients on threads of their own (a blocking call to a service on
// the caller's own thread could never be answered).

#include "platform/dbus/Proxy.h"
#include "platform/dbus/SystemInterfaces.h"
#include "plim/SpmImpl.h"
#include "tests/plim/MeterRig.h"
#include "tests/support/PrivateSessionBus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <optional>
#include <stdexcept>
#include <utility>

using namespace qdx;
using namespace qdx::plim;
using namespace qdx::test;

namespace {

constexpr double kPotential = 1500;

// Every call through this proxy carries a five-second timeout, so a call the service never answers
// comes back marked as timed out instead of blocking its client thread for good.
dbus::Proxy spmProxy(const dbus::Connection& connection) {
    return dbus::Proxy(connection, dbus::spm::kService, dbus::spm::kPath, dbus::spmInterface(),
                       std::chrono::seconds(5));
}

// A client with a connection of its own; its calls run on a thread of their own while the
// test's loop serves them.
class Client {
public:
    // Each client's connection gets its own name, "client-" plus a number from a counter shared by
    // all clients, so two clients in one test open differently named connections.
    explicit Client(const PrivateSessionBus& bus)
        : connection_(dbus::Connection::open(QString::fromStdString(bus.address()),
                                             QStringLiteral("client-%1").arg(next_++))),
          proxy_(spmProxy(connection_)) {}
    ~Client() { connection_.close(); }

    // The call runs on a std::async thread while this thread spins the event loop through
    // runUntil, polling the future with a zero wait. The service is served on this same thread, so
    // without the spinning the call could never be answered. get() then hands back the reply.
    dbus::Reply call(const QString& method) {
        auto reply = std::async(std::launch::async, [&] { return proxy_.call(method); });
        EXPECT_TRUE(runUntil(
            [&] { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        return reply.get();
    }
    // A failing reply fails the expectation, with the method and the service's error text. The
    // first returned value is read with value(0), which gives a default QVariant when the reply
    // carries no values.
    QVariant value(const QString& method) {
        const dbus::Reply reply = call(method);
        EXPECT_TRUE(reply.ok()) << method.toStdString() << ": " << reply.errorText.toStdString();
        return reply.values.value(0);
    }

private:
    static inline int next_ = 0;
    dbus::Connection connection_;
    dbus::Proxy proxy_;
};

// The controller's object served on a connection of its own.
struct ServedObject {
    // The target is wrapped in an SpmImpl and served on a connection named "vexel". When serve
    // fails, its error string is printed with the failed expectation.
    ServedObject(const PrivateSessionBus& bus, SpmTarget& target)
        : connection(dbus::Connection::open(QString::fromStdString(bus.address()), "vexel")),
          spm(std::make_unique<SpmImpl>(target)) {
        QString error;
        EXPECT_TRUE(spm->serve(connection, &error)) << error.toStdString();
    }
    // The served object is dropped while its connection is still open, and only then is the
    // connection closed.
    ~ServedObject() {
        spm.reset();
        connection.close();
    }
    dbus::Connection connection;
    std::unique_ptr<SpmImpl> spm;
};

// Members are built in declaration order. The bus comes first, so it exists before served opens a
// connection to it. The rig comes before served, which serves rig.controller.
struct ServedMeter {
    explicit ServedMeter(double potential = 0)
        : rig(plateAt(potential)), served(bus, rig.controller) {}
    PrivateSessionBus bus;
    MeterRig rig;
    ServedObject served;
};

} // namespace

// On an idle meter, Zero answers without error and still starts no sound: the output stream stays
// inactive and the card has produced no frames.
TEST(SpmService, AnIdleMeterAnswersZeroAndStartsNoSound) {
    ServedMeter meter;
    Client client(meter.bus);
    EXPECT_EQ(client.value("Status"), QVariant(0));
    EXPECT_EQ(client.value("SpmValue"), QVariant(0.0));
    EXPECT_EQ(client.value("PlateLevel"), QVariant(0.0));
    EXPECT_EQ(client.value("SignalLevel"), QVariant(0.0));
    EXPECT_TRUE(client.call("Zero").ok());
    EXPECT_FALSE(meter.rig.controller.audioOut().isActive());
    EXPECT_EQ(meter.rig.card.virtualFrames(), 0);
}

TEST(SpmService, ShowAndHideChangeNothing) {
    ServedMeter meter;
    Client client(meter.bus);
    const auto panels = meter.rig.view.panels;
    EXPECT_TRUE(client.call("Show").ok());
    EXPECT_TRUE(client.call("Hide").ok());
    EXPECT_EQ(meter.rig.view.panels, panels);
    EXPECT_EQ(meter.rig.controller.state(), Idle);
}

// The generator's exception text travels back as the error reply. The Status call afterwards shows
// that the service keeps answering after the error.
TEST(SpmService, FreqAnswersTheGeneratorsError) {
    ServedMeter meter;
    Client client(meter.bus);
    const dbus::Reply reply = client.call("Freq");
    EXPECT_FALSE(reply.ok());
    EXPECT_EQ(reply.errorText, "SetParam: Bad parameter");
    EXPECT_TRUE(client.call("Status").ok());
}

// onProcessEvents fires while the operator's RestartMeasurement pauses the audio. The validity
// check makes the nested Restart happen only once, because the nested call spins the event loop
// itself and could re-enter the hook. The nested Restart answers 0, and the operator's restart
// still ends collecting.
TEST(SpmService, RestartAnswersOneForASearchAndZeroForARestartInProgress) {
    ServedMeter meter;
    Client client(meter.bus);
    EXPECT_EQ(client.value("Restart"), QVariant(1));
    QVariant nested;
    // A client's Restart arrives while the operator's restart pauses the audio.
    meter.rig.view.onProcessEvents = [&] {
        if (!nested.isValid())
            nested = client.value("Restart");
    };
    EXPECT_TRUE(meter.rig.controller.RestartMeasurement());
    EXPECT_EQ(nested, QVariant(0));
    EXPECT_EQ(meter.rig.controller.state(), MlsCollecting);
}

namespace {

using StatusPair = std::pair<QString, QString>;

// A measuring meter and two clients, one that stops it and one that restarts it, each call
// arriving while the other's pauses the audio.
class CrossedRequests : public ::testing::Test {
protected:
    // With the gain check off, the meter reaches operation sooner. The restarting client's Restart
    // must answer 1, and the meter must become operational before each test starts.
    void SetUp() override {
        controller.setGainCheck(false);
        ASSERT_EQ(restarting.value("Restart"), QVariant(1));
        ASSERT_TRUE(meter.rig.untilOperational());
    }
    // The statuses the meter showed last, older first.
    StatusPair lastTwoStatuses() const {
        // With fewer than two statuses shown, the result is an empty pair, which matches none of
        // the expected pairs.
        const std::vector<QString>& statuses = meter.rig.view.statuses;
        if (statuses.size() < 2)
            return {};
        return {statuses[statuses.size() - 2], statuses.back()};
    }

    // The meter is declared before both clients, because each client connects to the meter's bus
    // while it is being constructed.
    ServedMeter meter{kPotential};
    Client stopping{meter.bus};
    Client restarting{meter.bus};
    MeasurementController& controller = meter.rig.controller;
};

} // namespace

// Stop pauses the audio, and the restarting client's call arrives during that pause. It answers 1,
// and the search begins once the stop is done: both streams are active, the statuses run "Paused",
// then "Find Resonance". Status reads 0 until the meter is operational again, then 1, and no
// prompt is shown.
TEST_F(CrossedRequests, ARestartThatArrivesWhileAnotherClientStopsSearchesOnceTheStopHasFinished) {
    QVariant nested;
    meter.rig.view.onProcessEvents = [&] {
        if (!nested.isValid())
            nested = restarting.value("Restart");
    };
    EXPECT_TRUE(stopping.call("Stop").ok());
    EXPECT_EQ(nested, QVariant(1));
    EXPECT_TRUE(controller.state() == MlsPriming || controller.state() == MlsCollecting)
        << controller.state();
    EXPECT_TRUE(controller.audioOut().isActive());
    EXPECT_TRUE(controller.audioIn().isActive());
    EXPECT_EQ(lastTwoStatuses(), (StatusPair{"Paused", "Find Resonance"}));
    EXPECT_EQ(stopping.value("Status"), QVariant(0));
    ASSERT_TRUE(meter.rig.untilOperational());
    EXPECT_EQ(stopping.value("Status"), QVariant(1));
    EXPECT_TRUE(meter.rig.prompt.shown().empty());
}

// Here the Stop arrives during the Restart's pause. The Restart still answers 1, but the meter
// then stops: it ends Idle with both streams inactive, and both clients see Status 0.
TEST_F(CrossedRequests,
       AStopThatArrivesWhileAnotherClientRestartsStopsTheMeterOnceTheRestartHasFinished) {
    std::optional<dbus::Reply> stopped;
    meter.rig.view.onProcessEvents = [&] {
        if (!stopped)
            stopped = stopping.call("Stop");
    };
    EXPECT_EQ(restarting.value("Restart"), QVariant(1));
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(stopped->ok());
    EXPECT_EQ(controller.state(), Idle);
    EXPECT_FALSE(controller.audioOut().isActive());
    EXPECT_FALSE(controller.audioIn().isActive());
    EXPECT_EQ(lastTwoStatuses(), (StatusPair{"Pausing..", "Paused"}));
    EXPECT_EQ(stopping.value("Status"), QVariant(0));
    EXPECT_EQ(restarting.value("Status"), QVariant(0));
    EXPECT_TRUE(meter.rig.prompt.shown().empty());
}

TEST(SpmService, TwoClientsSeeOneReading) {
    ServedMeter meter(kPotential);
    // A calibrated meter answers volts: (compensation - offset) x gain + offset.
    constexpr double kGain = 0.001;
    constexpr double kOffset = 0.25;
    persistentEntry(*meter.rig.settings, "GainCorrection").setValue(kGain);
    persistentEntry(*meter.rig.settings, "OffsetCorrection").setValue(kOffset);
    // With 1500, 0.25 and 0.001 this gives (1500 - 0.25) x 0.001 + 0.25 = 1.74975 V. The tolerance
    // used below is 0.02 x 1500 x 0.001 = 0.03 V.
    constexpr double kVolts = (kPotential - kOffset) * kGain + kOffset;
    Client first(meter.bus);
    Client second(meter.bus);
    meter.rig.controller.setGainCheck(false);
    EXPECT_EQ(first.value("Restart"), QVariant(1));
    ASSERT_TRUE(meter.rig.untilReading(kVolts, 0.02 * kPotential * kGain));
    EXPECT_EQ(second.value("Status"), QVariant(1));
    EXPECT_TRUE(first.call("Stop").ok());
    EXPECT_EQ(second.value("Status"), QVariant(0));
    const double reading = first.value("SpmValue").toDouble();
    EXPECT_NEAR(reading, kVolts, 0.02 * kPotential * kGain);
    // After the Stop, both clients read exactly the same held value, not two separate
    // measurements.
    EXPECT_EQ(second.value("SpmValue").toDouble(), reading);
    EXPECT_NEAR(first.value("PlateLevel").toDouble(), 2000, 100);
    // The loop has nulled the probe's signal: it reads far below the plate's level.
    EXPECT_LT(std::abs(second.value("SignalLevel").toDouble()), 100);
}

namespace {

// A window whose every operation fails.
class FailingTarget : public SpmTarget {
public:
    // Each method throws an exception with its own text, so the test can match every error reply
    // to the method that raised it.
    int Restart() override { throw std::runtime_error("Restart failed"); }
    int Status() override { throw std::runtime_error("Status failed"); }
    double SpmValue() override { throw std::runtime_error("SpmValue failed"); }
    void Stop() override { throw std::runtime_error("Stop failed"); }
    double Freq() override { throw std::runtime_error("Freq failed"); }
    void Zero() override { throw std::runtime_error("Zero failed"); }
    double PlateLevel() override { throw std::runtime_error("PlateLevel failed"); }
    double SignalLevel() override { throw std::runtime_error("SignalLevel failed"); }
};

// A sound card whose driver throws when opened.
class ThrowingCard : public audio::AudioBackend {
public:
    // The exception escapes from open() itself, instead of being reported through the error
    // string.
    std::unique_ptr<audio::StreamDevice> open(const audio::DeviceRequest&, QString&) override {
        throw std::runtime_error("sound driver crashed");
    }
};

} // namespace

// Every failing method still gets an answer: an error reply carrying "<method> failed", not a
// timeout. Show and Hide still answer successfully.
TEST(SpmService, EveryMethodIsAnsweredEvenWhenTheWindowRaises) {
    PrivateSessionBus bus;
    FailingTarget target;
    ServedObject served(bus, target);
    Client client(bus);
    for (const QString method :
         {"Restart", "Status", "SpmValue", "Stop", "Freq", "Zero", "PlateLevel", "SignalLevel"}) {
        const dbus::Reply reply = client.call(method);
        EXPECT_FALSE(reply.ok()) << method.toStdString();
        EXPECT_FALSE(reply.timedOut()) << method.toStdString();
        EXPECT_EQ(reply.errorText, method + " failed");
    }
    EXPECT_TRUE(client.call("Show").ok());
    EXPECT_TRUE(client.call("Hide").ok());
}

// The driver's exception text comes back as the Restart's error reply, without a timeout. The
// later Status call answering 0 shows that the service and the controller keep working.
TEST(SpmService, ARestartOnACrashingDriverIsAnsweredWithTheCrashAndTheMeterServesOn) {
    PrivateSessionBus bus;
    ScratchFolder folder;
    ScriptedPrompt prompt;
    auto settings = freshSettings();
    ThrowingCard card;
    RecordingView view;
    MeasurementController controller(*settings, view, &card);
    ServedObject served(bus, controller);
    Client client(bus);
    const dbus::Reply reply = client.call("Restart");
    EXPECT_FALSE(reply.timedOut());
    EXPECT_EQ(reply.errorText, "sound driver crashed");
    EXPECT_EQ(client.value("Status"), QVariant(0));
}
