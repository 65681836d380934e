/*
 * Checks how readServerSettings fills a ServerSetup from the current user's registry. It covers
 * the defaults written on a first start, saved values taken, a saved dispenser port checked
 * against the ports that open, and read and write failures reported through the UI with the value
 * named. Each test starts with the settings key deleted; dispenser() copies the dispenser choice
 * out of the setup, waiting up to 100 ms.
 */
#include "devserver/core/ServerSettings.h"

#include "devlink/LinkError.h"
#include "devlink/RegistryValues.h"
#include "platform/ipc/WinError.h"
#include "platform/registry/Registry.h"
#include "tests/devserver/CoreFixture.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

using qdx::Registry;
using qdx::RegistryHive;

namespace {

class ServerSettings : public ::testing::Test {
protected:
    // The chain is empty; the fake ports still open COM1 and COM2, which are the dispenser's
    // candidates.
    ServerSettings() : chain({}), ports(chain) { registry.deleteKey(qdx::devlink::kOrvelKey); }

    void readSettings() { qdx::server::readServerSettings(setup, ui, ports); }
    qdx::bus::DispenserChoice dispenser() {
        qdx::bus::DispenserChoice choice;
        // The test fails if no dispenser choice is ready within 100 ms.
        EXPECT_TRUE(setup.copyDispenser(std::chrono::milliseconds(100), choice));
        return choice;
    }

    Registry registry{RegistryHive::CurrentUser};
    qdx::test::FakeChain chain;
    qdx::test::FakePorts ports; // COM1 and COM2 open
    qdx::test::RecordingUi ui;
    qdx::bus::ServerSetup setup;
};

TEST_F(ServerSettings, FirstStartWritesEveryDefault) {
    // With nothing saved the port defaults to 5, both start options stay off and the candidates
    // are the ports that open, none selected.
    readSettings();
    EXPECT_TRUE(setup.settingsRead());
    EXPECT_EQ(setup.comPort, 5);
    EXPECT_FALSE(setup.autoStartManualControl);
    EXPECT_FALSE(setup.startManualControlMinimized);
    EXPECT_EQ(registry.readDword(qdx::devlink::kOrvelKey, "ComPort"), 5u);
    EXPECT_EQ(registry.readDword(qdx::devlink::kOrvelKey, "DispenserComPort"), 0u);
    EXPECT_EQ(registry.readDword(qdx::bus::kOrvelStartupKey, "AutoLoadCp"), 0u);
    EXPECT_EQ(registry.readDword(qdx::bus::kOrvelStartupKey, "AutoLoadCpMin"), 0u);
    EXPECT_EQ(dispenser().ports, (std::vector<int>{1, 2}));
    EXPECT_FALSE(dispenser().selected);
    EXPECT_TRUE(ui.shown().empty());
}

TEST_F(ServerSettings, SavedValuesAreTaken) {
    registry.writeDword(qdx::devlink::kOrvelKey, "ComPort", 3);
    // Each start option on without the other, and both at once; the pump's port the second
    // candidate and the first.
    const struct {
        bool autoStart;
        bool minimized;
        std::uint32_t dispenserPort;
        std::vector<int> candidates;
    } cases[] = {
        {true, false, 2, {2, 1}},
        {false, true, 1, {1, 2}},
        {true, true, 2, {2, 1}},
    };
    // The saved dispenser port leads the candidates and the rest follow in order: a saved 2 gives
    // {2, 1}, a saved 1 gives {1, 2}.
    for (const auto& c : cases) {
        registry.writeDword(qdx::devlink::kOrvelKey, "DispenserComPort", c.dispenserPort);
        registry.writeDword(qdx::bus::kOrvelStartupKey, "AutoLoadCp", c.autoStart ? 1 : 0);
        registry.writeDword(qdx::bus::kOrvelStartupKey, "AutoLoadCpMin", c.minimized ? 1 : 0);
        readSettings();
        EXPECT_EQ(setup.comPort, 3);
        EXPECT_EQ(setup.autoStartManualControl, c.autoStart);
        EXPECT_EQ(setup.startManualControlMinimized, c.minimized);
        EXPECT_EQ(dispenser().ports, c.candidates) << c.dispenserPort;
        EXPECT_TRUE(dispenser().selected) << c.dispenserPort;
    }
}

TEST_F(ServerSettings, SavedDispenserPortThatNoLongerOpensIsNotSelected) {
    registry.writeDword(qdx::devlink::kOrvelKey, "DispenserComPort", 7);
    // Port 7 does not open, so the candidates fall back to the open ports, none selected, while
    // the saved 7 stays in the registry.
    readSettings();
    EXPECT_EQ(dispenser().ports, (std::vector<int>{1, 2}));
    EXPECT_FALSE(dispenser().selected);
    EXPECT_EQ(registry.readDword(qdx::devlink::kOrvelKey, "DispenserComPort"), 7u);
}

TEST_F(ServerSettings, UnreadablePortIsReportedAndTheDefaultKept) {
    registry.writeString(qdx::devlink::kOrvelKey, "ComPort", "COM3");
    // A string where a number is expected is reported and the default 5 kept.
    readSettings();
    EXPECT_EQ(setup.comPort, 5);
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_EQ(ui.shown()[0], "ERROR: Registry read (ComPort) error");
}

TEST_F(ServerSettings, AStartupValueThatIsNoIntegerIsReportedAndLeftUnticked) {
    registry.writeString(qdx::bus::kOrvelStartupKey, "AutoLoadCp", "1");
    registry.writeBinary(qdx::bus::kOrvelStartupKey, "AutoLoadCpMin", QByteArray(4, '\1'));
    // A string and a binary value both fail as non-integers, each reported by name, and both
    // options stay off.
    readSettings();
    EXPECT_FALSE(setup.autoStartManualControl);
    EXPECT_FALSE(setup.startManualControlMinimized);
    EXPECT_EQ(ui.shown(),
              (std::vector<std::string>{
                  "Registry read error:AutoLoadCp: The value AutoLoadCp is not an integer",
                  "Registry read error:AutoLoadCpMin: The value AutoLoadCpMin is not an integer"}));
    // The values are the operator's to mend: they stay as they are.
    EXPECT_EQ(registry.readString(qdx::bus::kOrvelStartupKey, "AutoLoadCp"), "1");
}

TEST_F(ServerSettings, AWriteThatFailsIsReportedWithItsReason) {
    // Nothing can be written where a folder has the store's name.
    const QString store = qdx::Registry::hiveFile(RegistryHive::CurrentUser);
    // The store's file is replaced by a folder, so the probe's write fails and its error text is
    // kept as the reason expected below.
    ASSERT_TRUE(QFile::remove(store) || !QFile::exists(store));
    ASSERT_TRUE(QDir().mkpath(store));
    Registry probe(RegistryHive::CurrentUser);
    ASSERT_FALSE(probe.writeDword(qdx::bus::kOrvelStartupKey, "Probe", 0));
    const std::string reason = probe.lastError().toStdString();
    readSettings();
    // The folder goes before the checks, so a failed assertion does not leave it in the store's
    // place.
    QDir(store).removeRecursively();
    ASSERT_FALSE(reason.empty());
    // The reason must not be the access-denied text, so the report carries the write's own reason.
    EXPECT_EQ(qdx::devlink::ErrorText(qdx::ipc::kErrorAccessDenied).find(reason),
              std::string::npos);
    const std::vector<std::string> shown = ui.shown();
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Registry write error:AutoLoadCp: " + reason),
              shown.end());
    EXPECT_NE(
        std::find(shown.begin(), shown.end(), "Registry write error:AutoLoadCpMin: " + reason),
        shown.end());
}

} // namespace
