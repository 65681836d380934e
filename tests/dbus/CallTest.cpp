// Calls through the bounded client to services on a private session bus: the scripted meter
// stand-in on its own thread, and a probe program the bus starts from an activation file.

#include "platform/dbus/ActivationFile.h"
#include "platform/dbus/Proxy.h"
#include "platform/dbus/SystemInterfaces.h"
#include "tests/support/FakeBamService.h"
#include "tests/support/FakeSpmService.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

using namespace qdx::dbus;
using namespace qdx::test;
using namespace std::chrono_literals;

namespace {

// Bus name of the probe program, under which the activation tests write their files.
const QString kProbeName = QStringLiteral("org.qdx.Test.Probe");

// The bound of a call a service answers: a busy machine may keep the bus and the service from
// running for longer than the clients' own bound, which only the test of a hung service is
// about.
constexpr std::chrono::milliseconds kAnsweredCallBound = 10s;

// Proxy to FakeSpmService's name and path with the longer answered-call bound, built anew for each
// call.
Proxy spmProxy() {
    return Proxy(Connection::session(), QLatin1String(spm::kService), QLatin1String(spm::kPath),
                 spmInterface(), kAnsweredCallBound);
}

// The probe's interface is read from the XML file named by QDX_PROBE_XML.
Proxy probeProxy() {
    return Proxy(Connection::session(), kProbeName, QStringLiteral("/Probe"),
                 Interface::fromFile(QStringLiteral(QDX_PROBE_XML)), kAnsweredCallBound);
}

// The probe program copied to a folder whose name the activation file must quote.
QString installedProbe() {
    // Both the folder and the file name contain spaces, so the Exec line must quote the path. A
    // failed copy is recorded but the path is still returned.
    const auto dir = scratchDir("probe dir");
    const QString path = QString::fromStdString((dir / "qdx probe").string());
    EXPECT_TRUE(QFile::copy(QStringLiteral(QDX_PROBE_PROGRAM), path));
    return path;
}

// Uses the steady clock, which does not jump with wall-clock changes.
double elapsedMs(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since)
        .count();
}

} // namespace

TEST(BoundedCall, ReturnsTheServiceValuesWithTheirTypes) {
    PrivateSessionBus bus;
    FakeSpmService meter;
    // The configured answers must arrive with their types: Status as int 1 and SpmValue as the
    // double 0.3125.
    meter.setStatus(1);
    meter.setSpmValue(0.3125);

    const Reply status = spmProxy().call(QStringLiteral("Status"));
    ASSERT_TRUE(status.ok()) << status.errorText.toStdString();
    EXPECT_EQ(status.values, QVariantList{1});
    EXPECT_EQ(status.values[0].metaType(), QMetaType::fromType<int>());
    const Reply value = spmProxy().call(QStringLiteral("SpmValue"));
    ASSERT_TRUE(value.ok());
    EXPECT_EQ(value.values, QVariantList{0.3125});
    // Zero returns no values but still succeeds, and the service records exactly one call to it.
    EXPECT_TRUE(spmProxy().call(QStringLiteral("Zero")).ok());
    EXPECT_EQ(meter.callCount(QStringLiteral("Zero")), 1);
}

TEST(BoundedCall, ServiceExceptionArrivesAsAnErrorReplyWithItsText) {
    PrivateSessionBus bus;
    FakeSpmService meter;
    // failWith makes SpmValue fail; the proxy reports the failure under kErrorFailed with the text
    // unchanged. Freq fails with its own text without any failWith.
    meter.failWith(QStringLiteral("SpmValue"), QStringLiteral("Reference to unknown entry: x"));

    const Reply failed = spmProxy().call(QStringLiteral("SpmValue"));
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(failed.errorName, QLatin1String(kErrorFailed));
    EXPECT_EQ(failed.errorText, QLatin1String("Reference to unknown entry: x"));
    EXPECT_EQ(spmProxy().call(QStringLiteral("Freq")).errorText,
              QLatin1String("SetParam: Bad parameter"));
    // A method without values answers a failure the same way.
    meter.failWith(QStringLiteral("Zero"), QStringLiteral("Zero failed"));
    EXPECT_EQ(spmProxy().call(QStringLiteral("Zero")).errorText, QLatin1String("Zero failed"));
    // Status still answers, so a failure set for one method leaves the others working.
    EXPECT_TRUE(spmProxy().call(QStringLiteral("Status")).ok());
}

TEST(BoundedCall, HungServiceGivesATimeOutWithinTheBoundAndLaterCallsStillWork) {
    PrivateSessionBus bus;
    FakeSpmService meter;
    meter.hang(QStringLiteral("Status"));

    // The clock starts before the proxy is built, so building it counts toward the wait.
    const auto start = std::chrono::steady_clock::now();
    // Made as the clients make theirs, with the bound a proxy has unless told.
    const Proxy client(Connection::session(), QLatin1String(spm::kService),
                       QLatin1String(spm::kPath), spmInterface());
    // No bound is passed, so the proxy's default applies. The wait must be at least 400 ms and
    // under 5 s.
    const Reply hung = client.call(QStringLiteral("Status"));
    const double waited = elapsedMs(start);
    EXPECT_TRUE(hung.timedOut()) << hung.errorName.toStdString();
    EXPECT_FALSE(hung.errorText.isEmpty());
    EXPECT_GE(waited, 400.0);
    EXPECT_LT(waited, 5000.0) << "the default D-Bus time-out is 25 s";
    // Once the hung call has timed out, a call to another method still answers.
    EXPECT_TRUE(spmProxy().call(QStringLiteral("SpmValue")).ok());
}

TEST(BoundedCall, ClosedServiceStaysClosed) {
    PrivateSessionBus bus;
    // The meter could be started, but a plain call must not do it.
    ASSERT_TRUE(writeUserServiceFile(QLatin1String(spm::kService),
                                     {QStringLiteral(QDX_PROBE_PROGRAM), spm::kService}, "c"));

    const Reply reply = spmProxy().call(QStringLiteral("Status"));
    EXPECT_TRUE(reply.serviceUnknown()) << reply.errorName.toStdString();
    EXPECT_FALSE(reply.errorText.isEmpty());
    EXPECT_FALSE(spmProxy().isRunning());
    EXPECT_TRUE(bus.startedProcesses().empty());
}

TEST(BoundedCall, ServiceGoneIsReportedAsNoOwner) {
    PrivateSessionBus bus;
    FakeSpmService meter;
    ASSERT_TRUE(spmProxy().call(QStringLiteral("Status")).ok());
    // The first call proved the service was reachable; after leaveBus the same call reports
    // serviceUnknown rather than timing out.
    meter.leaveBus();
    EXPECT_TRUE(spmProxy().call(QStringLiteral("Status")).serviceUnknown());
}

TEST(BoundedCall, ArgumentsAreConvertedToTheMethodsTypes) {
    PrivateSessionBus bus;
    FakeBamService bam;
    const Proxy proxy(Connection::session(), QLatin1String(bam::kService),
                      QLatin1String(bam::kPath), bamInterface(), kAnsweredCallBound);

    // The double 1.0 is converted to the int the interface declares, so the service receives int
    // 1. A call with an argument missing fails.
    ASSERT_TRUE(proxy.call(QStringLiteral("Grab"), {QString(), 1.0}).ok());
    const auto calls = bam.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].arguments, (QVariantList{QString(), 1}));
    EXPECT_EQ(calls[0].arguments[1].metaType(), QMetaType::fromType<int>());
    EXPECT_FALSE(proxy.call(QStringLiteral("Grab"), {QString()}).ok());
}

TEST(BoundedCall, MembersTheSidesDisagreeOnAreRefused) {
    PrivateSessionBus bus;
    FakeSpmService meter;
    // A client built from another description of the same interface.
    const Interface other = Interface::fromXml(
        "<node><interface name='org.qdx.Vexel.ISpm'>"
        "<method name='Status'><arg type='s' direction='in'/><arg type='i' direction='out'/>"
        "</method>"
        "<method name='SpmValue'><arg type='s' direction='out'/></method>"
        "<method name='Calibrate'/>"
        "</interface></node>");
    // Compared with the service, this description gives Status an extra string argument
    // (InvalidArgs), names a Calibrate the service lacks (UnknownMethod), and declares SpmValue's
    // result a string while the service answers a double (kErrorUnexpectedReply).
    const Proxy proxy(Connection::session(), QLatin1String(spm::kService),
                      QLatin1String(spm::kPath), other, kAnsweredCallBound);

    EXPECT_EQ(proxy.call(QStringLiteral("Status"), {QStringLiteral("x")}).errorName,
              QLatin1String("org.freedesktop.DBus.Error.InvalidArgs"));
    EXPECT_EQ(proxy.call(QStringLiteral("Calibrate")).errorName,
              QLatin1String("org.freedesktop.DBus.Error.UnknownMethod"));
    EXPECT_EQ(proxy.call(QStringLiteral("SpmValue")).errorName,
              QLatin1String(kErrorUnexpectedReply));
    EXPECT_EQ(proxy.call(QStringLiteral("Restart")).errorName,
              QLatin1String("org.freedesktop.DBus.Error.UnknownMethod"));
    // The Status call with the wrong arguments never reached the meter's counted methods.
    EXPECT_EQ(meter.callCount(QStringLiteral("Status")), 0);
}

TEST(Activation, StartsTheProgramOfTheActivationFileWithTheTestsEnvironment) {
    // The bus is set up with QDX_AUDIO=sim, which the started probe must see alongside
    // XDG_DATA_HOME and QT_QPA_PLATFORM=offscreen.
    PrivateSessionBus bus({{{"QDX_AUDIO", "sim"}}, {}});
    ASSERT_TRUE(writeUserServiceFile(kProbeName, {installedProbe(), kProbeName}, "probe"));

    // start answers 1 when the bus launched the service and 2 when it was already running.
    const Reply started = probeProxy().start();
    ASSERT_TRUE(started.ok()) << started.errorText.toStdString();
    EXPECT_EQ(started.values, QVariantList{1u});
    EXPECT_EQ(probeProxy().start().values, QVariantList{2u}) << "already running";

    // Returns the probe's value for a variable, or the error text so that a failed call shows up
    // in the mismatch.
    const auto variable = [](const char* name) {
        const Reply r = probeProxy().call(QStringLiteral("Variable"), {QLatin1String(name)});
        return r.ok() ? r.values[0].toString() : r.errorText;
    };
    EXPECT_EQ(variable("QDX_AUDIO"), QLatin1String("sim"));
    EXPECT_EQ(variable("XDG_DATA_HOME"), qEnvironmentVariable("XDG_DATA_HOME"));
    EXPECT_EQ(variable("QT_QPA_PLATFORM"), QLatin1String("offscreen"));
    const Reply pid = probeProxy().call(QStringLiteral("Pid"));
    ASSERT_TRUE(pid.ok());
    // The probe's pid must be among the processes the bus reports it started.
    const auto started_ = bus.startedProcesses();
    EXPECT_NE(std::find(started_.begin(), started_.end(), pid.values[0].toInt()), started_.end());
}

TEST(Activation, NameWithoutActivationFileFailsWithTheBusText) {
    PrivateSessionBus bus;
    // No activation file exists for kProbeName, so start fails as service-unknown with the bus's
    // text naming the service.
    const Reply reply = probeProxy().start();
    EXPECT_TRUE(reply.serviceUnknown()) << reply.errorName.toStdString();
    EXPECT_TRUE(reply.errorText.contains(kProbeName)) << reply.errorText.toStdString();
}

TEST(PrivateSessionBus, EndsTheProgramsItStartedBeforeItself) {
    // The unique_ptr lets the test destroy the bus partway through.
    auto bus = std::make_unique<PrivateSessionBus>();
    ASSERT_TRUE(
        writeUserServiceFile(kProbeName, {QStringLiteral(QDX_PROBE_PROGRAM), kProbeName}, "probe"));
    ASSERT_TRUE(probeProxy().start().ok());
    const Reply pid = probeProxy().call(QStringLiteral("Pid"));
    ASSERT_TRUE(pid.ok());

    // Destroying the bus must end the probe it started and clear DBUS_SESSION_BUS_ADDRESS.
    bus.reset();
    EXPECT_TRUE(processEnded(pid.values[0].toInt()));
    EXPECT_TRUE(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").isEmpty());
}
