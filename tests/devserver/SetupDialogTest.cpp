// The Setup dialog on this machine's serial port map: COM1 and COM2 lead to pseudo-terminals,
// every other port to nothing.

#include "tests/devserver/CoreFixture.h"
#include "tests/devserver/TestHelpers.h"

#include "devlink/RegistryValues.h"
#include "devserver/core/BusPorts.h"
#include "devserver/ui/TFormConfig.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "platform/pty/PtyMaster.h"
#include "platform/registry/Registry.h"
#include "platform/serial/PortMap.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <future>
#include <thread>

using qdx::Registry;
using qdx::RegistryHive;
using qdx::serverui::TFormConfig;
namespace dl = qdx::devlink;

using qdx::test::child;

namespace {

// Each test starts from a port map where COM1 and COM2 are the slave ends of the two
// pseudo-terminals below and ports 3 to 12 name paths that are never created. The registry, the
// port probe, the UI recorder, the setup and the scripted prompt are shared by the form and by the
// checks.
class SetupDialog : public ::testing::Test {
protected:
    // The map has to be in place before dialog() builds a form, because the form decides which
    // port buttons and dispenser entries to offer from what opens at that moment.
    void SetUp() override {
        // com1 and com2 are members declared before anything else, so their pseudo-terminals
        // already exist when their slave paths are mapped, and they stay open for the whole test.
        ASSERT_TRUE(qdx::setSerialPortPath(1, QString::fromStdString(com1.slavePath())));
        ASSERT_TRUE(qdx::setSerialPortPath(2, QString::fromStdString(com2.slavePath())));
        // Ten entries, n = 3 through 12. Port 7, for example, maps to "/dev/qdx-missing-7", which
        // is why a saved dispenser port 7 has nothing to open.
        for (int n = 3; n <= 12; ++n)
            ASSERT_TRUE(qdx::setSerialPortPath(n, QStringLiteral("/dev/qdx-missing-%1").arg(n)));
    }

    // The form is built on the fixture's setup, ui and ports and shown before it is returned.
    // Every check after a dialog() call therefore sees whatever the construction and the first
    // show wrote to the registry and to setup.
    std::unique_ptr<TFormConfig> dialog() {
        auto made = std::make_unique<TFormConfig>(setup, ui, ports);
        made->show();
        return made;
    }
    // Copies the dispenser choice out of setup, waiting at most 100 ms for its lock. A failed copy
    // is recorded as a non-fatal failure and returns a default-constructed choice, so the test
    // goes on to its other checks.
    qdx::bus::DispenserChoice dispenser() {
        qdx::bus::DispenserChoice choice;
        EXPECT_TRUE(setup.copyDispenser(std::chrono::milliseconds(100), choice));
        return choice;
    }
    // Texts in index order, so a comparison also checks the order of the entries and finds any
    // duplicates.
    static QStringList items(const QComboBox& combo) {
        QStringList result;
        for (int i = 0; i < combo.count(); ++i)
            result << combo.itemText(i);
        return result;
    }

    qdx::PtyMaster com1;
    qdx::PtyMaster com2;
    // Opened on the current-user hive. The checks read back from here the values the form is
    // expected to have written.
    Registry registry{RegistryHive::CurrentUser};
    qdx::server::SystemBusPorts ports;
    qdx::test::RecordingUi ui;
    qdx::bus::ServerSetup setup;
    // Records every prompt the code under test shows. Tests read them back through shown() and
    // queue answers ahead of time.
    qdx::ScriptedPrompt prompt;
};

// No value is saved beforehand. The first show writes exactly two values under each key, and
// valueNames is compared as a whole list, so any extra value fails the test.
TEST_F(SetupDialog, FirstStartWritesExactlyTheFourValues) {
    auto form = dialog();
    EXPECT_EQ(registry.valueNames(dl::kOrvelKey), (QStringList{"ComPort", "DispenserComPort"}));
    EXPECT_EQ(registry.valueNames(qdx::bus::kOrvelStartupKey),
              (QStringList{"AutoLoadCp", "AutoLoadCpMin"}));
    EXPECT_EQ(registry.readDword(dl::kOrvelKey, "ComPort"), 5u);
    EXPECT_EQ(registry.readDword(dl::kOrvelKey, "DispenserComPort"), 0u);
    EXPECT_EQ(registry.readDword(qdx::bus::kOrvelStartupKey, "AutoLoadCp"), 0u);
    EXPECT_EQ(registry.readDword(qdx::bus::kOrvelStartupKey, "AutoLoadCpMin"), 0u);
    EXPECT_TRUE(setup.settingsRead());

    QObject& f = *form;
    EXPECT_EQ(form->windowTitle(), "Setup");
    // Equal minimum and maximum sizes mean the dialog cannot be resized.
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    EXPECT_TRUE(child<QRadioButton>(f, "RBUsb").isChecked());
    EXPECT_FALSE(child<QCheckBox>(f, "CBAutoStart").isChecked());
    EXPECT_TRUE(child<QRadioButton>(f, "RBStartNormally").isChecked());
    // Only "None" and the two ports that open are offered. None of COM3 through COM12 appear,
    // because their paths do not exist.
    EXPECT_EQ(items(child<QComboBox>(f, "CBDispenserPort")), (QStringList{"None", "COM1", "COM2"}));
    EXPECT_EQ(child<QComboBox>(f, "CBDispenserPort").currentText(), "None");
}

// ComPort is saved as 3, and port 3's path does not exist.
TEST_F(SetupDialog, PortButtonsOfPortsThatDoNotOpenAreDisabledAndNotTaken) {
    registry.writeDword(dl::kOrvelKey, "ComPort", 3);
    auto form = dialog();
    QObject& f = *form;
    EXPECT_TRUE(child<QRadioButton>(f, "RBCom1").isEnabled());
    EXPECT_TRUE(child<QRadioButton>(f, "RBCom2").isEnabled());
    // Buttons of ports whose paths do not open are disabled. COM3 and COM4 stand in for all of 3
    // to 12.
    EXPECT_FALSE(child<QRadioButton>(f, "RBCom3").isEnabled());
    EXPECT_FALSE(child<QRadioButton>(f, "RBCom4").isEnabled());
    EXPECT_TRUE(child<QRadioButton>(f, "RBUsb").isEnabled());
    // A disabled button still shows the saved choice. OK then keeps 3 instead of switching to a
    // port that opens.
    EXPECT_TRUE(child<QRadioButton>(f, "RBCom3").isChecked());
    child<QPushButton>(f, "BtOk").click();
    EXPECT_EQ(registry.readDword(dl::kOrvelKey, "ComPort"), 3u);
    EXPECT_EQ(setup.comPort, 3);
    // An empty prompt list shows that keeping a port that does not open raises no message.
    EXPECT_TRUE(prompt.shown().empty());
}

// Port 7 was saved as the dispenser port, but it is absent from the combo's list (None, COM1,
// COM2). The combo falls back to "None", and the dispenser in setup is left unselected.
TEST_F(SetupDialog, ASavedDispenserPortThatIsGoneShowsNone) {
    registry.writeDword(dl::kOrvelKey, "DispenserComPort", 7);
    auto form = dialog();
    EXPECT_EQ(child<QComboBox>(*form, "CBDispenserPort").currentText(), "None");
    EXPECT_FALSE(dispenser().selected);
}

// One OK changes all three groups at once: the bus port to COM1, auto-start on, and the dispenser
// to COM2.
TEST_F(SetupDialog, OkKeepsTheChoiceInMemoryAndInTheRegistry) {
    auto form = dialog();
    QObject& f = *form;
    child<QRadioButton>(f, "RBCom1").click();
    child<QCheckBox>(f, "CBAutoStart").click();
    child<QComboBox>(f, "CBDispenserPort").setCurrentText("COM2");
    child<QPushButton>(f, "BtOk").click();
    EXPECT_EQ(setup.comPort, 1);
    // The default candidates are {1, 2} (see the lock test below). Choosing COM2 moves port 2 to
    // the front, giving {2, 1}.
    EXPECT_EQ(dispenser().ports, (std::vector<int>{2, 1}));
    EXPECT_TRUE(dispenser().selected);
    EXPECT_TRUE(setup.autoStartManualControl);
    EXPECT_FALSE(setup.startManualControlMinimized);
    EXPECT_EQ(registry.readDword(dl::kOrvelKey, "ComPort"), 1u);
    EXPECT_EQ(registry.readDword(dl::kOrvelKey, "DispenserComPort"), 2u);
    // AutoLoadCp follows the checkbox and AutoLoadCpMin follows the minimised radio button, which
    // stayed on "normally". So the values are 1 and 0.
    EXPECT_EQ(registry.readDword(qdx::bus::kOrvelStartupKey, "AutoLoadCp"), 1u);
    EXPECT_EQ(registry.readDword(qdx::bus::kOrvelStartupKey, "AutoLoadCpMin"), 0u);

    // Shown again, it shows what was kept; each start option turned the other way, and "None"
    // drops the dispenser.
    form->hide();
    // Hiding and showing again reloads the widgets from the values kept by the last OK, not from
    // the widgets' own state.
    form->show();
    EXPECT_TRUE(child<QRadioButton>(f, "RBCom1").isChecked());
    EXPECT_TRUE(child<QCheckBox>(f, "CBAutoStart").isChecked());
    EXPECT_TRUE(child<QRadioButton>(f, "RBStartNormally").isChecked());
    EXPECT_EQ(child<QComboBox>(f, "CBDispenserPort").currentText(), "COM2");
    EXPECT_EQ(items(child<QComboBox>(f, "CBDispenserPort")), (QStringList{"None", "COM1", "COM2"}));
    // Every control is turned the other way. Clicking RBStartMinimized also unchecks
    // RBStartNormally, because they are radio buttons.
    child<QRadioButton>(f, "RBCom2").click();
    child<QCheckBox>(f, "CBAutoStart").click();
    child<QRadioButton>(f, "RBStartMinimized").click();
    child<QComboBox>(f, "CBDispenserPort").setCurrentText("None");
    child<QPushButton>(f, "BtOk").click();
    EXPECT_EQ(setup.comPort, 2);
    EXPECT_FALSE(dispenser().selected);
    // "None" is no port: the candidates the pump is looked for on stay as they were.
    EXPECT_EQ(dispenser().ports, (std::vector<int>{2, 1}));
    EXPECT_FALSE(setup.autoStartManualControl);
    EXPECT_TRUE(setup.startManualControlMinimized);
    EXPECT_EQ(registry.readDword(dl::kOrvelKey, "ComPort"), 2u);
    // "None" is written as a DispenserComPort of 0, the same value that first start writes.
    EXPECT_EQ(registry.readDword(dl::kOrvelKey, "DispenserComPort"), 0u);
    EXPECT_EQ(registry.readDword(qdx::bus::kOrvelStartupKey, "AutoLoadCp"), 0u);
    EXPECT_EQ(registry.readDword(qdx::bus::kOrvelStartupKey, "AutoLoadCpMin"), 1u);

    // The next start's dialog shows the same.
    qdx::bus::ServerSetup nextStart;
    // A second form on a fresh ServerSetup has only the registry to read from. Its showing the
    // second round's choices proves those choices were persisted.
    TFormConfig next(nextStart, ui, ports);
    next.show();
    EXPECT_TRUE(child<QRadioButton>(next, "RBCom2").isChecked());
    EXPECT_FALSE(child<QCheckBox>(next, "CBAutoStart").isChecked());
    EXPECT_TRUE(child<QRadioButton>(next, "RBStartMinimized").isChecked());
    EXPECT_EQ(child<QComboBox>(next, "CBDispenserPort").currentText(), "None");
    // The first form has been shown three times now, and its combo still has exactly three
    // entries. Repeated shows therefore do not append the port list again.
    form->hide();
    form->show();
    EXPECT_EQ(items(child<QComboBox>(f, "CBDispenserPort")), (QStringList{"None", "COM1", "COM2"}));
}

// Auto-start and start-minimised are separate settings, so both can be on together. Each is
// written as 1.
TEST_F(SetupDialog, BothStartOptionsOnAreKeptTogether) {
    auto form = dialog();
    QObject& f = *form;
    child<QCheckBox>(f, "CBAutoStart").click();
    child<QRadioButton>(f, "RBStartMinimized").click();
    child<QPushButton>(f, "BtOk").click();
    EXPECT_TRUE(setup.autoStartManualControl);
    EXPECT_TRUE(setup.startManualControlMinimized);
    EXPECT_EQ(registry.readDword(qdx::bus::kOrvelStartupKey, "AutoLoadCp"), 1u);
    EXPECT_EQ(registry.readDword(qdx::bus::kOrvelStartupKey, "AutoLoadCpMin"), 1u);

    form->hide();
    form->show();
    EXPECT_TRUE(child<QCheckBox>(f, "CBAutoStart").isChecked());
    EXPECT_TRUE(child<QRadioButton>(f, "RBStartMinimized").isChecked());
    EXPECT_FALSE(child<QRadioButton>(f, "RBStartNormally").isChecked());

    qdx::bus::ServerSetup nextStart;
    TFormConfig next(nextStart, ui, ports);
    next.show();
    // nextStart gets both flags just from constructing and showing `next`, which reads the
    // registry.
    EXPECT_TRUE(nextStart.autoStartManualControl);
    EXPECT_TRUE(nextStart.startManualControlMinimized);
    EXPECT_TRUE(child<QCheckBox>(next, "CBAutoStart").isChecked());
    EXPECT_TRUE(child<QRadioButton>(next, "RBStartMinimized").isChecked());
    EXPECT_FALSE(child<QRadioButton>(next, "RBStartNormally").isChecked());
}

// Every control is changed before Cancel. Afterwards neither setup nor the registry may differ
// from what first start wrote (ComPort 5, DispenserComPort 0).
TEST_F(SetupDialog, CancelChangesNothing) {
    auto form = dialog();
    QObject& f = *form;
    child<QRadioButton>(f, "RBCom2").click();
    child<QCheckBox>(f, "CBAutoStart").click();
    child<QComboBox>(f, "CBDispenserPort").setCurrentText("COM1");
    child<QPushButton>(f, "BtCancel").click();
    EXPECT_EQ(setup.comPort, 5);
    EXPECT_FALSE(setup.autoStartManualControl);
    EXPECT_FALSE(dispenser().selected);
    EXPECT_EQ(registry.readDword(dl::kOrvelKey, "ComPort"), 5u);
    EXPECT_EQ(registry.readDword(dl::kOrvelKey, "DispenserComPort"), 0u);
    // Showing the form again after Cancel restores the kept values, so the abandoned clicks do not
    // come back.
    form->show();
    EXPECT_TRUE(child<QRadioButton>(f, "RBUsb").isChecked());
    EXPECT_FALSE(child<QCheckBox>(f, "CBAutoStart").isChecked());
    EXPECT_EQ(child<QComboBox>(f, "CBDispenserPort").currentText(), "None");
}

// A second thread holds setup's lock while OK is clicked. The form gives up waiting for it, shows
// one error prompt, and leaves the dispenser choice in setup untouched.
TEST_F(SetupDialog, AHeldSetupLockLeavesTheDispenserChoiceAsItWas) {
    auto form = dialog();
    child<QComboBox>(*form, "CBDispenserPort").setCurrentText("COM2");
    // Another thread holds the lock until the dialog has given up on it, or for ten of the
    // dialog's waits: a dialog that never gives up then takes the lock, and is seen within seconds.
    std::promise<void> taken;
    std::promise<void> letGo;
    // The future is moved into the capture, so the thread owns it. The thread holds the lock until
    // letGo is set or until ten of the form's lock waits have passed, whichever comes first.
    std::thread holder([this, &taken, released = letGo.get_future()] {
        const std::lock_guard held(setup.lock());
        taken.set_value();
        released.wait_for(10 * TFormConfig::kSetupLockWait);
    });
    // OK is clicked only once the holder has signalled that it owns the lock. Otherwise the click
    // could find the lock free and take the normal path.
    const bool held =
        taken.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (held)
        child<QPushButton>(*form, "BtOk").click();
    // letGo is set and the thread joined before any ASSERT. A fatal assertion returning early
    // would leave a joinable std::thread, and its destructor would call std::terminate.
    letGo.set_value();
    holder.join();
    ASSERT_TRUE(held);
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].caption, "ERROR");
    EXPECT_EQ(prompt.shown()[0].text, "Error in handling COM port mutex.");
    EXPECT_EQ(prompt.shown()[0].icon, qdx::PromptIcon::Error);
    // {1, 2} is the untouched default order, unlike the {2, 1} that a successful choice of COM2
    // produces in the OK test.
    EXPECT_EQ(dispenser().ports, (std::vector<int>{1, 2}));
    EXPECT_FALSE(dispenser().selected);
    // The registry takes the choice all the same.
    EXPECT_EQ(registry.readDword(dl::kOrvelKey, "DispenserComPort"), 2u);
}

} // namespace
