// The program vexel on a private session bus and the simulated sound card: its switch words,
// and a whole run as the LB programs see it: registered, started by the bus when a client asks,
// restarted by another client, measuring, zeroed, stopped, unregistered.

#include "platform/dbus/ActivationFile.h"
#include "platform/dbus/Proxy.h"
#include "platform/dbus/SystemInterfaces.h"
#include "platform/process/Process.h"
#include "tests/support/Eventually.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/StopProcess.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace qdx;
using namespace qdx::test;
using namespace std::chrono_literals;

namespace {

constexpr double kPotential = 1500;

QString vexel() {
    return QString::fromStdString((programDir() / "vexel").string());
}

QString serviceFile() {
    return dbus::userServiceFile(dbus::spm::kService);
}

QString contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

std::optional<int> runToEnd(const QStringList& arguments) {
    ChildProcess process(vexel(), arguments);
    EXPECT_EQ(process.error(), 0);
    return process.waitForExit(30000);
}

dbus::Proxy meter(const dbus::Connection& connection) {
    return dbus::Proxy(connection, dbus::spm::kService, dbus::spm::kPath, dbus::spmInterface(), 5s);
}

double number(const dbus::Reply& reply) {
    EXPECT_TRUE(reply.ok()) << reply.errorText.toStdString();
    return reply.values.value(0).toDouble();
}

} // namespace

TEST(VexelProgram, RegisteringNeedsNoDisplayAndEndsAtOnce) {
    // No window could be shown: a program that made one would fail. The platform is given back
    // for the tests after this one in the same process.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    setenv("QT_QPA_PLATFORM", "none-at-all", 1);
    for (const QString word : {"/REGSERVER", "-regserver"}) {
        QFile::remove(serviceFile());
        EXPECT_EQ(runToEnd({word}), 0) << word.toStdString();
        EXPECT_EQ(contents(serviceFile()),
                  "# SurafcePotential\n[D-BUS Service]\nName=org.qdx.Vexel\nExec=" + vexel() +
                      " -Embedding\n");
    }
    EXPECT_EQ(runToEnd({"/UnRegServer"}), 0);
    EXPECT_FALSE(QFile::exists(serviceFile()));
    EXPECT_EQ(runToEnd({"-UNREGSERVER"}), 0) << "nothing to remove is no fault";
    setenv("QT_QPA_PLATFORM", platform.constData(), 1);
}

TEST(VexelProgram, StartedItServesAndOnlyAnOperatorsStartRegisters) {
    PrivateSessionBus bus;
    setenv("QDX_AUDIO", "sim", 1);
    const struct {
        QStringList arguments;
        bool registers;
    } cases[] = {
        {{"-Embedding"}, false},
        {{"/automation"}, false},
        {{}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QFile::remove(serviceFile());
        ChildProcess process(vexel(), c.arguments);
        ASSERT_EQ(process.error(), 0);
        EXPECT_TRUE(eventually(
            [&] { return !bus.connection().nameOwner(dbus::spm::kService).isEmpty(); }, 30s));
        EXPECT_EQ(number(meter(bus.connection()).call("Status")), 0.0);
        EXPECT_EQ(QFile::exists(serviceFile()), c.registers);
        // Asked to end, it closes as "Yes, Really Close" does.
        EXPECT_TRUE(process.terminate());
        EXPECT_EQ(process.waitForExit(30000), 0);
        EXPECT_TRUE(eventually(
            [&] { return bus.connection().nameOwner(dbus::spm::kService).isEmpty(); }, 10s));
    }
}

TEST(VexelProgram, AClientStartsItAnotherRestartsItAndBothReadThePotential) {
    PrivateSessionBus bus(
        {{{"QDX_AUDIO", "sim"}, {"QDX_AUDIO_SIM", "speed=0,potential=1500"}}, {}});
    ASSERT_EQ(runToEnd({"-RegServer"}), 0);

    const dbus::Proxy first = meter(dbus::Connection::session());
    const dbus::Reply started = first.start();
    ASSERT_TRUE(started.ok()) << started.errorText.toStdString();
    EXPECT_EQ(bus.startedProcesses().size(), 1u);
    EXPECT_EQ(number(first.call("SpmValue")), 0.0);
    EXPECT_EQ(number(first.call("Status")), 0.0);

    auto secondConnection =
        dbus::Connection::open(QString::fromStdString(bus.address()), "second client");
    const dbus::Proxy second = meter(secondConnection);
    EXPECT_EQ(number(second.call("Restart")), 1.0);
    EXPECT_TRUE(eventually([&] { return number(first.call("Status")) == 1.0; }, 120s));
    EXPECT_TRUE(eventually(
        [&] { return std::abs(number(first.call("SpmValue")) - kPotential) < 0.02 * kPotential; },
        60s));
    EXPECT_NEAR(number(second.call("SpmValue")), kPotential, 0.02 * kPotential);
    // The meter runs on its own defaults here: the plate is held at the stored level of 2000.
    EXPECT_TRUE(
        eventually([&] { return std::abs(number(second.call("PlateLevel")) - 2000) < 100; }, 60s));

    EXPECT_TRUE(first.call("Zero").ok());
    EXPECT_TRUE(eventually(
        [&] { return std::abs(number(first.call("SpmValue"))) < 0.02 * kPotential; }, 60s));

    // What a client does when it lets the meter go: the meter stops and still serves.
    EXPECT_TRUE(first.call("Stop").ok());
    EXPECT_EQ(number(second.call("Status")), 0.0);
    EXPECT_TRUE(second.isRunning());
    EXPECT_EQ(bus.startedProcesses().size(), 1u);

    // It works in its own folder below the common data folder, wherever the bus started it.
    const QString folder = qEnvironmentVariable("QDX_COMMON_APPDATA") + "/QDX/Vexel/";
    EXPECT_TRUE(QFile::exists(folder + "16_E4E_v0.FHP"));

    ASSERT_EQ(runToEnd({"-UnRegServer"}), 0);
    EXPECT_FALSE(QFile::exists(serviceFile()));
    secondConnection.close();
}
