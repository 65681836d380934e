// The main window on a scripted device server: its first showing opens the link, checks the
// instrument and derives its capabilities; its spin buttons, fill-in and close rules.

#include "devlink/BusCommand.h"
#include "devlink/DeviceRecord.h"
#include "devlink/Messages.h"
#include "devlink/RegistryValues.h"
#include "lbcontrol/engine/TExpDevModule.h"
#include "lbcontrol/forms/LBControlWindows.h"
#include "lbcontrol/links/TFormLBComm.h"
#include "platform/clock/Clock.h"
#include "platform/dbwidgets/DbEdit.h"
#include "platform/dbwidgets/DbSpinButton.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "platform/registry/Registry.h"
#include "tests/lbdata/LBTestSupport.h"
#include "tests/support/FakeDeviceServer.h"
#include "tests/support/FakeServerRequests.h"
#include "tests/support/LBRig.h"
#include "tests/support/PumpEvents.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

using namespace qdx;
using namespace qdx::lbforms;
using lbengine::NewExpEnabler;
using lbengine::TExpDevModule;

namespace {

// Bus addresses of the chain's devices. Only 0xA0 to 0xAF count as drives (see isDrive), so
// barriers, dippers, lift, stirrer and dispenser get a speed limit and a factor, while the two
// balances and the 0xE0 device get neither.
constexpr int kBalance0 = 0x90, kBalance1 = 0x91, kBarrier0 = 0xA0, kBarrier1 = 0xA1,
              kDipper0 = 0xA8, kDipper1 = 0xA9, kLift = 0xAA, kStirrer = 0xAC, kDispenser = 0xA4,
              kAltern = 0xE0;
// The order is the chain's order, and the position sets each drive's limit. Barrier0 at place 1
// gets 21000 steps/s, which is 21000 / 1e6 m/s = 21 mm/s = 1260 mm/min, the value the first test
// expects.
const std::vector<int> kFullChain = {kBalance0, kBarrier0, kBalance1, kBarrier1, kDipper0,
                                     kDipper1,  kLift,     kAltern,   kStirrer,  kDispenser};

// 20000 drive steps a second at 1e6 steps a metre: 1200 mm/min; each drive 1000 steps more
// per place in the chain, so a speed taken from another drive shows.
constexpr std::int32_t kDriveLimit = 20000;
// start passes this as every drive's factor; a factor of 0.0 gives drives without one, as in the
// speed-zero warning test.
constexpr double kStepsPerMetre = 1e6;

using test::pumpUntil;

// Inclusive at both ends, so 0xA0 and 0xAF are both drives; anything below, such as the balances,
// or above, such as 0xE0, is not.
bool isDrive(int address) {
    return address >= 0xA0 && address <= 0xAF;
}

// Members are destroyed in reverse order: windows goes first, then the server, and prompt outlives
// both.
class MainWindowTest : public ::testing::Test {
protected:
    // The server with its chain, the installation and the program's windows; then the
    // main window's first showing.
    bool start(const std::vector<int>& chain = kFullChain, double factor = kStepsPerMetre) {
        // A new server for each call, built on the given chain, so each case sees only its own
        // devices.
        fake = std::make_unique<test::FakeDeviceServer>(chain);
        // i is the device's place in the chain. It sets the extra 1000 steps per place and the
        // drive index that setDrive takes.
        for (std::size_t i = 0; i < chain.size(); ++i) {
            // Non-drive places are skipped but still count, so a drive's limit depends on its
            // place and not on how many drives come before it.
            if (isDrive(chain[i]))
                test::setDrive(*fake, int(i), kDriveLimit + 1000 * std::int32_t(i), factor);
        }
        // The server starts only once every drive is configured.
        fake->start();
        // Installs the programs' setup. The no-port test skips this call and so finds no "ComPort"
        // in the registry.
        test::installLBPrograms();
        // The remote control listens on a port the system chooses: cases run side by side.
        Registry(RegistryHive::CurrentUser)
            .writeDword(QString::fromLatin1(devlink::kOrvelKey),
                        QStringLiteral("RemoteControlPort"), 0);
        // The windows are built only after the server runs and the registry holds port 0.
        windows.emplace();
        // False when the first showing fails, for example when the chain lacks a complete trough.
        return form().FormShow();
    }

    // The main window owned by the windows set. Valid only after start or windows.emplace().
    TForm1& form() { return *windows->Form1; }
    // Null once closing or a failed start has released the module, so call it only while the
    // module exists.
    TExpDevModule& module() { return *form().devModule(); }
    // The capabilities the first showing derived from the chain.
    const lbengine::Capabilities& caps() { return form().capabilities(); }
    // Finds a descendant of the main window by object name. When the name is absent, the failure
    // message names it and nullptr is returned.
    template <class T> T* child(const char* name) {
        T* found = form().findChild<T*>(name);
        EXPECT_TRUE(found) << name;
        return found;
    }
    // Menu items are QActions, looked up by object name like any other child.
    QAction* action(const char* name) { return child<QAction>(name); }

    // How many hold commands the server has received for the device at this address.
    int holdsOf(int address) const { return test::holdsOf(*fake, address); }
    // The mode settings the server has recorded for the device, as name and value pairs.
    std::vector<std::pair<std::string, std::string>> modesOf(int address) const {
        return test::modesOf(*fake, address);
    }

    // Stands in for the message boxes: it records each one shown and gives back the answer set
    // with answer().
    ScriptedPrompt prompt;
    std::unique_ptr<test::FakeDeviceServer> fake;
    // Left empty until start or a test emplaces it, so a test can prepare data before any window
    // exists.
    std::optional<LBControlWindows> windows;
};

} // namespace

// Full chain: both troughs, two dippers, the lift, the alternate head, stirrer and dispenser.
TEST_F(MainWindowTest, TheFirstShowingDerivesTheInstrumentFromTheChain) {
    ASSERT_TRUE(start());
    // On failure, every message shown is printed, joined by "|".
    EXPECT_TRUE(prompt.shown().empty()) << prompt.messages().join("|").toStdString();
    EXPECT_TRUE(caps().HasBarrier0 && caps().HasBarrier1 && caps().HasDipper);
    EXPECT_TRUE(caps().HasAltHead);
    EXPECT_TRUE(caps().AltOk);
    // Each drive's speed follows its place: 1000 steps/s more per place is 60 mm/min more. Places
    // 1, 3, 4 and 5 give 1260, 1380, 1440 and 1500.
    EXPECT_DOUBLE_EQ(caps().Barrier0MaxSpeed, 1260);
    EXPECT_DOUBLE_EQ(caps().Barrier1MaxSpeed, 1380);
    EXPECT_DOUBLE_EQ(caps().Dipper0MaxSpeed, 1440);
    EXPECT_DOUBLE_EQ(caps().Dipper1MaxSpeed, 1500);
    // The third dipper drives the BAM: it leaves the dipper slots for the module's lift.
    ASSERT_NE(module().BamLift, nullptr);
    // The lift keeps its own address, 0xAA, in the module's lift slot.
    EXPECT_EQ(module().BamLift->Address(), kLift);
    // The lift is third in the dipper range, yet no third dipper is made from it.
    EXPECT_EQ(module().Dipper2, nullptr);
    EXPECT_TRUE(caps().HasBamLift);
    // The lift's place 6 gives 26000 steps/s; 26000 / 1e6 is 0.026, a speed in metres a second
    // with no change to mm/min.
    EXPECT_DOUBLE_EQ(caps().BamLiftMaxSpeed, 0.026);

    // Panel 1 holds the prompt for the next step.
    EXPECT_EQ(form().statusText(1), "Select a new Experiment");
    // The odd panels 3, 5, 7 and 9 hold the states of trough 1, trough 2 and the two dippers.
    for (int panel : {3, 5, 7, 9})
        EXPECT_EQ(form().statusText(panel), "Idle") << panel;
    EXPECT_EQ(form().statusText(0), "Status :");
    // The whole status bar: each trough's and dipper's caption before its state.
    QStringList panels;
    // Panels 0 to 10 are read in order. The last one stays empty.
    for (int panel = 0; panel < 11; ++panel)
        panels << form().statusText(panel);
    EXPECT_EQ(panels, (QStringList{"Status :", "Select a new Experiment", "Brr1 :", "Idle",
                                   "Brr2 :", "Idle", "D1 :", "Idle", "D2 :", "Idle", ""}));
    // Items for both troughs, the dipper and all three experiment kinds are enabled when the full
    // chain is present.
    for (const char* item : {"MnuTr0Ctrls", "Tr0Graph", "MnuTr1Ctrls", "Tr1Graph", "MnuDipCtrls",
                             "DipGraph", "NewIsotherm", "NewDipping", "NewAltDipping"})
        EXPECT_TRUE(action(item)->isEnabled()) << item;
    // The chain has no device for these items.
    for (const char* item : {"MnuBamCtrls", "MnuSpmExtCtrls", "MnuSpmCtrls"})
        EXPECT_FALSE(action(item)->isEnabled()) << item;
    // The View menu stays disabled until an isotherm starts with the levelling tool.
    EXPECT_FALSE(child<QMenu>("View1")->menuAction()->isEnabled());
    // The second dipper's enabler holds its "Dipper" condition as true, because the chain has
    // Dipper1.
    EXPECT_TRUE(windows->FormDipper0Ctrls->enabler(lbengine::DipperEnabler::Dipper2)
                    .conditions()
                    .at("Dipper"));
    // The method pages at first: "Single" active, the head's pages shown with the head.
    const auto* pages = windows->FormDipper0Ctrls->findChild<QTabWidget*>("PCDipMethod");
    // Page 0 is "Single".
    EXPECT_EQ(pages->currentIndex(), 0);
    // All four method pages show, because this chain has the alternate head; compare the
    // one-trough test, where only page 0 shows.
    for (int page = 0; page < 4; ++page)
        EXPECT_TRUE(pages->isTabVisible(page)) << page;
    // The item shows the dipper window itself, not only a menu state.
    action("MnuDipCtrls")->trigger();
    EXPECT_TRUE(windows->FormDipper0Ctrls->isVisible());

    // Both balances float with a one-second filter.
    const std::vector<std::pair<std::string, std::string>> floating = {{"FL", "1.0"}};
    // Each balance's modes are recorded exactly as this one pair.
    EXPECT_EQ(modesOf(kBalance0), floating);
    EXPECT_EQ(modesOf(kBalance1), floating);
    // No experiment has been filled in yet, so nothing is ready to run.
    EXPECT_FALSE(module().ExpReady);
}

// The window's geometry, title and status panels as the first showing leaves them.
TEST_F(MainWindowTest, TheWindowSpansTheScreenButIsNeverNarrowerThan1024Pixels) {
    ASSERT_TRUE(start());
    // The window is placed at the screen's top-left corner.
    EXPECT_EQ(form().pos(), QPoint(0, 0));
    EXPECT_EQ(form().width(), 1024); // the offscreen screen is 800 pixels wide
    // The title begins with a space.
    EXPECT_EQ(form().windowTitle(), " QDX ULDO LB Control Software");
    // The eleven panels sit in the status bar, shown with the window.
    form().show();
    // The status bar that must hold all eleven labels.
    const auto* bar = child<QStatusBar>("StatusBarExp");
    for (int panel = 0; panel < 11; ++panel) {
        // The labels are named Panel0 to Panel10.
        const auto* label = child<QLabel>(QString("Panel%1").arg(panel).toLatin1().constData());
        EXPECT_TRUE(bar->isAncestorOf(label) && label->isVisible()) << panel;
    }
}

TEST_F(MainWindowTest, TheLiveReadoutFollowsTheSamples) {
    ASSERT_TRUE(start());
    fake->setReading(0, 0, -10 * 39.24e-6, 0); // 10 mN/m on the default 39.24 mm plate
    // The barrier reading is given in metres: 0.0421 m is shown as "42.1" mm.
    fake->setReading(1, 0, 0.0421, 0);
    // Each device is read under the block's lock on its own, so one sample may see the
    // balance of one server cycle and the barrier of the next: the readout settles on both.
    EXPECT_TRUE(pumpUntil([&] {
        // Polls until both labels show their values, so neither may fall behind.
        return child<QLabel>("LDBrr0")->text() == "42.1" &&
               child<QLabel>("LDB0")->text() == "10.00";
    })) << child<QLabel>("LDBrr0")->text().toStdString()
        << " " << child<QLabel>("LDB0")->text().toStdString();
}

// Each reading its own text: a reading shown in another's label shows. A device without a
// reading leaves its label as it stands.
TEST_F(MainWindowTest, EachReadingGoesToItsOwnLabel) {
    ASSERT_TRUE(start());
    // Member pointers pair each optional text with the label that should show it.
    const std::pair<std::optional<QString> lbengine::ReadoutTexts::*, const char*> labels[] = {
        {&lbengine::ReadoutTexts::LDB0, "LDB0"},     {&lbengine::ReadoutTexts::LDB1, "LDB1"},
        {&lbengine::ReadoutTexts::LDBrr0, "LDBrr0"}, {&lbengine::ReadoutTexts::LDBrr1, "LDBrr1"},
        {&lbengine::ReadoutTexts::LDD0, "LDD0"},     {&lbengine::ReadoutTexts::LDD1, "LDD1"},
        {&lbengine::ReadoutTexts::LDT0, "LDT0"},     {&lbengine::ReadoutTexts::LDPh0, "LDPh0"},
        {&lbengine::ReadoutTexts::LDSpm0, "LDSpm0"}, {&lbengine::ReadoutTexts::LDAd0, "LDAd0"},
    };
    // Every text starts unset.
    lbengine::ReadoutTexts texts;
    int n = 0;
    // The texts get "1" to "10" in table order, so LDAd0 ends with "10".
    for (const auto& [text, label] : labels)
        texts.*text = QString::number(++n);
    form().showReadout(texts);
    n = 0;
    // A text sent to the wrong label would show a number that does not match the label's place.
    for (const auto& [text, label] : labels)
        EXPECT_EQ(child<QLabel>(label)->text(), QString::number(++n)) << label;
    // Only unset texts are sent, so every label keeps its text; LDAd0 still shows "10".
    form().showReadout({});
    EXPECT_EQ(child<QLabel>("LDAd0")->text(), "10");
}

// Each value field has its caption, with the value's unit, right over it.
TEST_F(MainWindowTest, EachReadingIsCaptionedWithItsUnitOverItsField) {
    ASSERT_TRUE(start());
    // Each value field's name paired with its caption; the caption label's name is "Label" plus
    // the field name.
    const std::pair<const char*, const char*> captions[] = {
        {"LDB0", "B1 [mN/m]"},   {"LDB1", "B2 [mN/m]"}, {"LDBrr0", "Brr1 [mm]"},
        {"LDBrr1", "Brr2 [mm]"}, {"LDD0", "D1 [mm]"},   {"LDD1", "D2 [mm]"},
        {"LDT0", "T [°C]"},      {"LDPh0", "pH"},       {"LDSpm0", "SP [V]"},
        {"LDAd0", "AD [V]"}};
    // The grid that must hold every caption and every value field.
    auto* grid = child<QGridLayout>("layoutReadout");
    ASSERT_TRUE(grid);
    // Starts at -1 so the first caption's column passes the left-to-right check.
    int column = -1;
    for (const auto& [field, caption] : captions) {
        auto* label = child<QLabel>((QStringLiteral("Label") + field).toLatin1().constData());
        ASSERT_TRUE(label) << field;
        EXPECT_EQ(label->text(), QString::fromUtf8(caption)) << field;
        // rows and cols are filled by both lookups and never checked: only the positions matter.
        int row, col, rows, cols, valueRow, valueCol;
        grid->getItemPosition(grid->indexOf(label), &row, &col, &rows, &cols);
        grid->getItemPosition(grid->indexOf(child<QLabel>(field)), &valueRow, &valueCol, &rows,
                              &cols);
        // Same column, one row lower: the caption sits right over its value.
        EXPECT_EQ(valueCol, col) << field;
        EXPECT_EQ(valueRow, row + 1) << field;
        // The captions must run left to right in table order.
        EXPECT_GT(col, column) << field << " stands right of the one before";
        column = col;
    }
    // Two more captions, for the settings fields beside the readout.
    EXPECT_EQ(child<QLabel>("LabelDBEInterval")->text(), "Sample Interval [s] :");
    EXPECT_EQ(child<QLabel>("LabelDBEGraphBuffer")->text(), "Max Graph Buffer Size [points] :");
}

TEST_F(MainWindowTest, AnInstrumentWithoutACompleteTroughEndsTheProgram) {
    // Balances and a dipper but no barrier, so neither trough is complete.
    EXPECT_FALSE(start({kBalance0, kBalance1, kDipper0})); // balances, no barrier
    // Exactly one message is shown before the program ends.
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].caption, "Warning !");
    EXPECT_EQ(prompt.shown()[0].text,
              "All necessary devices cannot be found. \nApplication will be terminated!");
    // The failed start is kept and the module is released.
    EXPECT_TRUE(form().startFailed());
    EXPECT_EQ(form().devModule(), nullptr);
    // A second showing fails at once and shows nothing more.
    EXPECT_FALSE(form().FormShow()); // runs once
    EXPECT_EQ(prompt.shown().size(), 1u);
}

TEST_F(MainWindowTest, ALinkThatCannotOpenIsShownAndEndsTheProgram) {
    // The server runs the full chain, but installLBPrograms is not called, so the setup the link
    // opens from is missing.
    fake = std::make_unique<test::FakeDeviceServer>(kFullChain);
    fake->start();
    lbdata::testing::installCommonData();
    // The windows are built on the common data alone.
    windows.emplace(); // no "ComPort" in the registry
    // The showing fails before any device is read.
    EXPECT_FALSE(form().FormShow());
    ASSERT_EQ(prompt.shown().size(), 1u);
    // The link's own error text, not the missing-device warning.
    EXPECT_EQ(prompt.shown()[0].caption, "ERROR");
    EXPECT_EQ(prompt.shown()[0].text, "No COM port specified. Select port from setup");
    // No module is made when the link cannot open.
    EXPECT_EQ(form().devModule(), nullptr);
}

// Devices are named in address order within their type: one balance and one barrier are
// always trough 1's.
TEST_F(MainWindowTest, AOneTroughChainLeavesTroughTwoAndDippingDisabled) {
    // The smallest complete chain: one balance and one barrier.
    ASSERT_TRUE(start({kBalance0, kBarrier0}));
    EXPECT_TRUE(caps().HasBarrier0);
    EXPECT_FALSE(caps().HasBarrier1);
    // One trough and no dipper.
    EXPECT_FALSE(caps().HasDipper);
    EXPECT_TRUE(action("Tr0Graph")->isEnabled());
    EXPECT_FALSE(action("MnuTr1Ctrls")->isEnabled());
    EXPECT_FALSE(action("Tr1Graph")->isEnabled());
    EXPECT_FALSE(action("DipGraph")->isEnabled());
    EXPECT_TRUE(action("NewIsotherm")->isEnabled());
    // The tool buttons follow the items.
    EXPECT_FALSE(action("NewDipping")->isEnabled()); // "DipOk" is false
    EXPECT_FALSE(child<QToolButton>("SBNewDipping")->isEnabled());
    EXPECT_FALSE(child<QToolButton>("SBNewAltDipping")->isEnabled());
    // Trough 1 is idle; trough 2 and both dippers have no device, so their panels read "None".
    EXPECT_EQ(form().statusText(3), "Idle");
    for (int panel : {5, 7, 9})
        EXPECT_EQ(form().statusText(panel), "None") << panel;
    // Without the alternate head only the "Single" page.
    const auto* pages = windows->FormDipper0Ctrls->findChild<QTabWidget*>("PCDipMethod");
    // Page 0 alone stays visible.
    EXPECT_TRUE(pages->isTabVisible(0));
    for (int page = 1; page < 4; ++page)
        EXPECT_FALSE(pages->isTabVisible(page)) << page;
    // A new experiment spreads only on trough 1.
    action("NewIsotherm")->trigger();
    // The setup dialog opened by the trigger above.
    const TFormExpSetup& setup = *windows->FormExpSetup;
    EXPECT_TRUE(setup.findChild<QWidget*>("GBSubstance1")->isEnabled());
    // With no second trough, substance 2's group stays disabled.
    EXPECT_FALSE(setup.findChild<QWidget*>("GBSubstance2")->isEnabled());
    // Closes the set-up without starting anything.
    windows->FormExpSetup->reject();
}

TEST_F(MainWindowTest, ADriveWithoutItsFactorGetsSpeedZeroAndOneWarning) {
    // Every drive is given a factor of zero.
    ASSERT_TRUE(start(kFullChain, 0.0));
    // One warning for all drives together, not one for each.
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].caption, "Warning !");
    // The text names the drives as one comma-separated list.
    EXPECT_TRUE(prompt.shown()[0].text.contains("Barrier0, Barrier1, Dipper0, Dipper1"));
    EXPECT_EQ(caps().Barrier0MaxSpeed, 0);
    // The lift also gets speed 0.
    EXPECT_EQ(caps().BamLiftMaxSpeed, 0);
}

TEST_F(MainWindowTest, ALiftInTheSecondDipperSlotIsNoAlternateHead) {
    // Here the lift sits where the second dipper would otherwise be, after Dipper0.
    ASSERT_TRUE(start({kBalance0, kBarrier0, kBalance1, kBarrier1, kDipper0, kLift, kAltern}));
    ASSERT_NE(module().BamLift, nullptr);
    EXPECT_EQ(module().BamLift->Address(), kLift);
    // The second dipper slot stays empty and so do its value bindings.
    EXPECT_EQ(module().Dipper1, nullptr);
    EXPECT_EQ(module().Dipper1Values.setPoint, nullptr);
    // Dipper0 alone still counts as a dipper.
    EXPECT_TRUE(caps().HasDipper);
    // The alternate head is missing although 0xE0 is in the chain.
    EXPECT_FALSE(caps().HasAltHead);
    EXPECT_FALSE(action("NewAltDipping")->isEnabled());
    // Panel 9, the second dipper's state, reads "None".
    EXPECT_EQ(form().statusText(9), "None");
}

TEST_F(MainWindowTest, ALiftInTheFirstDipperSlotIsTheLiftToo) {
    // The lift is the only device in the dipper range.
    ASSERT_TRUE(start({kBalance0, kBarrier0, kLift}));
    ASSERT_NE(module().BamLift, nullptr);
    EXPECT_EQ(module().BamLift->Address(), kLift);
    // The first dipper slot stays empty.
    EXPECT_EQ(module().Dipper0, nullptr);
    EXPECT_TRUE(caps().HasBamLift);
    // A lift alone is no dipper.
    EXPECT_FALSE(caps().HasDipper);
}

TEST_F(MainWindowTest, SpinButtonsStepTheSettingsWithinTheirRanges) {
    ASSERT_TRUE(start());
    // The settings row the spin buttons write to.
    db::Table& dev = windows->DMExp->TblDev;
    // One click: from what value, up or down, and the value expected after it.
    struct Case {
        const char* spin;
        const char* field;
        int from;
        bool up;
        int expected;
    };
    // Cases: the interval steps by 1 and stops at 999 at the top and 0 at the bottom; the graph
    // buffer steps by 100 and stops at 100 at the bottom.
    const Case cases[] = {
        {"CSBInterval", "SampleInterval", 1, true, 2},
        {"CSBInterval", "SampleInterval", 999, true, 999},
        {"CSBInterval", "SampleInterval", 0, false, 0},
        {"CSBGraphBuffer", "MaxGraphPoints", 2000, true, 2100},
        {"CSBGraphBuffer", "MaxGraphPoints", 100, false, 100},
    };
    for (const Case& c : cases) {
        // Each case sets its start value and posts it, so the table is browsing before the click.
        dev.edit();
        dev.setValue(c.field, c.from);
        dev.post();
        auto* spin = child<dbwidgets::DbSpinButton>(c.spin);
        (c.up ? spin->upButton() : spin->downButton())->click();
        EXPECT_EQ(dev.value(c.field).toInt(), c.expected) << c.field << " " << c.from;
        // The click posts its change, and the table is left browsing.
        EXPECT_EQ(dev.state(), db::TableState::Browse) << c.field << " " << c.from;
    }
    // Clicks at a limit show no message.
    EXPECT_TRUE(prompt.shown().empty());
    // Reads the stored file itself: the last case's 100 reached the disk, not only the open table.
    const auto stored = lbdata::testing::rawQuery(
        lbdata::testing::commonDataPath() + "LBDeviceData.abs", "SELECT MaxGraphPoints FROM LBDev");
    EXPECT_EQ(stored.at(0).at(0).toInt(), 100);
    // The bound edit shows the posted value.
    EXPECT_EQ(child<dbwidgets::DbEdit>("DBEGraphBuffer")->text(), "100");
    // The interval can only be changed by its spin button.
    EXPECT_TRUE(child<dbwidgets::DbEdit>("DBEInterval")->isReadOnly());
}

TEST_F(MainWindowTest, SettingsOutOfRangeAreRepairedAtTheFirstShowing) {
    // Fresh common data, then both settings are set to null through a data module of their own.
    lbdata::testing::installCommonData();
    {
        // The braces destroy these modules before start, so the stored nulls are what the first
        // showing loads.
        lbdata::TLBDataModule common;
        lbdata::TDMExp dm(common);
        dm.TblDev.edit();
        dm.TblDev.setValue("SampleInterval", QVariant());
        dm.TblDev.setValue("MaxGraphPoints", QVariant());
        dm.TblDev.post();
    }
    ASSERT_TRUE(start());
    // The nulls are replaced by the lowest values the spin buttons allow: 0 and 100.
    EXPECT_EQ(windows->DMExp->TblDev.value("SampleInterval").toInt(), 0);
    EXPECT_EQ(windows->DMExp->TblDev.value("MaxGraphPoints").toInt(), 100);
}

TEST_F(MainWindowTest, ANewExperimentIsFilledInFromTheSettingsAndTheWallClock) {
    // A fixed clock time gives a known experiment ID.
    ManualClock clock(QDateTime(QDate(2024, 3, 1), QTime(10, 0, 0, 123)));
    // The program reads the time from this clock until it is reset at the end of the test.
    Clock::setInstance(&clock);
    ASSERT_TRUE(start());
    db::Table& dev = windows->DMExp->TblDev;
    // Each balance's probe and perimeter come from the settings row.
    dev.edit();
    dev.setValue("Bal0Probe", "Plate A");
    dev.setValue("Bal0Perimeter", 20.5);
    dev.setValue("Bal1Probe", "Ring B");
    dev.setValue("Bal1Perimeter", 12.25);
    dev.post();
    db::Table& exp = windows->DMExp->TblExp;
    // Leftovers from an earlier experiment: the name and comments are cleared, the user stays.
    exp.edit();
    exp.setValue("Name", "Old");
    exp.setValue("User", "anna");
    exp.setValue("Comments", "old notes");
    exp.post();
    // Sets the graph's axes, so the new experiment can be seen to reset them.
    windows->FormDipGraph->SetAxes({.clear = true, .xItem = 0, .yItem = 12, .y2Item = 8});
    lbdata::TDMExp& dm = *windows->DMExp;
    // Both troughs begin with 3 cycles.
    for (db::Table* parameters : {&dm.TblTr0Par, &dm.TblTr1Par})
        test::setRow(*parameters, {{"NoOfCycles", 3}});

    child<QToolButton>("SBNewDipping")->click();
    EXPECT_EQ(form().statusText(1), "Fill Exp Setup Table");
    // Kind 1 is dipping.
    EXPECT_EQ(module().ExpKind, 1);
    // The ID digits are the clock's year, month, day, hour, minute, second and millisecond run
    // together.
    EXPECT_EQ(exp.value("Exp_ID").toLongLong(), 20240301100000123LL);
    EXPECT_EQ(exp.value("Program_ID").toInt(), 1);
    EXPECT_EQ(exp.value("Bal0Probe").toString(), "Plate A");
    // The perimeter is copied into the wetted length.
    EXPECT_DOUBLE_EQ(exp.value("Bal0Wetted_length").toDouble(), 20.5);
    EXPECT_EQ(exp.value("Bal1Probe").toString(), "Ring B");
    EXPECT_DOUBLE_EQ(exp.value("Bal1Wetted_length").toDouble(), 12.25);
    // Name and comments are cleared; the user is kept.
    EXPECT_TRUE(exp.isNull("Name"));
    EXPECT_TRUE(exp.isNull("Comments"));
    EXPECT_EQ(exp.value("User").toString(), "anna");
    // Dipping runs each barrier once.
    for (db::Table* parameters : {&dm.TblTr0Par, &dm.TblTr1Par})
        EXPECT_EQ(parameters->value("NoOfCycles").toInt(), 1)
            << parameters->tableName().toStdString();
    // The graph's axis choices are cleared.
    EXPECT_EQ(windows->FormDipGraph->xChoice(), -1);
    EXPECT_EQ(windows->FormDipGraph->rightItem(), lbengine::kDipNone);

    // A new isotherm after a Start keeps the comments and ends the kept pressure control.
    exp.cancel();
    // Pretends an experiment has started once, with its pressure control kept.
    form().ExpStartedOnce = true;
    module().KeepPressureControl = true;
    // Kind 0 is an isotherm.
    action("NewIsotherm")->trigger();
    EXPECT_EQ(module().ExpKind, 0);
    EXPECT_FALSE(module().KeepPressureControl);
    EXPECT_EQ(exp.value("Comments").toString(), "old notes");
    // Program_ID follows the kind.
    EXPECT_EQ(exp.value("Program_ID").toInt(), 0);
    // An isotherm keeps the cycles of each trough.
    for (db::Table* parameters : {&dm.TblTr0Par, &dm.TblTr1Par}) {
        // Each trough in turn gets 3 cycles before an isotherm is filled in.
        test::setRow(*parameters, {{"NoOfCycles", 3}});
        action("NewIsotherm")->trigger();
        EXPECT_EQ(parameters->value("NoOfCycles").toInt(), 3)
            << parameters->tableName().toStdString();
    }
    // Goes back to the program's normal clock.
    Clock::setInstance(nullptr);
}

TEST_F(MainWindowTest, EachNewButtonAndItemFillsInItsKind) {
    ASSERT_TRUE(start());
    // Each tool button and menu item paired with the kind and Program_ID it fills in.
    const std::tuple<const char*, const char*, int> kinds[] = {
        {"SBNewIsotherm", "NewIsotherm", 0},
        {"SBNewDipping", "NewDipping", 1},
        {"SBNewAltDipping", "NewAltDipping", 2},
    };
    // From another kind each time, so a click that fills in nothing shows.
    for (const bool byButton : {true, false}) {
        for (const auto& [button, item, kind] : kinds) {
            SCOPED_TRACE(byButton ? button : item);
            // -1 matches no kind, so a click that fills in nothing fails the check.
            module().ExpKind = -1;
            if (byButton)
                child<QToolButton>(button)->click();
            else
                action(item)->trigger();
            EXPECT_EQ(module().ExpKind, kind);
            // Program_ID equals the kind's number for all three kinds.
            EXPECT_EQ(windows->DMExp->TblExp.value("Program_ID").toInt(), kind);
        }
    }
    // Closes the set-up left open by the last trigger.
    windows->FormExpSetup->reject();
}

TEST_F(MainWindowTest, ClosingIsRefusedWhileAnExperimentRunsBeyondKeptPressureControl) {
    ASSERT_TRUE(start());
    // The module's run flags, and whether closing is then allowed.
    struct Case {
        bool running, keep, trough1, trough2;
        int kind;
        bool dipping;
        bool allowed;
    };
    // In these cases closing is allowed only when nothing runs, or when pressure control is kept,
    // the kind is not an isotherm and dipping is not running. The trough flags alone do not decide
    // it.
    const Case cases[] = {
        {false, false, false, false, 0, false, true},
        {true, false, true, false, 0, false, false},
        {true, true, true, false, 0, false, false}, // an isotherm keeps nothing
        {true, true, true, false, 1, false, true},  // only the kept pressure control is left
        {true, true, false, true, 2, false, true},
        {true, true, true, false, 1, true, false}, // dipping still runs
        {true, true, false, false, 1, true, false},
        {true, false, true, false, 1, false, false},
    };
    TExpDevModule& m = module();
    for (const Case& c : cases) {
        // Clears the messages, so each case is checked on its own.
        prompt.clear();
        m.ExpRunning = c.running;
        m.KeepPressureControl = c.keep;
        m.Tr0.Running = c.trough1;
        m.Tr1.Running = c.trough2;
        m.ExpKind = c.kind;
        m.DipRunning = c.dipping;
        // FormCloseQuery is asked directly: no window is closed.
        EXPECT_EQ(form().FormCloseQuery(), c.allowed)
            << c.running << c.keep << c.trough1 << c.trough2 << c.kind << c.dipping;
        // Allowed means silent; refused means exactly one message.
        if (c.allowed) {
            EXPECT_TRUE(prompt.shown().empty());
        } else {
            ASSERT_EQ(prompt.shown().size(), 1u);
            EXPECT_EQ(prompt.shown()[0].caption, "Cannot Close !");
            EXPECT_EQ(prompt.shown()[0].text, "Stop the Experiment first !");
        }
    }
    // Leaves the module not running after the cases.
    m.ExpRunning = false;
}

TEST_F(MainWindowTest, ClosingSavesTheParametersAndHoldsEveryMovingDevice) {
    ASSERT_TRUE(start());
    form().show();
    // Closing through the menu item.
    action("Exit1")->trigger();
    EXPECT_FALSE(form().isVisible());
    // The BAM lift left the dipper slots, and is held all the same.
    for (int address : {kBarrier0, kBarrier1, kDipper0, kDipper1, kStirrer, kDispenser, kLift})
        EXPECT_EQ(holdsOf(address), 1) << std::hex << address;
    // Closing releases the module.
    EXPECT_EQ(form().devModule(), nullptr);
    // The parameters are saved to this file in the common data folder.
    EXPECT_TRUE(QFile::exists(lbdata::testing::commonDataPath() + "LBParameters.abs"));
    // The device database is closed.
    EXPECT_FALSE(windows->DMExp->dbLBDeviceData.isOpen());
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(MainWindowTest, ARunningExperimentKeepsTheWindowOpen) {
    ASSERT_TRUE(start());
    form().show();
    module().ExpRunning = true;
    // close() returns false when the close query refuses.
    EXPECT_FALSE(form().close());
    EXPECT_TRUE(form().isVisible());
    // A refused close holds nothing.
    EXPECT_EQ(holdsOf(kBarrier0), 0);
    module().ExpRunning = false;
}

TEST_F(MainWindowTest, ADeadServerFoundAtCloseIsToldOnceAndTheWindowStillCloses) {
    ASSERT_TRUE(start());
    form().show();
    fake.reset(); // killed: its instance lock is free
    // The dead link is found during closing.
    form().close();
    EXPECT_FALSE(form().isVisible());
    // The module is released anyway.
    EXPECT_EQ(form().devModule(), nullptr);
    // The only message is the server's death.
    EXPECT_EQ(prompt.messages(), QStringList{"Can't continue. Device server has died"});
}

TEST_F(MainWindowTest, ADeadServerFoundByASampleIsNotToldAgainAtClose) {
    ASSERT_TRUE(start());
    form().show();
    fake.reset();
    // Waits for the sample that finds the dead link and tells it.
    ASSERT_TRUE(pumpUntil([&] { return !prompt.shown().empty(); }));
    // The module marks the link as lost.
    ASSERT_TRUE(module().linkLost());
    form().close();
    EXPECT_FALSE(form().isVisible());
    // Closing adds no second message.
    EXPECT_EQ(prompt.messages(), QStringList{"Can't continue. Device server has died"});
}

TEST_F(MainWindowTest, TheEngineTalksToTheProgramsOwnWindowsAndLinks) {
    ASSERT_TRUE(start());
    // The window and service pointers the engine was given.
    const lbengine::EngineViews& views = module().views();
    EXPECT_EQ(views.mainWindow, &form());
    // Each pointer is one the windows set owns.
    EXPECT_EQ(views.setupDialog, windows->FormExpSetup.get());
    EXPECT_EQ(views.barrierWindow[0], windows->FormBarrier0Ctrls.get());
    EXPECT_EQ(views.barrierWindow[1], windows->FormBarrier1Ctrls.get());
    EXPECT_EQ(views.bamWindow, windows->FormBamCtrls.get());
    EXPECT_EQ(views.bamServer, windows->BamServer.get());
    EXPECT_EQ(views.spmMeter, windows->SpmMeter.get());
    ASSERT_NE(form().remoteControl(), nullptr);
    EXPECT_EQ(views.remoteControl, form().remoteControl());
    // Port 0 in the registry lets the system choose, so a real port is expected.
    EXPECT_NE(form().remoteControl()->serverPort(), 0);
    // Publishing is off in the settings.
    EXPECT_EQ(views.dataSender, nullptr);
    EXPECT_EQ(form().dataSender(), nullptr);
    EXPECT_TRUE(prompt.shown().empty()) << prompt.messages().join("|").toStdString();
}

TEST_F(MainWindowTest, TheControlsMenuShowsTheTroughWindows) {
    ASSERT_TRUE(start());
    // Each item paired with the window it must show.
    const std::pair<const char*, QWidget*> items[] = {
        {"MnuTr0Ctrls", windows->FormBarrier0Ctrls.get()},
        {"MnuTr1Ctrls", windows->FormBarrier1Ctrls.get()},
        {"Tr0Graph", windows->FormIsoGraph.get()},
        {"Tr1Graph", windows->FormIso2Graph.get()},
        {"DipGraph", windows->FormDipGraph.get()},
        {"MnuDipCtrls", windows->FormDipper0Ctrls.get()},
    };
    for (const auto& [item, window] : items) {
        // Each window is hidden until its item is triggered.
        EXPECT_FALSE(window->isVisible()) << item;
        action(item)->trigger();
        EXPECT_TRUE(window->isVisible()) << item;
    }
    // The engine opens each graph by its number.
    QWidget* const graphs[] = {windows->FormIsoGraph.get(), windows->FormIso2Graph.get(),
                               windows->FormDipGraph.get()};
    // Graph numbers 0, 1 and 2 are the trough 1 graph, the trough 2 graph and the dipping graph.
    for (int graph = 0; graph < 3; ++graph) {
        // All three are hidden before each call.
        for (QWidget* window : graphs)
            window->hide();
        form().showGraph(graph);
        // Only the graph with that number shows.
        for (int other = 0; other < 3; ++other)
            EXPECT_EQ(graphs[other]->isVisible(), other == graph) << graph << " " << other;
    }
}

// Each item of the Edit and Help menus opens its own dialog, once.
TEST_F(MainWindowTest, TheEditAndHelpItemsOpenTheirDialogs) {
    ASSERT_TRUE(start());
    // Each item paired with the dialog it opens.
    const std::pair<const char*, QDialog*> items[] = {
        {"EditDB1", windows->LBDBEditDialog.get()},
        {"EditDevParms1", windows->FormInstrument.get()},
        {"About1", windows->AboutBox.get()},
    };
    for (const auto& [item, dialog] : items) {
        QStringList opened;
        // While trigger waits for the dialog, this timer's ticks run every 10 ms. Any dialog of
        // the list found open is recorded and rejected, so a second dialog would show in opened.
        QTimer answer;
        // Tied to the main window, so the slot runs in its thread.
        QObject::connect(&answer, &QTimer::timeout, &form(), [&] {
            for (const auto& [name, each] : items) {
                if (each->isVisible()) {
                    opened << name;
                    each->reject();
                }
            }
        });
        answer.start(10);
        action(item)->trigger();
        // Stopped before the timer leaves scope.
        answer.stop();
        // Only the item's own dialog, once.
        EXPECT_EQ(opened, QStringList{item});
    }
}

TEST_F(MainWindowTest, ANewExperimentOpensTheSetUpModallyWithTheGroupsItNeeds) {
    ASSERT_TRUE(start());
    TFormExpSetup& setup = *windows->FormExpSetup;
    // Checks that the widget exists, then whether it is enabled.
    const auto enabled = [&](const char* name) {
        auto* widget = setup.findChild<QWidget*>(name);
        EXPECT_TRUE(widget) << name;
        return widget && widget->isEnabled();
    };
    action("NewIsotherm")->trigger();
    ASSERT_TRUE(setup.isVisible());
    // A new experiment opens the set-up application-modal.
    EXPECT_EQ(setup.windowModality(), Qt::ApplicationModal);
    // The dialog knows it is filling in a new experiment.
    EXPECT_TRUE(setup.fillingNewExp());
    for (const char* group : {"PanelGeneralInfo", "GBTrough", "GBSubphase", "GBSubstance1",
                              "GBSubstance2", "GBComments", "BtStart", "BtCancel", "BtEdit"})
        EXPECT_TRUE(enabled(group)) << group;
    // Only dipping needs the substrate.
    EXPECT_FALSE(enabled("GBSubstrate")) << "an isotherm has no substrate";

    // Closed without Start: the edit is dropped and a new experiment is asked for again.
    setup.findChild<QPushButton*>("BtCancel")->click();
    EXPECT_FALSE(setup.isVisible());
    // The cancelled edit is dropped from the experiment table.
    EXPECT_FALSE(windows->DMExp->TblExp.isEditing());
    // Panel 1 goes back to asking for a new experiment.
    EXPECT_EQ(form().statusText(1), "Select a new Experiment");

    // Balance 2 serving trough 1 leaves substance 2 nothing to spread on; dipping needs the
    // substrate.
    db::Table& dev = windows->DMExp->TblDev;
    dev.edit();
    // BalUsage 1 makes balance 2 serve trough 1, which leaves substance 2 nothing to spread on.
    dev.setValue("BalUsage", 1);
    dev.post();
    // A dipping experiment under that setting.
    action("NewDipping")->trigger();
    EXPECT_TRUE(enabled("GBSubstance1"));
    EXPECT_FALSE(enabled("GBSubstance2"));
    EXPECT_TRUE(enabled("GBSubstrate"));
    // Closes the set-up without starting anything.
    setup.reject();
}

TEST_F(MainWindowTest, ViewingShowsTheSetUpWithEverythingDisabled) {
    ASSERT_TRUE(start());
    TFormExpSetup& setup = *windows->FormExpSetup;
    // Viewing opens the same dialog.
    action("ExperimentalSetup1")->trigger();
    ASSERT_TRUE(setup.isVisible());
    // Viewing opens the set-up non-modal.
    EXPECT_EQ(setup.windowModality(), Qt::NonModal);
    // The input groups and all three buttons are disabled.
    for (const char* name : {"GBTrough", "GBSubstance1", "BtStart", "BtCancel", "BtEdit"})
        EXPECT_FALSE(setup.findChild<QWidget*>(name)->isEnabled()) << name;
    setup.close();
    // Closing the view leaves panel 1 unchanged.
    EXPECT_EQ(form().statusText(1), "Select a new Experiment");
}

// The levelling tool takes trough 2's items and graph; trough 1's keep their own names.
TEST_F(MainWindowTest, TheLevellingToolRenamesOnlyTroughTwosItemsAndGraph) {
    ASSERT_TRUE(start());
    TFormExpSetup& setup = *windows->FormExpSetup;
    // Fills in and starts an isotherm, with or without the levelling tool.
    const auto startIsotherm = [&](bool levelling) {
        action("NewIsotherm")->trigger();
        // The fields Start needs are filled in.
        test::setRow(windows->DMExp->TblExp, {{"User", "anna"},
                                              {"Name", "Stearic"},
                                              {"Trough_width", 75.0},
                                              {"Trough_area", 24300.0}});
        setup.findChild<QCheckBox*>("CBLevelOMatic")->setChecked(levelling);
        setup.findChild<QPushButton*>("BtStart")->click();
        // The set-up closes only once Start succeeds. Otherwise the messages shown are printed.
        ASSERT_FALSE(setup.isVisible()) << prompt.messages().join("|").toStdString();
    };
    // The captions of trough 1's and trough 2's items and graphs.
    const auto captions = [&] {
        return QStringList{
            action("MnuTr0Ctrls")->text(),        action("Tr0Graph")->text(),
            windows->FormIsoGraph->windowTitle(), action("MnuTr1Ctrls")->text(),
            action("Tr1Graph")->text(),           windows->FormIso2Graph->windowTitle()};
    };
    // With the levelling tool, the View menu is enabled as well.
    startIsotherm(true);
    EXPECT_TRUE(child<QMenu>("View1")->menuAction()->isEnabled());
    EXPECT_EQ(captions(), (QStringList{"Trough&1", "Trough&1 Graph", "Trough1 Isotherm Data",
                                       "Surface Levelling Tool", "Surface Levelling Tool Graph",
                                       "Surface Levelling Data"}));
    // A start without the tool gives trough 2 its own names back.
    startIsotherm(false);
    EXPECT_EQ(captions(), (QStringList{"Trough&1", "Trough&1 Graph", "Trough1 Isotherm Data",
                                       "Trough&2", "Trough&2 Graph", "Trough2 Isotherm Data"}));
}

TEST_F(MainWindowTest, ZeroSpmAsksThenZeroesTheChainsMeter) {
    constexpr int kSpm = 0x9C;
    // A chain with one trough and the meter at this address, which is outside the drive range.
    ASSERT_TRUE(start({kBalance0, kBarrier0, kSpm}));
    ASSERT_TRUE(action("MnuSpmCtrls")->isEnabled());
    // Counts the zero commands the server has received for the meter.
    const auto zeroes = [&] {
        int n = 0;
        for (const test::SentCommand& command : test::commandsTo(*fake, kSpm))
            n += command.code == devlink::bcZero;
        return n;
    };
    // "No" sends nothing.
    prompt.answer(PromptButton::No);
    action("MnuSpmCtrls")->trigger();
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].caption, "About to Zero Spm reading !");
    EXPECT_EQ(prompt.shown()[0].text, "Are you sure ?");
    EXPECT_EQ(zeroes(), 0);
    // "Yes" sends exactly one zero.
    prompt.answer(PromptButton::Yes);
    action("MnuSpmCtrls")->trigger();
    EXPECT_EQ(zeroes(), 1);
}

TEST_F(MainWindowTest, AMissingBamServiceDisablesOnlyTheBamWindow) {
    // The BAM setting is switched on in the stored settings before the first showing.
    lbdata::testing::installCommonData();
    {
        lbdata::TLBDataModule common;
        lbdata::TDMExp dm(common);
        dm.TblDev.edit();
        dm.TblDev.setValue("Bam", true);
        dm.TblDev.post();
    }
    ASSERT_TRUE(start());
    // One warning, and the start still succeeds.
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].caption, "Warning");
    EXPECT_EQ(prompt.shown()[0].text, "BamServer not available");
    EXPECT_FALSE(action("MnuBamCtrls")->isEnabled());
    EXPECT_FALSE(caps().BamOn);
    // The remote control starts all the same.
    EXPECT_NE(form().remoteControl(), nullptr);
}

// A publisher that cannot start (here a port no broker can have) is one warning, and the
// program goes on without publishing.
TEST_F(MainWindowTest, ADataSocketThatCannotStartIsAWarningAndNothingIsPublished) {
    // Publishing is switched on in the stored settings.
    lbdata::testing::installCommonData();
    {
        lbdata::TLBDataModule common;
        lbdata::TDMExp dm(common);
        dm.TblDev.edit();
        dm.TblDev.setValue("DataSocket", true);
        dm.TblDev.post();
    }
    // 70000 is above 65535, the highest TCP port.
    Registry(RegistryHive::CurrentUser)
        .writeDword(QString::fromLatin1(devlink::kOrvelKey), QStringLiteral("DataSocketPort"),
                    70000);
    ASSERT_TRUE(start());
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].caption, "Warning");
    EXPECT_EQ(prompt.shown()[0].text, "Data Socket componets not available");
    // Neither the capabilities nor the engine get a publisher.
    EXPECT_FALSE(caps().SenderOn);
    EXPECT_EQ(module().views().dataSender, nullptr);
    // The remote control still starts.
    EXPECT_NE(form().remoteControl(), nullptr);
}

// The New-experiment enablers carry the run conditions: while trough 1 runs no new experiment
// can be filled in, and the items come back when its run ends.
TEST_F(MainWindowTest, NewExperimentStaysDisabledWhileATroughRuns) {
    ASSERT_TRUE(start());
    lbdata::TDMExp& dm = *windows->DMExp;
    // A complete isotherm row, from which the file name below is made.
    test::setRow(dm.TblExp, {{"Exp_ID", 20240301100000001LL},
                             {"User", "anna"},
                             {"Name", "Stearic"},
                             {"Program_ID", 0},
                             {"Bal0Wetted_length", 39.24},
                             {"Trough_width", 75.0},
                             {"Trough_area", 24300.0}});
    dm.MakeExperimentFileName();
    // Clears the run's progress before the barrier starts.
    module().resetProgress();
    // Trough 1's run parameters for the Go below.
    test::setRow(dm.TblTr0Par, {{"TargetType", 3}, {"TargetFwd", 500.0}, {"RecType", 1}});
    TFormBarrierCtrls& barrier = *windows->FormBarrier0Ctrls;
    // The barrier window must show for its buttons to be clicked.
    barrier.show();
    const char* const items[] = {"NewIsotherm", "NewDipping", "NewAltDipping"};
    const char* const buttons[] = {"SBNewIsotherm", "SBNewDipping", "SBNewAltDipping"};
    const auto newExperimentEnabled = [&](bool enabled) {
        for (const char* item : items)
            EXPECT_EQ(action(item)->isEnabled(), enabled) << item;
        for (const char* button : buttons)
            EXPECT_EQ(child<QToolButton>(button)->isEnabled(), enabled) << button;
    };
    // Every item and button is enabled before the run.
    newExperimentEnabled(true);
    barrier.findChild<QAbstractButton*>("SBGo")->click();
    ASSERT_TRUE(module().Tr0.Running);
    // Disabled as soon as the run starts.
    newExperimentEnabled(false);
    // Still disabled once rows are being recorded.
    ASSERT_TRUE(pumpUntil([&] { return module().Tr0.RowsRecorded; }));
    newExperimentEnabled(false);
    prompt.answer(PromptButton::Yes); // keep the data
    barrier.findChild<QAbstractButton*>("SBStop")->click();
    // The run ends after the stop.
    ASSERT_TRUE(pumpUntil([&] { return !module().Tr0.Running; }));
    // All six come back when the run ends.
    newExperimentEnabled(true);
    // The stop's question about the data is the only message.
    EXPECT_EQ(prompt.shown().size(), 1u) << prompt.messages().join("|").toStdString();
}
