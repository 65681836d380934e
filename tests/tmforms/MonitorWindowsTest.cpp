// The trough monitor's windows on a scripted device server: the main window's first showing,
// filters and close rules, the set-up through the main window, the run window and the BAM
// window's host.

#include "devlink/BusCommand.h"
#include "devlink/DeviceRecord.h"
#include "devlink/Messages.h"
#include "devlink/RegistryValues.h"
#include "devlink/client/Device.h"
#include "lbcontrol/engine/StandInViews.h"
#include "platform/dbwidgets/DbEdit.h"
#include "platform/dbwidgets/DbSpinButton.h"
#include "platform/mqtt/Subscriber.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "platform/registry/Registry.h"
#include "tests/lbdata/LBTestSupport.h"
#include "tests/support/FakeBamService.h"
#include "tests/support/FakeDeviceServer.h"
#include "tests/support/FakeServerRequests.h"
#include "tests/support/FakeSpmService.h"
#include "tests/support/LBRig.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/MosquittoBroker.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/PumpEvents.h"
#include "troughmonitor/engine/TExpDevModule.h"
#include "troughmonitor/forms/TroughMonitorWindows.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

using namespace qdx;
using namespace qdx::tmforms;
using tmengine::TExpDevModule;

namespace {

// Bus addresses of the scripted devices; chains are built from them, and the fake server's
// recorded commands, modes and holds are looked up by the same values.
constexpr int kBalance0 = 0x90, kBalance1 = 0x91, kPh = 0x98, kDipper0 = 0xA8, kLift = 0xAA,
              kTempA = 0xC0, kAdda = 0xC1;
// The default chain, in this order. makeWindows gives drives by position in the vector, so
// reordering it changes which index setDrive receives, not which devices get a drive.
const std::vector<int> kChain = {kBalance0, kBalance1, kDipper0, kLift, kTempA, kPh, kAdda};

// 20000 drive steps a second at 1e6 steps a metre: 0.02 m/s.
constexpr std::int32_t kDriveLimit = 20000;
// Tests expect 20000 / 1e6 = 0.02 as BamLiftMaxSpeed. A lift factor of 0.0 instead gives a speed
// of 0 after one warning.
constexpr double kStepsPerMetre = 1e6;

using test::pumpUntil;

// Fixture owning the scripted prompt, the fake device server and the windows. Members are
// destroyed in reverse order, so the windows go first, then the server, then the prompt.
class MonitorWindows : public ::testing::Test {
protected:
    // The device settings as the program finds them, on a fresh installation.
    static void storeSettings(const std::vector<std::pair<QString, QVariant>>& values) {
        // The common data is installed first. A data module in the trough-monitor schema is then
        // built only to write the row, and it is gone on return, before any windows exist.
        lbdata::testing::installCommonData();
        lbdata::TLBDataModule common;
        lbdata::TDMExp dm(common, lbdata::SchemaVariant::TroughMonitor);
        test::setRow(dm.TblDev, values);
    }
    // ... and the experiment row it last kept.
    static void storeExperiment(const std::vector<std::pair<QString, QVariant>>& values) {
        lbdata::testing::installCommonData();
        lbdata::TLBDataModule common;
        lbdata::TDMExp dm(common, lbdata::SchemaVariant::TroughMonitor);
        test::setRow(dm.TblExp, values);
        // Unlike storeSettings, the experiment row is followed by SaveParameters once setRow has
        // written it.
        dm.SaveParameters();
    }
    void makeWindows(const std::vector<int>& chain, double liftFactor = kStepsPerMetre) {
        // A fresh fake server for each call. setDrive takes the device's index in the chain, not
        // its address.
        fake = std::make_unique<test::FakeDeviceServer>(chain);
        for (std::size_t i = 0; i < chain.size(); ++i) {
            // Only the lift and the first dipper get a drive. The lift takes liftFactor, so 0.0
            // reaches the lift alone while the dipper keeps kStepsPerMetre.
            if (chain[i] == kLift || chain[i] == kDipper0)
                test::setDrive(*fake, int(i), kDriveLimit,
                               chain[i] == kLift ? liftFactor : kStepsPerMetre);
        }
        // The server runs and the LB programs are installed before windows.emplace builds the
        // windows.
        fake->start();
        test::installLBPrograms();
        windows.emplace();
    }
    // Returns FormShow's result, which is false when the start failed (see
    // ALinkThatCannotOpenIsShownAndEndsTheProgram).
    bool start(const std::vector<int>& chain = kChain, double liftFactor = kStepsPerMetre) {
        makeWindows(chain, liftFactor);
        return form().FormShow();
    }

    TForm1& form() { return *windows->Form1; }
    TExpDevModule& module() { return *form().devModule(); }
    const tmengine::MonitorCapabilities& caps() { return form().capabilities(); }
    // A missing child is reported as a non-fatal failure carrying its name, and nullptr is
    // returned to the caller.
    template <class T> T* child(QWidget* parent, const char* name) {
        T* found = parent->findChild<T*>(name);
        EXPECT_TRUE(found) << name;
        return found;
    }
    template <class T> T* child(const char* name) { return child<T>(&form(), name); }

    // These helpers read back what the fake server recorded for one address: the commands sent,
    // mode settings as (name, value) pairs, and the number of holds.
    std::vector<test::SentCommand> commandsTo(int address) const {
        return test::commandsTo(*fake, address);
    }
    std::vector<std::pair<std::string, std::string>> modesOf(int address) const {
        return test::modesOf(*fake, address);
    }
    int holdsOf(int address) const { return test::holdsOf(*fake, address); }

    // Runs the fill-in of a new experiment; its modal set-up is answered by `answer`.
    void newExperiment(const std::function<void(lbforms::TFormExpSetup&)>& answer) {
        // The answer is armed before the click, because the click does not return until the modal
        // set-up is closed; answer receives the set-up itself, not the shown widget.
        const test::ModalAnswer answered(
            [this, answer](QWidget&) { answer(*windows->FormExpSetup); },
            windows->FormExpSetup.get());
        child<QToolButton>("SBNewIsotherm")->click();
    }
    // New where the set-up must not open: closed if it does all the same, and told.
    bool newExperimentOpens() {
        // Shows::Maybe lets the set-up not appear at all. answered() then reports whether it did
        // show and was closed by closeIt.
        const test::ModalAnswer closing(test::closeIt, windows->FormExpSetup.get(),
                                        test::ModalAnswer::Shows::Maybe);
        child<QToolButton>("SBNewIsotherm")->click();
        return closing.answered();
    }
    static void clickIn(QWidget& window, const char* button) {
        // Unlike child(), this lookup is not checked before the click.
        window.findChild<QPushButton*>(button)->click();
    }
    // User, name and trough typed in and Start pressed; a refused Start closes the dialog, so no
    // test hangs in its loop.
    void startInSetUp(lbforms::TFormExpSetup& setup) {
        // The values go into the experiment row the set-up is editing, before Start is pressed.
        windows->DMExp->TblExp.setValue("User", "anna");
        windows->DMExp->TblExp.setValue("Name", "film A");
        windows->DMExp->TblExp.setValue("Trough_width", 75.0);
        windows->DMExp->TblExp.setValue("Trough_area", 24300.0);
        clickIn(setup, "BtStart");
        // A still-visible dialog means Start was refused. reject closes it, so the click in
        // newExperiment returns.
        if (setup.isVisible())
            setup.reject();
    }

    // Declared first, so it outlives the windows and the server. Tests queue its answers and read
    // the messages it showed.
    ScriptedPrompt prompt;
    std::unique_ptr<test::FakeDeviceServer> fake;
    std::optional<TroughMonitorWindows> windows;
};

} // namespace

TEST_F(MonitorWindows, TheFirstShowingFloatsBothBalancesAndTakesTheLift) {
    // The kept concentration types 2 and 1 come back at the end of this test as the set-up's unit
    // box indexes.
    storeExperiment({{"User", "anna"},
                     {"Name", "film A"},
                     {"Addition_conctype", 2},
                     {"Substance1_conctype", 1}});
    // makeWindows and show() are used instead of start(), so the first showing runs on its own;
    // the test then waits for the device module to appear.
    makeWindows(kChain);
    form().show();
    ASSERT_TRUE(pumpUntil([&] { return form().devModule() != nullptr; }));
    TExpDevModule* const first = form().devModule();
    // Only the first showing opens the link.
    form().hide();
    form().show();
    QCoreApplication::processEvents();
    EXPECT_EQ(form().devModule(), first);
    EXPECT_TRUE(prompt.shown().empty()) << prompt.messages().join("|").toStdString();
    EXPECT_EQ(form().windowTitle(), " QDX ULDO Diviziru Dazuvu Vudedaz");
    // Each balance has exactly one mode setting so far, FL to 1, sent at the first showing.
    const std::vector<std::pair<std::string, std::string>> floating = {{"FL", "1"}};
    EXPECT_EQ(modesOf(kBalance0), floating);
    EXPECT_EQ(modesOf(kBalance1), floating);
    EXPECT_TRUE(caps().HasBalance0 && caps().HasBalance1 && caps().HasTempCtlA);
    EXPECT_FALSE(caps().HasTempCtlB);
    EXPECT_TRUE(caps().HasPh && caps().HasAdda);
    // None of the optional links is on in a fresh installation's settings.
    EXPECT_FALSE(caps().UseChainSpm || caps().UseExtSpm || caps().BamOn || caps().SenderOn);
    ASSERT_NE(module().BamLift, nullptr);
    EXPECT_EQ(module().BamLift->Address(), kLift);
    EXPECT_EQ(module().Dipper1, nullptr);
    ASSERT_NE(module().Dipper0, nullptr);
    EXPECT_TRUE(caps().HasBamLift);
    // The lift's drive limit over its factor: 20000 / 1e6 = 0.02.
    EXPECT_DOUBLE_EQ(caps().BamLiftMaxSpeed, 0.02);
    EXPECT_TRUE(child<QGroupBox>("GBBal0")->isEnabled());
    EXPECT_TRUE(child<QGroupBox>("GBBal1")->isEnabled());
    for (const char* item : {"MnuTr0Ctrls", "Tr0Graph", "NewIsotherm"})
        EXPECT_TRUE(child<QAction>(item)->isEnabled()) << item;
    // These items stay off, in line with the capabilities above: no chain or external meter, and
    // Bam off.
    for (const char* item : {"MnuBamCtrls", "MnuSpmExtCtrls", "MnuSpmCtrls"})
        EXPECT_FALSE(child<QAction>(item)->isEnabled()) << item;
    EXPECT_FALSE(child<QMenu>("MnuView")->menuAction()->isEnabled());
    EXPECT_EQ(form().statusText(1), "Select a new Experiment");
    EXPECT_FALSE(module().ExpRunning);
    // A fresh installation's own settings: a sample a second, 2000 points.
    EXPECT_EQ(child<dbwidgets::DbEdit>("DBEInterval")->text(), "1");
    EXPECT_EQ(child<dbwidgets::DbEdit>("DBEGraphBuffer")->text(), "2000");
    // The set-up shows the units the last experiment kept.
    lbforms::TFormExpSetup& setup = *windows->FormExpSetup;
    EXPECT_EQ(child<QComboBox>(&setup, "CBAdditionConcUnit")->currentIndex(), 2);
    EXPECT_EQ(child<QComboBox>(&setup, "CBSubstance1ConcUnit")->currentIndex(), 1);
}

TEST_F(MonitorWindows, ALinkThatCannotOpenIsShownAndEndsTheProgram) {
    // Built by hand instead of with makeWindows: installLBPrograms is skipped and only the common
    // data is installed.
    fake = std::make_unique<test::FakeDeviceServer>(kChain);
    fake->start();
    lbdata::testing::installCommonData();
    windows.emplace(); // no "ComPort" in the registry
    form().show();
    // The first showing runs in the application's loop, which ends with the failed start's
    // code; a bound ends it otherwise.
    bool shown = true;
    // shown starts true, so the check below also fails if FormShow never ran inside the loop. The
    // bound's exit code 99 tells a timeout apart from the start's 1.
    QTimer::singleShot(0, &form(), [&] { shown = form().FormShow(); });
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    bound.start(std::chrono::seconds(60));
    EXPECT_EQ(QCoreApplication::exec(), 1);
    EXPECT_FALSE(shown);
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].caption, "ERROR");
    EXPECT_TRUE(form().startFailed());
    EXPECT_FALSE(form().isVisible());
    EXPECT_EQ(form().devModule(), nullptr);
    EXPECT_FALSE(form().FormShow()); // runs once
    // The second FormShow adds no second error box.
    EXPECT_EQ(prompt.shown().size(), 1u);
}

TEST_F(MonitorWindows, TheFilterButtonsSendTheirModes) {
    // start() has already sent FL=1 to each balance, before any of the clicks below.
    ASSERT_TRUE(start());
    // Each balance its own order, so a button that reaches the other balance shows.
    for (const char* button : {"RB22", "RB3", "RB21", "RB1", "RB23", "RB2"})
        child<QRadioButton>(button)->click();
    // Heavy at the first showing, then the clicks: Light, Heavy, Medium ...
    EXPECT_EQ(modesOf(kBalance0), (std::vector<std::pair<std::string, std::string>>{
                                      {"FL", "1"}, {"FL", "0"}, {"FL", "1"}, {"FL", "2"}}));
    // ... and Medium, Heavy, Light.
    EXPECT_EQ(modesOf(kBalance1), (std::vector<std::pair<std::string, std::string>>{
                                      {"FL", "1"}, {"FL", "2"}, {"FL", "1"}, {"FL", "0"}}));
}

// Each menu item opens its own window: the dialogs modally (closed here as they open), the
// others beside the main window; Zero Spm zeroes the chain's meter once it is confirmed.
TEST_F(MonitorWindows, EveryMenuItemOpensItsOwnWindow) {
    // A device at kSpm joins the chain, so Zero Spm acts on a meter of the chain itself.
    constexpr int kSpm = 0x9C;
    ASSERT_TRUE(start({kBalance0, kBalance1, kSpm, kPh}));
    // Each item is paired with the dialog it must open modally.
    const std::pair<const char*, QWidget*> dialogs[] = {
        {"NewIsotherm", windows->FormExpSetup.get()},
        {"EditDB1", windows->LBDBEditDialog.get()},
        {"EditDevParms1", windows->FormInstrument.get()},
        {"About1", windows->AboutBox.get()},
    };
    for (const auto& [item, dialog] : dialogs) {
        QWidget* opened = nullptr;
        // No widget is given, so whatever shows modally is recorded and closed. With Maybe, an
        // item that shows nothing leaves opened as nullptr, and the check names the item.
        const test::ModalAnswer closing(
            [&](QWidget& shown) {
                opened = &shown;
                shown.close();
            },
            nullptr, test::ModalAnswer::Shows::Maybe);
        child<QAction>(item)->trigger();
        EXPECT_EQ(opened, dialog) << item;
    }
    // The set-up appears again here: from ExperimentalSetup1 it shows beside the main window
    // instead of modally, with Start off.
    const std::pair<const char*, QWidget*> windowsShown[] = {
        {"ExperimentalSetup1", windows->FormExpSetup.get()},
        {"Tr0Graph", windows->FormIsoGraph.get()},
        {"MnuTr0Ctrls", windows->FormBarrier0Ctrls.get()},
    };
    for (const auto& [item, window] : windowsShown) {
        EXPECT_FALSE(window->isVisible()) << item;
        child<QAction>(item)->trigger();
        EXPECT_TRUE(window->isVisible()) << item;
        // Hidden again, so each window's visibility check starts from false.
        window->hide();
    }
    EXPECT_FALSE(child<QPushButton>(windows->FormExpSetup.get(), "BtStart")->isEnabled())
        << "the set-up is shown for viewing only";
    EXPECT_EQ(windows->FormIsoGraph->windowTitle(), "Trough1 Isotherm Data");
    // The about box names the trough monitor, not the LB control program.
    EXPECT_EQ(child<QLabel>(windows->AboutBox.get(), "ProductName")->text(),
              "QDX ULDO Ruduzazo Durudu");
    EXPECT_EQ(child<QLabel>(windows->AboutBox.get(), "ProgramName")->text(),
              "Diviziru Dazuvu Vudedaz");
    // Yes is queued before the trigger; it answers the confirmation box, and only then is the
    // meter zeroed.
    prompt.answer(PromptButton::Yes);
    child<QAction>("MnuSpmCtrls")->trigger();
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].caption, "About to Zero Spm reading !");
    EXPECT_EQ(prompt.shown()[0].text, "Are you sure ?");
    std::vector<int> codes;
    // Only the command codes are compared; the two other fields of each command are ignored.
    for (const auto& [code, first, second] : commandsTo(kSpm))
        codes.push_back(code);
    EXPECT_EQ(codes, std::vector<int>{devlink::bcZero});
}

TEST_F(MonitorWindows, AnInstrumentWithoutBalancesRunsWithTheFiltersOff) {
    // A pH-only chain: no balances and no temperature controllers, and the start shows no prompt
    // at all.
    ASSERT_TRUE(start({kPh}));
    EXPECT_TRUE(prompt.shown().empty());
    EXPECT_FALSE(caps().HasTempCtlA || caps().HasTempCtlB);
    EXPECT_FALSE(child<QGroupBox>("GBBal0")->isEnabled());
    EXPECT_FALSE(child<QGroupBox>("GBBal1")->isEnabled());
    // The fake reports 7.25, and the pump waits until the pH label shows it as text.
    fake->setReading(0, 0, 7.25, 0);
    ASSERT_TRUE(pumpUntil([&] { return child<QLabel>("LDPh0")->text() == "7.25"; }));
    // With no balances, their labels are never written.
    EXPECT_TRUE(child<QLabel>("LDB0")->text().isEmpty());
    EXPECT_TRUE(child<QLabel>("LDB1")->text().isEmpty());
    EXPECT_TRUE(child<QAction>("NewIsotherm")->isEnabled());
}

// The second temperature controller alone is no first one.
TEST_F(MonitorWindows, TheSecondTemperatureControllerAloneIsTheSecond) {
    // The chain has only the pH meter and the device at 0xC4. Only HasTempCtlB is set; HasTempCtlA
    // is not filled from it.
    ASSERT_TRUE(start({kPh, 0xC4}));
    EXPECT_FALSE(caps().HasTempCtlA);
    EXPECT_TRUE(caps().HasTempCtlB);
}

// As in the LB control program: the edits only show the settings, the spin buttons step them.
TEST_F(MonitorWindows, TheSampleSettingsChangeOnlyThroughTheirSpinButtons) {
    ASSERT_TRUE(start());
    // Read-only edits, so typing cannot change the settings.
    for (const char* edit : {"DBEInterval", "DBEGraphBuffer"})
        EXPECT_TRUE(child<dbwidgets::DbEdit>(edit)->isReadOnly()) << edit;
    db::Table& dev = windows->DMExp->TblDev;
    // Values are taken before the clicks and the checks are relative: one up click adds 1 to
    // SampleInterval and 100 to MaxGraphPoints.
    const int interval = dev.value("SampleInterval").toInt();
    const int buffer = dev.value("MaxGraphPoints").toInt();
    child<dbwidgets::DbSpinButton>("CSBInterval")->upButton()->click();
    child<dbwidgets::DbSpinButton>("CSBGraphBuffer")->upButton()->click();
    EXPECT_EQ(dev.value("SampleInterval").toInt(), interval + 1);
    EXPECT_EQ(dev.value("MaxGraphPoints").toInt(), buffer + 100);
    EXPECT_EQ(child<dbwidgets::DbEdit>("DBEGraphBuffer")->text(), QString::number(buffer + 100));

    // They are the instrument's settings: the next start shows them again.
    form().close();
    // The windows go before their server, as in the fixture's destructor. start() then builds both
    // again, and the new windows must read the stepped values back.
    windows.reset();
    fake.reset();
    ASSERT_TRUE(start());
    db::Table& kept = windows->DMExp->TblDev;
    EXPECT_EQ(kept.value("SampleInterval").toInt(), interval + 1);
    EXPECT_EQ(kept.value("MaxGraphPoints").toInt(), buffer + 100);
    EXPECT_EQ(child<dbwidgets::DbEdit>("DBEInterval")->text(), QString::number(interval + 1));
    EXPECT_EQ(child<dbwidgets::DbEdit>("DBEGraphBuffer")->text(), QString::number(buffer + 100));
}

// Dippers are named in address order: the lift is the first, second or third dipper, and the
// dippers before it keep their slots.
TEST_F(MonitorWindows, TheLiftIsFoundAsTheFirstSecondOrThirdDipper) {
    constexpr int kDipper1 = 0xA9;
    const struct {
        std::vector<int> chain;
        std::array<int, 3> dippers; // left in Dipper0 to Dipper2, 0 for none
    } cases[] = {
        {{kBalance0, kLift}, {0, 0, 0}},
        {{kBalance0, kDipper0, kLift}, {kDipper0, 0, 0}},
        {{kBalance0, kDipper0, kDipper1, kLift}, {kDipper0, kDipper1, 0}},
    };
    for (const auto& c : cases) {
        // Each case is labelled by its chain length: 2, 3 or 4.
        SCOPED_TRACE(c.chain.size());
        // The previous case's windows and server are dropped before the next start.
        windows.reset();
        fake.reset();
        ASSERT_TRUE(start(c.chain));
        ASSERT_NE(module().BamLift, nullptr);
        EXPECT_EQ(module().BamLift->Address(), kLift);
        std::array<int, 3> dippers{};
        const devlink::Device* const found[] = {module().Dipper0, module().Dipper1,
                                                module().Dipper2};
        // Missing dippers become 0, so the array compares directly. For example, the chain
        // {kBalance0, kDipper0, kLift} yields {kDipper0, 0, 0}.
        for (std::size_t i = 0; i < dippers.size(); ++i)
            dippers[i] = found[i] ? found[i]->Address() : 0;
        EXPECT_EQ(dippers, c.dippers);
        EXPECT_TRUE(caps().HasBamLift);
        EXPECT_DOUBLE_EQ(caps().BamLiftMaxSpeed, 0.02);
    }
}

TEST_F(MonitorWindows, ALiftWithoutItsDriveFactorMovesAtZeroAfterOneWarning) {
    // Only the lift's factor is 0.0; the dipper keeps kStepsPerMetre.
    ASSERT_TRUE(start(kChain, 0.0));
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].caption, "Warning !");
    // In kChain the lift follows kDipper0, which makes it the second dipper; the warning names it
    // Dipper1.
    EXPECT_TRUE(prompt.shown()[0].text.contains("Dipper1"));
    EXPECT_TRUE(caps().HasBamLift);
    // A zero factor gives a zero speed, not the 0.02 the drive limit would give.
    EXPECT_EQ(caps().BamLiftMaxSpeed, 0);
}

TEST_F(MonitorWindows, StartInTheSetUpOpensTheRunWindowReadyForGo) {
    ASSERT_TRUE(start());
    QString whileFilling;
    // statusText(1) is read inside the answer, while the set-up is still open modally.
    newExperiment([&](lbforms::TFormExpSetup& setup) {
        whileFilling = form().statusText(1);
        startInSetUp(setup);
    });
    EXPECT_EQ(whileFilling, "Fill Exp Setup Table");
    lbdata::TDMExp& dm = *windows->DMExp;
    EXPECT_TRUE(prompt.shown().empty()) << prompt.messages().join("|").toStdString();
    EXPECT_FALSE(dm.TblExp.isEditing());
    // Program_ID is -1 and Comments is null in the row a Start from the set-up leaves.
    EXPECT_EQ(dm.TblExp.value("Program_ID").toInt(), -1);
    EXPECT_DOUBLE_EQ(dm.TblExp.value("Bal0Wetted_length").toDouble(), 39.24);
    EXPECT_TRUE(dm.TblExp.isNull("Comments"));
    EXPECT_TRUE(form().ExpStartedOnce);
    EXPECT_TRUE(child<QMenu>("MnuView")->menuAction()->isEnabled());
    EXPECT_EQ(form().statusText(1), "Waiting for Start");
    TFormBarrier0Ctrls& run = *windows->FormBarrier0Ctrls;
    EXPECT_TRUE(run.isVisible());
    EXPECT_EQ(run.pos(), QPoint(0, 120));
    EXPECT_EQ(run.windowTitle(), "Trough1 Controls");
    // The run window waits with Go enabled and Stop checked. Nothing runs and no file exists until
    // Go.
    EXPECT_TRUE(child<QToolButton>(&run, "SBGo")->isEnabled());
    EXPECT_TRUE(child<QToolButton>(&run, "SBStop")->isChecked());
    EXPECT_TRUE(windows->FormIsoGraph->isVisible());
    EXPECT_FALSE(module().ExpRunning);
    EXPECT_FALSE(module().FileCreated);
}

TEST_F(MonitorWindows, ClosingTheSetUpWithoutStartDiscardsTheFillIn) {
    ASSERT_TRUE(start());
    lbdata::TDMExp& dm = *windows->DMExp;
    newExperiment([&](lbforms::TFormExpSetup& setup) {
        dm.TblExp.setValue("Name", "film A");
        // Cancel instead of Start: the edit on the experiment row is dropped.
        clickIn(setup, "BtCancel");
    });
    EXPECT_FALSE(dm.TblExp.isEditing());
    // The typed name is not kept in the row.
    EXPECT_NE(dm.TblExp.value("Name").toString(), "film A");
    EXPECT_EQ(form().statusText(1), "Select a new Experiment");
    EXPECT_FALSE(form().ExpStartedOnce);
    EXPECT_FALSE(windows->FormBarrier0Ctrls->isVisible());
}

// A settings file with a probe name longer than the experiment row holds: the new experiment
// stops at the shown error, before its set-up opens.
TEST_F(MonitorWindows, ANewExperimentThatCannotBeFilledInShowsWhy) {
    {
        // Done in its own scope, so this module is gone before start(). The long probe name is
        // written into every row of LBDev.
        lbdata::testing::installCommonData();
        lbdata::TLBDataModule common;
        lbdata::TDMExp dm(common, lbdata::SchemaVariant::TroughMonitor);
        dm.dbLBDeviceData.updateAllRows("LBDev", "Bal0Probe", "Wilhelmy plate, platinum");
    }
    ASSERT_TRUE(start());
    // newExperimentOpens returns false, so the set-up never showed.
    EXPECT_FALSE(newExperimentOpens());
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].icon, PromptIcon::Error);
    EXPECT_TRUE(prompt.shown()[0].text.contains("Bal0Probe"))
        << prompt.shown()[0].text.toStdString();
    EXPECT_FALSE(form().ExpStartedOnce);
    EXPECT_FALSE(windows->FormBarrier0Ctrls->isVisible());
    // The device row keeps the long name; only the new experiment stopped.
    EXPECT_EQ(windows->DMExp->TblDev.value("Bal0Probe").toString(), "Wilhelmy plate, platinum");
}

// One parameter set: a chain, and which of the two balances it holds. name labels the instantiated
// test.
struct BalanceCase {
    const char* name;
    std::vector<int> chain;
    bool balance0;
    bool balance1;
};

// Lets gtest print the case name in failure messages, instead of its default dump of the object.
void PrintTo(const BalanceCase& c, std::ostream* os) {
    *os << c.name;
}

// The same fixture, run once for each BalanceCase.
class MonitorBalances : public MonitorWindows, public ::testing::WithParamInterface<BalanceCase> {};

// Each balance's filter group and ZeroBal button are on only with that balance, and its Light
// filter and its zeroing reach it; without it, ZeroBal writes no request.
TEST_P(MonitorBalances, FilterAndZeroAreOnOnlyWithTheirBalance) {
    const BalanceCase& c = GetParam();
    ASSERT_TRUE(start(c.chain));
    TFormBarrier0Ctrls& run = *windows->FormBarrier0Ctrls;
    // The run window is opened through its menu item, so its ZeroBal buttons exist on a shown
    // window.
    child<QAction>("MnuTr0Ctrls")->trigger();
    const struct {
        bool present;
        int address;
        const char* group;
        const char* light;
        const char* zero;
        // The run window's handler is called directly when its button is off, because click() on a
        // disabled button does nothing.
        void (TFormBarrier0Ctrls::*zeroClick)();
    } balances[] = {{c.balance0, kBalance0, "GBBal0", "RB3", "BtZeroBal0",
                     &TFormBarrier0Ctrls::BtZeroBal0Click},
                    {c.balance1, kBalance1, "GBBal1", "RB23", "BtZeroBal1",
                     &TFormBarrier0Ctrls::BtZeroBal1Click}};
    for (const auto& b : balances) {
        SCOPED_TRACE(b.zero);
        EXPECT_EQ(child<QGroupBox>(b.group)->isEnabled(), b.present);
        EXPECT_EQ(child<QPushButton>(&run, b.zero)->isEnabled(), b.present);
        // Without the balance, the handler must leave Tr0ZeroRequest at 0.
        if (!b.present) {
            (run.*b.zeroClick)();
            EXPECT_EQ(module().Tr0ZeroRequest, 0);
            continue;
        }
        // With the balance: zero, then Light. The modes become FL=1 from the start and FL=0 from
        // Light, and a bcZero must reach that balance's address.
        child<QPushButton>(&run, b.zero)->click();
        child<QRadioButton>(b.light)->click();
        EXPECT_EQ(modesOf(b.address),
                  (std::vector<std::pair<std::string, std::string>>{{"FL", "1"}, {"FL", "0"}}));
        // The zero command is waited for in the event loop, since it is not checked as sent within
        // the click.
        EXPECT_TRUE(pumpUntil([&] {
            for (const auto& [code, first, second] : commandsTo(b.address)) {
                if (code == devlink::bcZero)
                    return true;
            }
            return false;
        }));
    }
}

// Three chains: no balance, the first only, and both. The instance name comes from each case's
// name.
INSTANTIATE_TEST_SUITE_P(Chains, MonitorBalances,
                         ::testing::Values(BalanceCase{"None", {kPh}, false, false},
                                           BalanceCase{"FirstOnly", {kBalance0, kPh}, true, false},
                                           BalanceCase{
                                               "Both", {kBalance0, kBalance1, kPh}, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MonitorWindows, ClosingIsRefusedWhileARunIsOn) {
    ASSERT_TRUE(start());
    form().show();
    // The run flag is set directly; no real run is started.
    module().ExpRunning = true;
    EXPECT_FALSE(form().close());
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].caption, "Cannot Close !");
    EXPECT_EQ(prompt.shown()[0].text, "Stop the Experiment first !");
    EXPECT_TRUE(form().isVisible());
    // The flag is cleared after the checks, so the run is not left on for the fixture's teardown.
    module().ExpRunning = false;
}

TEST_F(MonitorWindows, ClosingHoldsOnlyTheBamElevator) {
    ASSERT_TRUE(start());
    form().show();
    form().close();
    // Closing sends one hold to the lift and none to the dipper.
    EXPECT_EQ(holdsOf(kLift), 1);
    EXPECT_EQ(holdsOf(kDipper0), 0);
    EXPECT_EQ(form().devModule(), nullptr);
    // After closing, the parameters file is on disk and the device data is no longer open.
    EXPECT_TRUE(QFile::exists(lbdata::testing::commonDataPath() + "LBParameters.abs"));
    EXPECT_FALSE(windows->DMExp->dbLBDeviceData.isOpen());
}

TEST_F(MonitorWindows, GrabImageWaitsForTheNextRowWhileRunningAndGrabsAtOnceWhenIdle) {
    ASSERT_TRUE(start());
    // A local image server is set on the BAM window, so each grab shows up in lastFormat and
    // lastFileName.
    lbengine::StandInBamServer server;
    lblinks::TFormBamCtrls& bam = *windows->FormBamCtrls;
    bam.setImageServer(&server);
    bam.show();
    // While running, Grab only sets Bam0GrabRequest; the server is not called, so lastFormat stays
    // -1.
    module().ExpRunning = true;
    child<QPushButton>(&bam, "BtGrab")->click();
    EXPECT_TRUE(module().Bam0GrabRequest);
    EXPECT_EQ(server.lastFormat, -1);
    module().ExpRunning = false;
    module().Bam0GrabRequest = false;
    // The server's event, with the run off, grabs at once with an empty file name and format 0.
    form().BamServerBamServerEvent();
    EXPECT_EQ(server.lastFileName, "");
    EXPECT_EQ(server.lastFormat, 0);
    // RBBmp turns BamJpeg off, and the next idle grab uses format 1 instead of 0, leaving no
    // request pending.
    child<QRadioButton>(&bam, "RBBmp")->click();
    child<QPushButton>(&bam, "BtGrab")->click();
    EXPECT_EQ(server.lastFormat, 1);
    EXPECT_FALSE(module().BamJpeg);
    EXPECT_FALSE(module().Bam0GrabRequest);
}

TEST_F(MonitorWindows, TheElevatorTrackBarScalesTheLiftsMaximumSpeed) {
    ASSERT_TRUE(start());
    lblinks::TFormBamCtrls& bam = *windows->FormBamCtrls;
    bam.show();
    // Grabbing is by hand only, on the one trough.
    for (const char* automatic : {"PAuto", "GBTrough", "GBGrab"})
        EXPECT_FALSE(child<QWidget>(&bam, automatic)->isVisible()) << automatic;
    EXPECT_TRUE(child<QGroupBox>(&bam, "GBElevator")->isEnabled());
    auto* track = child<QSlider>(&bam, "TBSpd");
    // Worked: value 10 gives the full 0.02 and value 1 gives 0.002. The speed is value / 10 of
    // BamLiftMaxSpeed, so 5 gives 0.01.
    track->setValue(10);
    EXPECT_DOUBLE_EQ(bam.liftSpeed(), 0.02);
    track->setValue(1);
    EXPECT_DOUBLE_EQ(bam.liftSpeed(), 0.002);
    // SBUp sets direction 1 and SBStop sets it back to 0.
    child<QToolButton>(&bam, "SBUp")->click();
    EXPECT_EQ(module().BamLiftDirection, 1);
    child<QToolButton>(&bam, "SBStop")->click();
    EXPECT_EQ(module().BamLiftDirection, 0);
    child<QPushButton>(&bam, "BtZero")->click();
    std::vector<int> codes;
    for (const auto& [code, first, second] : commandsTo(kLift))
        codes.push_back(code);
    // Stopped as the window shows, then Up, Stop and Zero.
    EXPECT_EQ(codes, (std::vector<int>{devlink::bcMove, devlink::bcMove, devlink::bcMove,
                                       devlink::bcZero}));
    // None of these commands go to the dipper.
    EXPECT_TRUE(commandsTo(kDipper0).empty());

    // Each move at the track bar's speed in its own direction, a new speed sent at once while
    // moving, the nudges a move and a stop each, and closing the window stops the lift.
    child<QToolButton>(&bam, "SBDown")->click();
    // The speed changes while the lift moves down, so a new move is sent at once at -0.01.
    track->setValue(5);
    child<QToolButton>(&bam, "SBUp")->click();
    child<QToolButton>(&bam, "SBStop")->click();
    child<QPushButton>(&bam, "BtUp")->click();
    child<QPushButton>(&bam, "BtDown")->click();
    child<QToolButton>(&bam, "SBDown")->click();
    bam.close();
    EXPECT_EQ(module().BamLiftDirection, 0);
    std::vector<double> moves;
    // A request counts as a lift move when word(12) equals kLift and word(20) equals bcMove.
    // real(24) is taken as its speed.
    for (const test::ReceivedRequest& r : test::commandRequests(*fake)) {
        if (r.word(12) == kLift && r.word(20) == devlink::bcMove)
            moves.push_back(r.real(24));
    }
    // Trace: 0 on showing, then Up and Stop at speed 1 (0.002, 0), with Zero sending no move. Down
    // gives -0.002, the speed change -0.01, Up 0.01, Stop 0. BtUp sends 0.01 then 0, BtDown -0.01
    // then 0, SBDown -0.01, and the close sends 0.
    const std::vector<double> expected = {0,    0.002, 0,     -0.002, -0.01, 0.01, 0,
                                          0.01, 0,     -0.01, 0,      -0.01, 0};
    ASSERT_EQ(moves.size(), expected.size());
    // Compared with a 1e-12 tolerance, as the speeds are computed doubles.
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(moves[i], expected[i], 1e-12) << i;
}

// Stop through the run window, with and without recorded rows, and each answer.
TEST_F(MonitorWindows, StopAsksWhatToKeepAndEndsTheRun) {
    using B = PromptButton;
    // One Stop scenario: whether rows were recorded first, the queued answers, whether the file
    // and its index row remain, and whether the run window closes.
    struct Case {
        bool rows;
        std::vector<PromptButton> answers;
        std::optional<bool> kept; // the file and its index row; unset: not asked
        bool runEnded;
    };
    // With rows: Yes keeps; No then Yes drops; No twice keeps. Without rows: No ends the run
    // without asking about the file; Yes keeps the run window open.
    const Case cases[] = {
        {true, {B::Yes}, true, true},           {true, {B::No, B::Yes}, false, true},
        {true, {B::No, B::No}, true, true},     {false, {B::No}, std::nullopt, true},
        {false, {B::Yes}, std::nullopt, false},
    };
    ASSERT_TRUE(start());
    lbdata::TDMExp& dm = *windows->DMExp;
    // SampleInterval is set to 0 once, before all the cases.
    dm.TblDev.edit();
    dm.TblDev.setValue("SampleInterval", 0);
    dm.TblDev.post();
    TFormBarrier0Ctrls& run = *windows->FormBarrier0Ctrls;
    // Collects the Exp_ID of each kept file; a repeated id fails the insert check.
    std::set<qint64> ids;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " " << c.answers.size());
        newExperiment([this](lbforms::TFormExpSetup& setup) { startInSetUp(setup); });
        // The file name is taken before Go; after Stop it is checked for being present or gone.
        const QString file = dm.experimentFileName();
        child<QToolButton>(&run, "SBGo")->click();
        EXPECT_FALSE(child<QToolButton>(&run, "SBStop")->isChecked())
            << "Go and Stop are one group";
        if (c.rows) {
            ASSERT_TRUE(pumpUntil([&] { return module().Tr0RowsRecorded; }));
        }
        // Cleared so that prompt.shown() counts only Stop's boxes.
        prompt.clear();
        for (PromptButton answer : c.answers)
            prompt.answer(answer);
        child<QToolButton>(&run, "SBStop")->click();
        // Waits for the run to be off and Tr0State to be 0. The run window must also hide, but
        // only in cases where the run ends.
        ASSERT_TRUE(pumpUntil([&] {
            return module().Tr0State == 0 && !module().ExpRunning &&
                   (!c.runEnded || !run.isVisible());
        }));
        EXPECT_EQ(prompt.shown().size(), c.answers.size());
        EXPECT_EQ(prompt.shown()[0].caption,
                  c.rows ? "Experiment terminated by User !" : "Nothing recorded yet!");
        if (c.kept) {
            EXPECT_EQ(QFile::exists(file), *c.kept) << file.toStdString();
            // LBExpBrowse holds the index: one row for a kept file, none for a dropped one.
            const auto index = lbdata::testing::rawQuery(
                lbdata::testing::commonDataPath() + "LBExpBrowse.abs",
                "SELECT FileName FROM LBExpBrw WHERE FileName = '" + file + "'");
            EXPECT_EQ(index.size(), *c.kept ? 1u : 0u);
        }
        if (c.kept.value_or(false)) {
            // Nothing of the experiments before: the file's comment is its own time of day,
            // its rows count from 1 under its own Exp_ID.
            const auto exp =
                lbdata::testing::rawQuery(file, "SELECT Exp_ID, Comments, Name FROM LBExp");
            ASSERT_EQ(exp.size(), 1u);
            const qint64 id = exp[0][0].toLongLong();
            EXPECT_TRUE(ids.insert(id).second) << id;
            // Matches a time of day written as hh:mm:ss.zzz.
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d$"))
                            .match(exp[0][1].toString())
                            .hasMatch())
                << exp[0][1].toString().toStdString();
            EXPECT_EQ(exp[0][2].toString(), "film A");
            // The smallest Record_no must be 1, with a single Exp_ID equal to the file's own, so
            // no rows from earlier cases leak in.
            const auto rows = lbdata::testing::rawQuery(
                file, "SELECT min(Record_no), count(DISTINCT Exp_ID), max(Exp_ID) FROM LBTr0Res");
            EXPECT_EQ(rows[0][0].toInt(), 1);
            EXPECT_EQ(rows[0][1].toInt(), 1);
            EXPECT_EQ(rows[0][2].toLongLong(), id);
        }
        EXPECT_EQ(run.isVisible(), !c.runEnded);
        EXPECT_EQ(child<QToolButton>(&run, "SBGo")->isEnabled(), !c.runEnded);
        if (!c.runEnded) {
            // A later Go records into the experiment's file from its first row.
            child<QToolButton>(&run, "SBGo")->click();
            ASSERT_TRUE(pumpUntil([&] { return module().Tr0RowsRecorded; }));
            const auto rows = lbdata::testing::rawQuery(
                file, "SELECT Record_no FROM LBTr0Res ORDER BY Record_no");
            ASSERT_FALSE(rows.empty());
            EXPECT_EQ(rows[0][0].toInt(), 1);
            // Yes keeps the data and ends this run before the next case starts.
            prompt.answer(B::Yes);
            child<QToolButton>(&run, "SBStop")->click();
            ASSERT_TRUE(pumpUntil([&] { return module().Tr0State == 0 && !run.isVisible(); }));
        }
    }
}

// Samples go on while Stop's "Nothing recorded yet!" box is open: the first makes the file and
// the next would record, yet none is written into it, and No ends the run with no "keep the
// data" question owed.
TEST_F(MonitorWindows, NoRowIsWrittenWhileTheNothingRecordedBoxIsOpen) {
    ASSERT_TRUE(start());
    lbdata::TDMExp& dm = *windows->DMExp;
    // Interval 0, so samples keep arriving while the box below is open.
    test::setRow(dm.TblDev, {{"SampleInterval", 0}});
    newExperiment([this](lbforms::TFormExpSetup& setup) { startInSetUp(setup); });
    const QString file = dm.experimentFileName();
    TFormBarrier0Ctrls& run = *windows->FormBarrier0Ctrls;
    bool samplesWentOn = false;
    // Runs while the Nothing recorded box is open and pumps until the graph buffer holds at least
    // 3 samples. This proves sampling went on meanwhile.
    prompt.onMessage([&](const ScriptedPrompt::Shown&) {
        samplesWentOn = pumpUntil([&] { return windows->FormIsoGraph->buffer().size() >= 3; });
    });
    // No is queued, and Stop follows Go at once, before any row is recorded.
    prompt.answer(PromptButton::No);
    child<QToolButton>(&run, "SBGo")->click();
    child<QToolButton>(&run, "SBStop")->click();
    EXPECT_TRUE(samplesWentOn);
    ASSERT_TRUE(pumpUntil(
        [&] { return module().Tr0State == 0 && !module().ExpRunning && !run.isVisible(); }));
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].caption, "Nothing recorded yet!");
    ASSERT_TRUE(QFile::exists(file));
    // The file exists but holds no rows.
    EXPECT_EQ(lbdata::testing::rawQuery(file, "SELECT count(*) FROM LBTr0Res")[0][0].toInt(), 0);
}

TEST_F(MonitorWindows, WithTheBamServiceAGrabDuringARunNamesTheNextRowsImage) {
    // A private session bus with the fake BAM service on it. The settings turn Bam on with
    // interval 0.
    test::PrivateSessionBus bus;
    test::FakeBamService service;
    storeSettings({{"Bam", true}, {"SampleInterval", 0}});
    ASSERT_TRUE(start());
    EXPECT_TRUE(prompt.shown().empty()) << prompt.messages().join("|").toStdString();
    EXPECT_TRUE(caps().BamOn);
    EXPECT_TRUE(child<QAction>("MnuBamCtrls")->isEnabled());

    // Idle, the service's own event grabs at once and lets the service name the image.
    service.emitBamServerEvent();
    ASSERT_TRUE(pumpUntil([&] { return service.callCount("Grab") == 1; }));
    // The idle grab passes an empty name and format 0.
    EXPECT_EQ(service.calls().back().arguments, (QVariantList{QString(), 0}));

    newExperiment([this](lbforms::TFormExpSetup& setup) { startInSetUp(setup); });
    const QString file = windows->DMExp->experimentFileName();
    child<QToolButton>(windows->FormBarrier0Ctrls.get(), "SBGo")->click();
    ASSERT_TRUE(pumpUntil([&] { return module().Tr0RowsRecorded; }));
    child<QAction>("MnuBamCtrls")->trigger();
    EXPECT_TRUE(windows->FormBamCtrls->isVisible());
    // During a run, Grab only sets the request; the next recorded row performs the second Grab
    // call.
    child<QPushButton>(windows->FormBamCtrls.get(), "BtGrab")->click();
    EXPECT_TRUE(module().Bam0GrabRequest);
    ASSERT_TRUE(pumpUntil([&] { return service.callCount("Grab") == 2; }));
    // The module's image name ends in .jpg, and the path given to the service ends with it.
    const QString image = module().BamImageName;
    EXPECT_TRUE(image.endsWith(".jpg")) << image.toStdString();
    EXPECT_TRUE(service.calls().back().arguments.at(0).toString().endsWith("/" + image));
    // Rows land in the file later, so the test waits for a named row; exactly one row must carry
    // the image.
    ASSERT_TRUE(pumpUntil([&] {
        return !lbdata::testing::rawQuery(file, "SELECT BamFile FROM LBTr0Res WHERE BamFile "
                                                "IS NOT NULL")
                    .empty();
    }));
    const auto named =
        lbdata::testing::rawQuery(file, "SELECT BamFile FROM LBTr0Res WHERE BamFile IS NOT NULL");
    ASSERT_EQ(named.size(), 1u);
    EXPECT_EQ(named[0][0].toString(), image);
    prompt.answer(PromptButton::Yes);
    child<QToolButton>(windows->FormBarrier0Ctrls.get(), "SBStop")->click();
    ASSERT_TRUE(pumpUntil([&] { return module().Tr0State == 0 && !module().ExpRunning; }));
}

// With DataSocket chosen the live values reach the broker, the areas as NaN.
TEST_F(MonitorWindows, WithDataSocketTheLiveValuesReachTheBroker) {
    test::MosquittoBroker broker;
    // The broker's port is written to the registry before start(), since it is where the sender
    // finds it.
    Registry(RegistryHive::CurrentUser)
        .writeDword(QString::fromLatin1(devlink::kOrvelKey), QStringLiteral("DataSocketPort"),
                    std::uint32_t(broker.port()));
    storeSettings({{"DataSocket", true}});
    ASSERT_TRUE(start());
    EXPECT_TRUE(caps().SenderOn);
    fake->setReading(0, 0, -0.0005, 0);
    mqtt::Subscriber reader(QStringLiteral("127.0.0.1"), broker.port(), QStringLiteral("qdxlb"));
    // Ten doubles per message; messages of any other size are skipped.
    double values[10] = {};
    // Waits for a message whose first value is 12.742 within 1e-3, which marks the one carrying
    // the set reading.
    ASSERT_TRUE(pumpUntil([&] {
        const auto message = reader.next(std::chrono::milliseconds(0));
        if (!message || message->payload.size() != int(sizeof values))
            return false;
        std::memcpy(values, message->payload.constData(), sizeof values);
        return std::abs(values[0] - 12.742) < 1e-3;
    }));
    for (const int i : {1, 2, 4, 5})
        EXPECT_TRUE(std::isnan(values[i])) << i;
}

// With the sound-card meter chosen, External Spm connects it: its readings show and Zero Spm
// zeroes it.
TEST_F(MonitorWindows, ExternalSpmConnectsTheSoundCardMeter) {
    test::PrivateSessionBus bus;
    test::FakeSpmService meter;
    // The meter's status and value are set before the start, so the first reading shows 0.125.
    meter.setStatus(1);
    meter.setSpmValue(0.125);
    storeSettings({{"ExtSpm", true}});
    ASSERT_TRUE(start({kBalance0, kPh}));
    EXPECT_TRUE(caps().UseExtSpm);
    EXPECT_FALSE(caps().UseChainSpm);
    // External Spm connects the sound-card meter, then its value reaches the LDSpm0 label.
    child<QAction>("MnuSpmExtCtrls")->trigger();
    EXPECT_TRUE(pumpUntil([&] { return child<QLabel>("LDSpm0")->text() == "0.125"; }))
        << child<QLabel>("LDSpm0")->text().toStdString();
    prompt.answer(PromptButton::Yes);
    // After the queued Yes, Zero Spm reaches the meter's own Zero call instead of a chain command.
    child<QAction>("MnuSpmCtrls")->trigger();
    EXPECT_EQ(meter.callCount("Zero"), 1);
    // Closing the program stops the meter's sound devices.
    EXPECT_EQ(meter.callCount("Stop"), 0);
    form().close();
    EXPECT_EQ(meter.callCount("Stop"), 1);
}

TEST_F(MonitorWindows, WithoutTheBamServiceBamIsOffAfterOneWarning) {
    test::PrivateSessionBus bus;
    // This bus has no BAM service on it, so Bam is switched off after one warning.
    storeSettings({{"Bam", true}});
    ASSERT_TRUE(start());
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].caption, "Warning");
    EXPECT_EQ(prompt.shown()[0].text, "BamServer not available");
    EXPECT_FALSE(caps().BamOn);
    EXPECT_FALSE(child<QAction>("MnuBamCtrls")->isEnabled());
}

// A new experiment's fill-in is refused while a run records: the rows keep the running file's
// Exp_ID and the run goes on to its Stop question.
TEST_F(MonitorWindows, NewExperimentIsRefusedWhileARunRecords) {
    ASSERT_TRUE(start());
    lbdata::TDMExp& dm = *windows->DMExp;
    newExperiment([this](lbforms::TFormExpSetup& setup) { startInSetUp(setup); });
    const qint64 id = dm.TblExp.value("Exp_ID").toLongLong();
    const QString file = dm.experimentFileName();
    TFormBarrier0Ctrls& run = *windows->FormBarrier0Ctrls;
    child<QToolButton>(&run, "SBGo")->click();
    ASSERT_TRUE(pumpUntil([&] { return module().Tr0RowsRecorded; }));
    prompt.clear();
    // Tried twice: each attempt is refused with its own warning, giving two boxes in all, and the
    // set-up never shows.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_FALSE(newExperimentOpens());
        EXPECT_FALSE(windows->FormExpSetup->isVisible());
    }
    ASSERT_EQ(prompt.shown().size(), 2u);
    EXPECT_EQ(prompt.shown()[0].caption, "Warning !");
    EXPECT_EQ(prompt.shown()[0].text, "Stop the Experiment first !");
    EXPECT_FALSE(dm.TblExp.isEditing());
    // The refused fill-in left the running experiment's Exp_ID in place.
    EXPECT_EQ(dm.TblExp.value("Exp_ID").toLongLong(), id);
    EXPECT_TRUE(module().ExpRunning);
    EXPECT_EQ(form().statusText(1), "Running...");

    prompt.answer(PromptButton::Yes); // keep the data
    child<QToolButton>(&run, "SBStop")->click();
    ASSERT_TRUE(pumpUntil([&] { return !module().ExpRunning && !run.isVisible(); }));
    EXPECT_EQ(prompt.shown().back().caption, "Experiment terminated by User !");
    // All recorded rows carry the one Exp_ID taken before Go.
    const auto ids = lbdata::testing::rawQuery(file, "SELECT DISTINCT Exp_ID FROM LBTr0Res");
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0][0].toLongLong(), id);

    // Once the run has ended a new experiment is filled in again.
    prompt.clear();
    // With the run ended the set-up opens again; rejecting it shows no prompt.
    newExperiment([](lbforms::TFormExpSetup& setup) { setup.reject(); });
    EXPECT_TRUE(prompt.shown().empty());
}
