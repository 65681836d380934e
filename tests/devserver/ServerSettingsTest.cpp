#include "devserver/core/ServerSettings.h"

#include "devlink/RegistryValues.h"
#include "platform/registry/Registry.h"
#include "tests/devserver/CoreFixture.h"

#include <gtest/gtest.h>

using qdx::Registry;
using qdx::RegistryHive;

namespace {

class ServerSettings : public ::testing::Test {
protected:
    ServerSettings() : chain({}), ports(chain) { registry.deleteKey(qdx::devlink::kOrvelKey); }

    void readSettings() { qdx::server::readServerSettings(setup, ui, ports); }
    qdx::bus::DispenserChoice dispenser() {
        qdx::bus::DispenserChoice choice;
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
    registry.writeDword(qdx::devlink::kOrvelKey, "DispenserComPort", 2);
    registry.writeDword(qdx::bus::kOrvelStartupKey, "AutoLoadCp", 1);
    registry.writeDword(qdx::bus::kOrvelStartupKey, "AutoLoadCpMin", 1);
    readSettings();
    EXPECT_EQ(setup.comPort, 3);
    EXPECT_TRUE(setup.autoStartManualControl);
    EXPECT_TRUE(setup.startManualControlMinimized);
    EXPECT_EQ(dispenser().ports, (std::vector<int>{2, 1}));
    EXPECT_TRUE(dispenser().selected);
}

TEST_F(ServerSettings, SavedDispenserPortThatNoLongerOpensIsNotSelected) {
    registry.writeDword(qdx::devlink::kOrvelKey, "DispenserComPort", 7);
    readSettings();
    EXPECT_EQ(dispenser().ports, (std::vector<int>{1, 2}));
    EXPECT_FALSE(dispenser().selected);
    EXPECT_EQ(registry.readDword(qdx::devlink::kOrvelKey, "DispenserComPort"), 7u);
}

TEST_F(ServerSettings, UnreadablePortIsReportedAndTheDefaultKept) {
    registry.writeString(qdx::devlink::kOrvelKey, "ComPort", "COM3");
    readSettings();
    EXPECT_EQ(setup.comPort, 5);
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_EQ(ui.shown()[0], "ERROR: Registry read (ComPort) error");
}

} // namespace
