// The diagnostics windows on a scripted device server: the grid, the Calibrate rules, the
// choice of calibration, new ids and the detailed info, clicked as the operator does.

#include "diagnostics/core/TDiagDevModule.h"
#include "diagnostics/forms/NorbaneForms.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "tests/diagnostics/DiagFixture.h"
#include "tests/diagnostics/WindowDriver.h"
#include "tests/support/ModalAnswer.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <memory>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <tuple>
#include <vector>

using namespace qdx::diagtest;
using qdx::PromptButton;
using qdx::ScriptedPrompt;
using qdx::diagforms::NorbaneForms;

namespace {
// Builds the scripted chain from the chain it is given, then starts the program's windows on it.
// Members initialise in declaration order, so chain_ must stay above fake, which is built from it,
// and forms must stay above driver, which holds it.
class DiagWindow : public ::testing::Test {
protected:
    explicit DiagWindow(std::vector<ChainDevice> chain = defaultChain())
        : chain_(std::move(chain)), fake(chain_) {}

    // The port setting goes into the registry before the driver starts the module. The driver is
    // told to expect one row per chain device.
    void SetUp() override {
        ASSERT_TRUE(fake.server.isUp());
        useComPort1();
        ASSERT_TRUE(driver.start(static_cast<int>(chain_.size())));
    }
    // The number of requests so far; passing it to the filters below counts only what later steps
    // send.
    std::size_t mark() const { return fake.server.requests().size(); }
    // Only commands with code '<' count as writes here; the other commands sent around them are
    // left out.
    std::vector<SentCommand> writesSince(std::size_t from) const {
        std::vector<SentCommand> writes;
        for (const SentCommand& c : sentCommands(fake.server, from))
            if (c.code == '<')
                writes.push_back(c);
        return writes;
    }
    QString lastMessage() const {
        // Returns an empty QString when no prompt has been shown, so tests can compare without
        // checking the list first.
        return prompt.shown().empty() ? QString() : prompt.shown().back().text;
    }
    QString lastCaption() const {
        return prompt.shown().empty() ? QString() : prompt.shown().back().caption;
    }

    std::vector<ChainDevice> chain_;
    PublishedChain fake;
    ScriptedPrompt prompt;
    NorbaneForms forms;
    WindowDriver driver{forms};
};
} // namespace

TEST_F(DiagWindow, TheGridListsTheChainByTypeAndAddress) {
    EXPECT_EQ(forms.main.windowTitle(), "System Diagnostics");
    const auto* grid = forms.main.findChild<QTableWidget*>("DevGrid");
    // All 18 chain devices are listed, but in the grid's own order: the display at chain index 15
    // is row 0, and the first balance is row 2.
    ASSERT_EQ(grid->rowCount(), 18);
    const int widths[] = {102, 64, 62, 64, 81, 76};
    for (int column = 0; column < 6; ++column)
        EXPECT_EQ(grid->columnWidth(column), widths[column]);
    EXPECT_EQ(driver.gridText(0, 0), "Display0");
    const int balance = driver.rowOf("Balance0");
    ASSERT_EQ(balance, 2);
    // The address shows in decimal and hexadecimal, and the status is padded to three places. The
    // last two columns show dataToSi0 and siToDrive0 as deviceRecord sets them.
    EXPECT_EQ(driver.gridText(balance, 1), "144 (90H)");
    EXPECT_EQ(driver.gridText(balance, 2), "  0 ( 0H)");
    EXPECT_EQ(driver.gridText(balance, 3), "2");
    EXPECT_EQ(driver.gridText(balance, 4), "9.81e-08");
    EXPECT_EQ(driver.gridText(balance, 5), "2.56e+06");
    // The man entry, last in the grid, is also only third from last in the chain.
    EXPECT_EQ(driver.gridText(17, 0), "Man0");
}

// The grid whole, each device with a head of its own: a row shows its own device's address,
// status, version and factors.
TEST_F(DiagWindow, EachGridRowShowsItsOwnDevicesHead) {
    // The grid's row order, address by address. Each row's record is found by address because the
    // chain's own order differs.
    const int byRow[] = {0x80, 0x81, 0x90, 0x91, 0x98, 0x9C, 0xA0, 0xA1, 0xA4,
                         0xA8, 0xA9, 0xAA, 0xAC, 0xB0, 0xC0, 0xC1, 0xE0, 0xF0};
    for (int row = 0; row < 18; ++row) {
        const auto at = std::find_if(chain_.begin(), chain_.end(),
                                     [&](const ChainDevice& d) { return d.address == byRow[row]; });
        qdx::devlink::DeviceRecord record = deviceRecord(*at);
        // Values derived from the row make every cell unique, so a row showing another device's
        // head would differ from the expected table.
        record.status = 16 + row;
        record.version = row + 1.5;
        record.dataToSi0 = (row + 1) * 1e-6;
        record.siToDrive0 = (row + 1) * 1000.0;
        fake.server.setRecord(static_cast<int>(at - chain_.begin()), record);
    }
    // Row 17's status, 16 + 17 = 33, is the last one published. Waiting for it before the reload
    // lets the grid be rebuilt from all the new records.
    ASSERT_TRUE(pumpUntil([&] {
        qdx::devlink::DeviceRecord last{};
        forms.main.module()->readRecord(17, last);
        return last.status == 33;
    }));
    forms.main.reload();
    std::vector<std::vector<QString>> grid;
    for (int row = 0; row < 18; ++row) {
        std::vector<QString> cells;
        for (int column = 0; column < 6; ++column)
            cells.push_back(driver.gridText(row, column));
        grid.push_back(cells);
    }
    const std::vector<std::vector<QString>> expected = {
        {"Display0", "128 (80H)", " 16 (10H)", "1.5", "1e-06", "1000"},
        {"Display1", "129 (81H)", " 17 (11H)", "2.5", "2e-06", "2000"},
        {"Balance0", "144 (90H)", " 18 (12H)", "3.5", "3e-06", "3000"},
        {"Balance1", "145 (91H)", " 19 (13H)", "4.5", "4e-06", "4000"},
        {"Ph0", "152 (98H)", " 20 (14H)", "5.5", "5e-06", "5000"},
        {"Spm0", "156 (9CH)", " 21 (15H)", "6.5", "6e-06", "6000"},
        {"Barrier0", "160 (A0H)", " 22 (16H)", "7.5", "7e-06", "7000"},
        {"Barrier1", "161 (A1H)", " 23 (17H)", "8.5", "8e-06", "8000"},
        {"Dispenser0", "164 (A4H)", " 24 (18H)", "9.5", "9e-06", "9000"},
        {"Dipper0", "168 (A8H)", " 25 (19H)", "10.5", "1e-05", "10000"},
        {"Dipper1", "169 (A9H)", " 26 (1AH)", "11.5", "1.1e-05", "11000"},
        {"Dipper2", "170 (AAH)", " 27 (1BH)", "12.5", "1.2e-05", "12000"},
        {"Stirrer0", "172 (ACH)", " 28 (1CH)", "13.5", "1.3e-05", "13000"},
        {"Elevator0", "176 (B0H)", " 29 (1DH)", "14.5", "1.4e-05", "14000"},
        {"TempCtlA0", "192 (C0H)", " 30 (1EH)", "15.5", "1.5e-05", "15000"},
        {"Adda0", "193 (C1H)", " 31 (1FH)", "16.5", "1.6e-05", "16000"},
        {"Altern0", "224 (E0H)", " 32 (20H)", "17.5", "1.7e-05", "17000"},
        {"Man0", "240 (F0H)", " 33 (21H)", "18.5", "1.8e-05", "18000"},
    };
    EXPECT_EQ(grid, expected);
}

TEST_F(DiagWindow, CalibrateIsEnabledOnlyForTheDevicesItCanCalibrate) {
    // Twelve of the 18 rows enable Calibrate. The displays, stirrer, elevator, temperature
    // controller and man keep it disabled.
    const std::set<QString> enabled = {"Balance0", "Balance1", "Ph0",        "Spm0",
                                       "Barrier0", "Barrier1", "Dipper0",    "Dipper1",
                                       "Dipper2",  "Adda0",    "Dispenser0", "Altern0"};
    for (int row = 0; row < 18; ++row) {
        driver.select(row);
        // Asserting the selection first keeps a refused select from being read as a disabled
        // Calibrate.
        ASSERT_EQ(driver.selectedRow(), row);
        const QString name = driver.gridText(row, 0);
        EXPECT_EQ(driver.calibrateEnabled(), enabled.count(name) == 1) << name.toStdString();
    }
}

TEST_F(DiagWindow, TheLivePanelFollowsTheSelectedDevice) {
    // Chain index 9 holds the pH meter. Its raw and cooked values on both channels go to the four
    // live labels.
    qdx::devlink::DeviceRecord record = deviceRecord({0x98, "pH meter"});
    record.status = 2;
    record.raw0 = 700;
    record.value0 = 7.0;
    record.raw1 = 1;
    record.value1 = 0.5;
    fake.server.setRecord(9, record);
    driver.select(driver.rowOf("Ph0"));
    // The panel follows the data the server publishes, so the test waits until the first raw count
    // shows before reading the rest.
    ASSERT_TRUE(pumpUntil([&] { return driver.label("LRaw") == "700"; }));
    EXPECT_EQ(driver.label("LStatus"), "2");
    EXPECT_EQ(driver.label("LCooked"), "7");
    EXPECT_EQ(driver.label("LRaw2"), "1");
    EXPECT_EQ(driver.label("LCooked2"), "0.5");
    EXPECT_TRUE(driver.calibrateEnabled());

    // Back on the first row: its own device, which cannot be calibrated.
    qdx::devlink::DeviceRecord display = deviceRecord({0x80, "", 1.0, 0});
    display.status = 3;
    display.raw0 = 42;
    display.value0 = 4.25;
    display.raw1 = -9;
    display.value1 = 0.75;
    fake.server.setRecord(15, display);
    driver.select(0);
    ASSERT_TRUE(pumpUntil([&] { return driver.label("LRaw") == "42"; }));
    EXPECT_EQ(driver.label("LStatus"), "3");
    EXPECT_EQ(driver.label("LCooked"), "4.25");
    EXPECT_EQ(driver.label("LRaw2"), "-9");
    EXPECT_EQ(driver.label("LCooked2"), "0.75");
    EXPECT_FALSE(driver.calibrateEnabled());
}

namespace {
class SingleDevice : public DiagWindow {
protected:
    // A chain holding one balance.
    SingleDevice() : DiagWindow({{0x90, "Balance"}}) {}
};
} // namespace

// A chain of one device starts with it selected, ready to calibrate.
TEST_F(SingleDevice, TheOnlyDeviceIsSelectedAtTheStart) {
    EXPECT_EQ(driver.selectedRow(), 0);
    EXPECT_EQ(driver.gridText(0, 0), "Balance0");
    EXPECT_TRUE(driver.calibrateEnabled());
}

TEST_F(DiagWindow, ADriveIsCalibratedThroughItsDialogAndTheListReloaded) {
    // The barrier runs reversed.
    qdx::devlink::DeviceRecord reversed = deviceRecord({0xA0, "Barrier"});
    // Item 13 set to "1" makes the dialog start with Reverse checked. The wait below makes sure
    // the module has read the new record before the dialog opens.
    std::strcpy(reversed.eeItems[13], "1");
    fake.server.setRecord(2, reversed);
    const int row = driver.rowOf("Barrier0");
    ASSERT_TRUE(pumpUntil([&] {
        qdx::devlink::DeviceRecord published{};
        forms.main.module()->readRecord(row, published);
        return std::strcmp(published.eeItems[13], "1") == 0;
    }));
    driver.select(row);
    QString shownD2si, shownSpeed;
    bool shownReverse = false;
    // The answer runs once the modal dialog appears. It notes the initial texts, enters a
    // comma-decimal factor, a speed of 4000 and an unchecked reverse, then confirms.
    const qdx::test::ModalAnswer answer([&](QWidget& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Barrier/Dipper Calibration");
        shownD2si = dialog.findChild<QLineEdit*>("Edit1")->text();
        shownSpeed = dialog.findChild<QLineEdit*>("Edit2")->text();
        shownReverse = dialog.findChild<QCheckBox*>("CBReverse")->isChecked();
        setText(dialog, "Edit1", "2,5e-06");
        setText(dialog, "Edit2", "4000");
        dialog.findChild<QCheckBox*>("CBReverse")->setChecked(false);
        click(dialog, "OKBtn");
    });
    const std::size_t before = mark();
    driver.clickCalibrate();
    // The dialog starts from item 1's factor and from item 2's limit, 0x1388 = 5000.
    EXPECT_EQ(shownD2si, "9.81e-08");
    EXPECT_EQ(shownSpeed, "5000");
    EXPECT_TRUE(shownReverse);
    std::vector<std::pair<std::string, std::string>> items;
    for (const SentCommand& write : writesSince(before)) {
        EXPECT_EQ(write.address, 0xA0);
        items.emplace_back(write.text0, write.text1);
    }
    // Item 0 is 6.4 / 2.5e-6 = 2.56e6, item 1 is the typed factor, items 2 and 3 are the speed
    // 4000 = 0xFA0, and item 13 is the cleared reverse flag. Each value carries a leading 's' or
    // 'd'.
    EXPECT_EQ(items, (std::vector<std::pair<std::string, std::string>>{{"0", "s%f2.56e+06"},
                                                                       {"1", "s%f2.5e-06"},
                                                                       {"2", "s%XFA0"},
                                                                       {"3", "s%XFA0"},
                                                                       {"13", "d0"}}));
    // The writer's reload: a new connection, the wait message gone.
    EXPECT_FALSE(forms.miniMsg.isVisible());
    // The wait message is hidden again but keeps its last text.
    EXPECT_EQ(forms.miniMsg.message(), "Reloading device data");
}

TEST_F(DiagWindow, ANegativeMaximumSpeedIsShownAsAFailedCalibrationAndNothingWritten) {
    driver.select(driver.rowOf("Dipper0"));
    const qdx::test::ModalAnswer answer([&](QWidget& dialog) {
        // Only the speed is changed; the factor stays the published one.
        setText(dialog, "Edit2", "-5");
        click(dialog, "OKBtn");
    });
    const std::size_t before = mark();
    driver.clickCalibrate();
    EXPECT_EQ(lastMessage(), "Invalid Max. Speed: -5");
    EXPECT_EQ(lastCaption(), "Calibration failed");
    // The rejection comes before any item is written.
    EXPECT_TRUE(writesSince(before).empty());
}

TEST_F(DiagWindow, EachDeviceGetsItsOwnCalibrationWindow) {
    // Spm and Adda share one window title. The help control inside that window is visible only for
    // Spm.
    const std::pair<const char*, const char*> windows[] = {
        {"Balance0", "Balance Calibration"},        {"Spm0", "Surface potential Calibration"},
        {"Adda0", "Surface potential Calibration"}, {"Dispenser0", "Dispenser Calibration"},
        {"Altern0", "Alternator Calibration"},
    };
    for (const auto& [device, title] : windows) {
        driver.select(driver.rowOf(device));
        // Clearing the prompt log makes lastMessage this device's own abort question.
        prompt.clear();
        QString shown;
        bool spmHelp = false;
        const qdx::test::ModalAnswer answer([&](QWidget& dialog) {
            shown = dialog.windowTitle();
            if (auto* help = dialog.findChild<QWidget*>("MSpmHelp"))
                spmHelp = help->isVisibleTo(&dialog);
            // The queued Yes answers the abort question that cancelling raises.
            prompt.answer(PromptButton::Yes);
            // The balance window names its cancel button Button2; the others name it BCan.
            click(dialog, dialog.findChild<QWidget*>("BCan") ? "BCan" : "Button2");
        });
        driver.clickCalibrate();
        EXPECT_EQ(shown, title) << device;
        EXPECT_EQ(lastMessage(), "Abort Calibration ?") << device;
        // Only the two potential windows have a help control to check.
        if (QString(device) == "Spm0" || QString(device) == "Adda0") {
            EXPECT_EQ(spmHelp, QString(device) == "Spm0");
        }
    }
}

namespace {
// An operator's step in a calibration window: the device's raw count published until the
// control shows it, a click, a typed text, or what a control shows (a button "on" or "off").
struct Step {
    // Reading publishes the text as raw0 and waits until the control shows it. Click and Type act
    // on the control. Shows compares what shownBy reads.
    enum Kind { Reading, Click, Type, Shows } kind;
    const char* control;
    QString text;
};

struct WindowRun {
    const char* device;
    int address;
    const char* model;
    std::vector<Step> steps;
    // The device's parameters (MODE) and items written, as {code, first text, second text}.
    std::vector<std::tuple<char, std::string, std::string>> written;
};

// Line edits report their text and buttons their enabled state as "on" or "off"; any other control
// goes to textOf.
QString shownBy(QWidget& dialog, const char* control) {
    if (auto* edit = dialog.findChild<QLineEdit*>(control))
        return edit->text();
    if (auto* button = dialog.findChild<QAbstractButton*>(control))
        return button->isEnabled() ? "on" : "off";
    return textOf(dialog, control);
}
} // namespace

// Each calibration window run by its buttons on its device's live counts: the labels show the
// readings, the known values go where they are typed, and the device gets its calibration.
TEST_F(DiagWindow, EachCalibrationWindowRunsOnItsButtonsAndWritesItsDevice) {
    using K = Step::Kind;
    // Balance: 100 over 2000 − 1000 counts, as balanceFactor gives. pH: 300 and 600 at pH 4 and 7
    // give offset −100 ("-64") and slope 0.01, after a first write of "0". Adda: ±1 V on ±1000
    // counts gives 0.001. Altern: positions 300, 0 and −5 are bounded to 254, 1 and 1 before Mid
    // is typed as 100. Dispenser: 2 ml over 2000 counts gives 1e-6, and item 0 becomes 6.4e6.
    const WindowRun runs[] = {
        {"Balance0",
         0x90,
         "Balance",
         {{K::Reading, "LValue1", "1000"},
          {K::Click, "BOK", {}},
          {K::Reading, "LValue2", "2000"},
          {K::Shows, "LValue1", "1000"},
          {K::Type, "EWeight", "100"},
          {K::Click, "BOK", {}}},
         {{'6', "PG2", ";%f9.81e-07"}}},
        {"Ph0",
         0x98,
         "pH meter",
         {{K::Reading, "LPh1", "300"},
          {K::Click, "BNext", {}},
          {K::Reading, "LPh2", "600"},
          {K::Shows, "LPh1", "300"},
          {K::Type, "EPh1", "4"},
          {K::Type, "EPh2", "7"},
          {K::Click, "BNext", {}}},
         {{'6', "0", ""}, {'6', "-64", "7%f0.01"}}},
        {"Adda0",
         0xC1,
         "Adda 3916",
         {{K::Reading, "LPh1", "1000"},
          {K::Click, "BNext", {}},
          {K::Reading, "LPh2", "-1000"},
          {K::Shows, "LPh1", "1000"},
          {K::Type, "EPh1", "1"},
          {K::Type, "EPh2", "-1"},
          {K::Click, "BNext", {}}},
         {{'6', "PG2", "8%f0.001"}}},
        {"Altern0",
         0xE0,
         "Altern head",
         {{K::Reading, "LPos", "300"},
          {K::Click, "BLeft", {}},
          {K::Reading, "LPos", "0"},
          {K::Click, "BMid", {}},
          {K::Shows, "BOK", "off"},
          {K::Reading, "LPos", "-5"},
          {K::Click, "BRight", {}},
          {K::Shows, "BOK", "on"},
          // Each stop bounded to 1..254.
          {K::Shows, "LLeft", "254"},
          {K::Shows, "LMid", "1"},
          {K::Shows, "LRight", "1"},
          {K::Type, "LMid", "100"},
          {K::Click, "BOK", {}}},
         // The rear stop below the front one: the two swapped, 1, 254, 100.
         {{'6', "PG2", "1FE64"}}},
        {"Dispenser0",
         0xA4,
         "Dispenser",
         {{K::Reading, "LValue1", "1000"},
          {K::Shows, "BStart", "on"},
          {K::Shows, "BStop", "off"},
          {K::Shows, "BOK", "off"},
          {K::Click, "BStart", {}},
          {K::Shows, "BStart", "off"},
          {K::Shows, "BStop", "on"},
          {K::Reading, "LValue1", "3000"},
          {K::Click, "BStop", {}},
          {K::Shows, "BStop", "off"},
          {K::Shows, "BOK", "on"},
          {K::Type, "EVol", "2.0"},
          {K::Click, "BOK", {}}},
         {{'<', "0", "s%f6.4e+06"}, {'<', "1", "s%f1e-06"}}},
    };
    for (const WindowRun& run : runs) {
        SCOPED_TRACE(run.device);
        // The chain index is found by address, since the run table is not in chain order.
        const auto at = std::find_if(chain_.begin(), chain_.end(), [&](const ChainDevice& d) {
            return d.address == run.address;
        });
        ASSERT_NE(at, chain_.end());
        const int record = static_cast<int>(at - chain_.begin());
        // Each reading republishes the device's factory record with only raw0 changed.
        const auto publishRaw = [&](const QString& raw) {
            qdx::devlink::DeviceRecord published = deviceRecord(*at);
            published.raw0 = raw.toInt();
            fake.server.setRecord(record, published);
        };
        // −1 matches no step's reading, so the first Reading waits for a fresh count rather than
        // one left from the previous run.
        publishRaw("-1");
        driver.select(driver.rowOf(run.device));
        prompt.answer(PromptButton::Yes); // the pH meter's erase
        const qdx::test::ModalAnswer answer([&](QWidget& dialog) {
            for (const Step& step : run.steps) {
                SCOPED_TRACE(step.control);
                if (step.kind == K::Reading) {
                    publishRaw(step.text);
                    // A reading that never shows within 5 seconds closes the dialog and ends the
                    // script, so a stuck window cannot leave clickCalibrate waiting.
                    if (!pumpUntil([&] { return shownBy(dialog, step.control) == step.text; },
                                   std::chrono::seconds(5))) {
                        ADD_FAILURE() << "not shown: " << step.text.toStdString();
                        dialog.close();
                        return;
                    }
                } else if (step.kind == K::Click) {
                    click(dialog, step.control);
                } else if (step.kind == K::Type) {
                    setText(dialog, step.control, step.text);
                } else {
                    EXPECT_EQ(shownBy(dialog, step.control), step.text);
                }
            }
            // The last Next writes and closes the window.
            if (dialog.isVisible()) {
                ADD_FAILURE() << "the window stayed open";
                dialog.close();
            }
        });
        const std::size_t before = mark();
        driver.clickCalibrate();
        // No modal widget may be left open once clickCalibrate returns.
        EXPECT_FALSE(QApplication::activeModalWidget());
        std::vector<std::tuple<char, std::string, std::string>> written;
        // Only parameter writes ('6') and item writes ('<') to this device are kept; other
        // commands the window sends are ignored.
        for (const SentCommand& c : sentCommands(fake.server, before))
            if (c.address == run.address && (c.code == '6' || c.code == '<'))
                written.emplace_back(c.code, c.text0, c.text1);
        EXPECT_EQ(written, run.written);
    }
}

// Closed by its close button or Escape while it pumps, the window stops the pump as Stop
// would: otherwise the pump runs on toward its 5 L.
TEST_F(DiagWindow, ClosingTheDispenserWindowWhileItPumpsStopsThePump) {
    // Both closings are tried on the same row in turn, each on a dispenser window opened anew.
    const std::pair<const char*, std::function<void(QWidget&)>> closings[] = {
        {"close button",
         [](QWidget& dialog) {
             dialog.close();
         }},
        {"Escape",
         [](QWidget& dialog) {
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(&dialog, &escape);
         }},
    };
    driver.select(driver.rowOf("Dispenser0"));
    for (const auto& [how, close] : closings) {
        std::size_t running = 0;
        const qdx::test::ModalAnswer answer([&](QWidget& dialog) {
            click(dialog, "BStart");
            // Marking right after Start leaves only what the closing sends.
            running = mark();
            close(dialog);
        });
        driver.clickCalibrate();
        EXPECT_FALSE(QApplication::activeModalWidget()) << how;
        // Hold, then MOVE 0.
        EXPECT_EQ(sentHeads(fake.server, running),
                  (std::vector<std::vector<std::int32_t>>{{0, 3, 0xA4}, {1, 10, 1}}))
            << how;
    }
}

// The barrier's type range is 160..163 from items 10 and 11. 161 is Barrier1's address, so it is
// refused, while 162 is free.
TEST_F(DiagWindow, WriteNewIdRefusesAnIdAnotherDeviceHoldsAndWritesAFreeOne) {
    driver.select(driver.rowOf("Barrier0"));
    // Each pick checks the spin box's bounds and that it starts at 160 again, then chooses an id
    // and presses a button. A dialog left open fails the test and is closed.
    const auto pick = [](int id, const char* button = "OKBtn") {
        return std::make_unique<qdx::test::ModalAnswer>([id, button](QWidget& dialog) {
            EXPECT_EQ(dialog.windowTitle(), "Set New Id");
            auto* spin = dialog.findChild<QSpinBox*>("SpinId");
            EXPECT_EQ(spin->minimum(), 160);
            EXPECT_EQ(spin->maximum(), 163);
            EXPECT_EQ(spin->value(), 160); // the lowest, whatever was picked before
            spin->setValue(id);
            click(dialog, button);
            if (dialog.isVisible()) {
                ADD_FAILURE() << "the dialog stayed open";
                dialog.close();
            }
        });
    };
    std::size_t before = mark();
    const auto answer161 = pick(161);
    driver.trigger("WriteNewId1");
    EXPECT_EQ(lastMessage(), "Id 161 is used by Barrier1");
    EXPECT_EQ(lastCaption(), "Writing id failed");
    EXPECT_TRUE(writesSince(before).empty());

    before = mark();
    const auto answer162 = pick(162);
    driver.trigger("WriteNewId1");
    const auto writes = writesSince(before);
    // The new id goes to item 6, the item that holds the address, as "d162".
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].address, 0xA0);
    EXPECT_EQ(writes[0].text0, "6");
    EXPECT_EQ(writes[0].text1, "d162");
    EXPECT_EQ(forms.miniMsg.message(), "Reloading device data");

    // Cancel writes nothing.
    prompt.clear();
    before = mark();
    const auto answer163 = pick(163, "CancelBtn");
    driver.trigger("WriteNewId1");
    EXPECT_TRUE(writesSince(before).empty());
    // Cancel shows no prompt as well as writing nothing.
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(DiagWindow, AdditionalInfoListsTheRecordAndSetZeroZeroesTheDevice) {
    driver.select(driver.rowOf("Barrier0"));
    driver.trigger("AdditionalInfo1");
    EXPECT_TRUE(forms.info.isVisible());
    EXPECT_EQ(forms.info.windowTitle(), "Detailed info");
    const QStringList lines = forms.info.text().split('\n');
    // The first line gives the address 160 in decimal and hexadecimal. The lines checked below
    // show positiveDriveLimit, eeItemCount and the model from item 12.
    EXPECT_EQ(lines.value(0), "Id: 160 (dec) a0 (hex)");
    EXPECT_EQ(lines.value(3), "Positive Drive limit: 64000");
    EXPECT_EQ(lines.value(10), "EEPROM supports 16 items");
    EXPECT_EQ(lines.value(24), "OPT Barrier");

    const std::size_t before = mark();
    // Set Zero sends exactly one command, code '4', to the selected device.
    driver.trigger("SetZero1");
    const auto sent = sentCommands(fake.server, before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].address, 0xA0);
    EXPECT_EQ(sent[0].code, '4');

    // Another device's info replaces the lines.
    driver.select(driver.rowOf("Balance1"));
    driver.trigger("AdditionalInfo1");
    const QStringList other = forms.info.text().split('\n');
    // The same number of lines appears for another device, so the text is replaced and not
    // appended.
    EXPECT_EQ(other.size(), lines.size());
    EXPECT_EQ(other.value(0), "Id: 145 (dec) 91 (hex)");
}

// Closing the window (Close, or Exit in the File menu) lets the port go: the client's event is
// unregistered and the primary client disconnected, so a measurement program can take the port.
TEST_F(DiagWindow, ClosingTheWindowLetsThePortGo) {
    const std::size_t before = mark();
    // Button1 is the window's Close button.
    forms.main.findChild<QAbstractButton*>("Button1")->click();
    EXPECT_FALSE(forms.main.isVisible());
    EXPECT_EQ(forms.main.module()->count(), 0);
    std::vector<std::tuple<int, std::int32_t, std::int32_t, std::int32_t>> sent;
    for (const auto& request : fake.server.requests())
        sent.emplace_back(request.channel, request.word(0), request.word(4), request.word(8));
    // Requests sent before the click are dropped, leaving only what closing sent.
    sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(before));
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(std::get<1>(sent[0]), 1); // the sync event unregistered
    EXPECT_EQ(std::get<2>(sent[0]), 12);
    EXPECT_EQ(sent[1], (std::tuple<int, std::int32_t, std::int32_t, std::int32_t>{0, 0, 2, 1}));
}

TEST_F(DiagWindow, TheAboutBoxNamesTheProgramAndClosesWithOk) {
    QString title, product, program;
    bool closed = false;
    // OK must close the about box; the dialog is closed by hand only when it did not, so the test
    // can still finish.
    const qdx::test::ModalAnswer answer([&](QWidget& dialog) {
        title = dialog.windowTitle();
        product = textOf(dialog, "ProductName");
        program = textOf(dialog, "Comments");
        click(dialog, "OKButton");
        closed = !dialog.isVisible();
        if (!closed)
            dialog.close();
    });
    driver.trigger("About1");
    EXPECT_EQ(title, "About");
    EXPECT_EQ(product, "QDX control software");
    EXPECT_EQ(program, "System Diagnostics and Calibration");
    EXPECT_TRUE(closed);
}

TEST_F(DiagWindow, AnOperationOnARowNoLongerListedIsShownByItsHandler) {
    driver.select(driver.rowOf("Spm0"));
    ASSERT_TRUE(driver.calibrateEnabled());
    // The list goes while the row stays selected and Calibrate enabled.
    forms.main.module()->close();
    const struct {
        const char* action;
        const char* caption;
    } cases[] = {
        {"BCal", "Calibration failed"}, {"SetZero1", "ERROR"}, {"AdditionalInfo1", "ERROR"}};
    for (const auto& c : cases) {
        prompt.clear();
        if (QString(c.action) == "BCal")
            driver.clickCalibrate();
        else
            driver.trigger(c.action);
        // Exactly one prompt is expected per action.
        ASSERT_EQ(prompt.shown().size(), 1u) << c.action;
        EXPECT_EQ(lastCaption(), c.caption) << c.action;
        EXPECT_EQ(lastMessage(), "NewId - Non existing device") << c.action;
    }
    // The failed info action leaves the info window hidden.
    EXPECT_FALSE(forms.info.isVisible());
}

namespace {
std::vector<ChainDevice> oddChain() {
    // 0xA5 is a dispenser by type, and 0xA3 carries the Adda model at an address of the barrier
    // type. The balance at index 2 gets a range whose lowest id lies above its highest.
    return {{0xA5, "Dispenser", 5.0}, {0xA3, "Adda 3916"}, {0x90, "Balance"}, {0xA0, "Barrier"}};
}

class OddDevices : public DiagWindow {
protected:
    OddDevices() : DiagWindow(oddChain()) {
        qdx::devlink::DeviceRecord narrow = deviceRecord({0x90, "Balance"});
        // The record is replaced before SetUp starts the driver. With 130 above 129, no new id is
        // offered.
        std::strcpy(narrow.eeItems[10], "130");
        std::strcpy(narrow.eeItems[11], "129");
        fake.server.setRecord(2, narrow);
    }
};
} // namespace

TEST_F(OddDevices, ADispenserAtA5GoesByItsTypeAndAnAdAtA3IsNotSupported) {
    driver.select(driver.rowOf("Dispenser0"));
    QString shown;
    const qdx::test::ModalAnswer answer([&](QWidget& dialog) {
        shown = dialog.windowTitle();
        prompt.answer(PromptButton::Yes);
        click(dialog, "BCan");
    });
    driver.clickCalibrate();
    // The 0xA5 device gets the plain dispenser window, chosen by its type rather than its address.
    EXPECT_EQ(shown, "Dispenser Calibration");

    // Enabled by its model in the A/D range, but a barrier by its address.
    driver.select(driver.rowOf("Barrier1"));
    // The grid names the 0xA3 device by its address's type, Barrier1.
    ASSERT_EQ(driver.gridText(driver.selectedRow(), 1), "163 (A3H)");
    // canCalibrate accepts 0xA3 with this model, but chooseCalibration gives Unsupported, so the
    // click ends in the unsupported message.
    EXPECT_TRUE(driver.calibrateEnabled());
    driver.clickCalibrate();
    EXPECT_EQ(lastMessage(), "This device can't be calibrated");
    EXPECT_EQ(lastCaption(), "UNSUPPORTED");
}

TEST_F(OddDevices, WriteNewIdDoesNothingWhenTheDevicesRangeIsEmpty) {
    // Waits until the module lists the balance first before selecting it by name.
    ASSERT_TRUE(pumpUntil([&] { return forms.main.module()->gridRows()[0][0] == "Balance0"; }));
    driver.select(driver.rowOf("Balance0"));
    bool dialogShown = false;
    // Shows::Maybe allows the dialog not to appear; the answer only notes whether it did.
    const qdx::test::ModalAnswer answer(
        [&](QWidget& dialog) {
            dialogShown = true;
            dialog.close();
        },
        nullptr, qdx::test::ModalAnswer::Shows::Maybe);
    const std::size_t before = mark();
    driver.trigger("WriteNewId1");
    // Pumps events for 100 ms, so a dialog opened late would still be seen.
    pumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_FALSE(dialogShown);
    EXPECT_TRUE(sentCommands(fake.server, before).empty());
    EXPECT_TRUE(prompt.shown().empty());
}

namespace {
// Addresses no device type covers: the chain answers but the grid lists nothing.
class UnknownDevices : public DiagWindow {
protected:
    // 0xBC and 0xD9 fall under no device type, so the driver is started expecting zero rows.
    UnknownDevices() : DiagWindow({{0xBC, "", 1.0, 0}, {0xD9, "", 1.0, 0}}) {}
    void SetUp() override {
        ASSERT_TRUE(fake.server.isUp());
        useComPort1();
        ASSERT_TRUE(driver.start(0));
    }
};
} // namespace

TEST_F(UnknownDevices, CalibrateStartsDisabledWhenNoDeviceIsListed) {
    // The connection exists, and no prompt complains about the empty list.
    ASSERT_NE(forms.main.module()->connection(), nullptr);
    EXPECT_TRUE(prompt.shown().empty());
    EXPECT_EQ(forms.main.findChild<QTableWidget*>("DevGrid")->rowCount(), 0);
    EXPECT_FALSE(driver.calibrateEnabled());
}

namespace {
std::vector<ChainDevice> chainWithExternalPump() {
    std::vector<ChainDevice> chain = defaultChain();
    for (ChainDevice& device : chain)
        if (device.address == 0xA4)
            device.version = 150;
    return chain;
}

class ExternalPumpWindow : public DiagWindow {
protected:
    ExternalPumpWindow() : DiagWindow(chainWithExternalPump()) {}
};
} // namespace

// Closed while it pumps, the external pump's own window stops it by a MOVE 0: it has no hold.
TEST_F(ExternalPumpWindow, TheExternalPumpHasItsOwnWindowWhichStopsItWhenClosed) {
    driver.select(driver.rowOf("Dispenser0"));
    QString title;
    std::size_t running = 0;
    const qdx::test::ModalAnswer answer([&](QWidget& dialog) {
        title = dialog.windowTitle();
        click(dialog, "BStart");
        running = mark();
        dialog.close();
    });
    driver.clickCalibrate();
    EXPECT_EQ(title, "Ismatec Dispenser Calibration");
    // Only a single MOVE 0 is sent, with no hold, unlike the closing of the internal dispenser.
    EXPECT_EQ(sentHeads(fake.server, running),
              (std::vector<std::vector<std::int32_t>>{{1, 10, 1}}));
}

// The external pump's window through its buttons with the program's own settle time: Start runs
// the pump on a raw MOVE, Stop waits 200 ms for the pump's last count, Next sends the factor.
TEST_F(ExternalPumpWindow, RunsOnItsButtonsAndStopWaitsItsOwnTimeForTheLastCount) {
    const int record = 13; // 0xA4 in the chain
    ASSERT_EQ(chain_[record].address, 0xA4);
    const auto publishRaw = [&](std::int32_t raw) {
        qdx::devlink::DeviceRecord published = deviceRecord(chain_[record]);
        published.raw0 = raw;
        fake.server.setRecord(record, published);
    };
    publishRaw(1000);
    driver.select(driver.rowOf("Dispenser0"));
    std::chrono::steady_clock::duration stopping{};
    std::size_t started = 0;
    const qdx::test::ModalAnswer answer([&](QWidget& dialog) {
        // Waits for the start count so the window takes 1000 as its starting point.
        if (!pumpUntil([&] { return textOf(dialog, "LValue1") == "1000"; })) {
            ADD_FAILURE() << "no start count";
            dialog.close();
            return;
        }
        // Marked just before Start, so the first request counted is Start's MOVE.
        started = mark();
        click(dialog, "BStart");
        publishRaw(3000);
        if (!pumpUntil([&] { return textOf(dialog, "LValue1") == "3000"; })) {
            ADD_FAILURE() << "no end count";
            dialog.close();
            return;
        }
        // click returns only after Stop's handler, so this interval measures the settle wait.
        const auto from = std::chrono::steady_clock::now();
        click(dialog, "BStop");
        stopping = std::chrono::steady_clock::now() - from;
        setText(dialog, "EVol", "2.0");
        click(dialog, "BOK");
        if (dialog.isVisible()) {
            ADD_FAILURE() << "the window stayed open";
            dialog.close();
        }
    });
    driver.clickCalibrate();
    EXPECT_GE(stopping, std::chrono::milliseconds(200));
    std::vector<std::tuple<int, int, char, std::string, std::string>> sent;
    for (const SentCommand& c : sentCommands(fake.server, started))
        if (c.address == 0xA4)
            sent.emplace_back(c.address, c.form, c.code, c.form == 2 ? c.text0 : "",
                              c.form == 2 ? c.text1 : "");
    // MOVE with the raw speed, MOVE 0, then the factor: 2 ml over 2000 counts in litres.
    EXPECT_EQ(
        sent,
        (std::vector<std::tuple<int, int, char, std::string, std::string>>{
            {0xA4, 0, '5', "", ""}, {0xA4, 1, '5', "", ""}, {0xA4, 2, '6', "PG2", "8%f1e-06"}}));
    // The word at offset 24 of Start's MOVE carries the raw speed, 2000 here.
    EXPECT_EQ(fake.server.requests()[started].word(24), 2000);
}

namespace {
using Captions = std::vector<std::pair<QString, QString>>;

// A window's title, then the fixed texts of its labels, buttons, menus and actions, and the
// grid's column titles, in the window's order: "=title", or "control=text".
std::vector<std::string> captionsOf(QWidget& window) {
    // The title entry has an empty name, matching the first entry of each expected table.
    std::vector<std::string> captions = {"=" + window.windowTitle().toStdString()};
    for (QObject* child : window.findChildren<QObject*>()) {
        const QString name = child->objectName();
        // Qt's own controls (the menu bar's extension button) carry no caption of ours, and the
        // windows a window owns are windows of their own.
        // A menu is a window of its own, shown from its owner's menu bar.
        QObject* owner = qobject_cast<QMenu*>(child) ? child->parent() : child;
        // Actions and other non-widgets are judged by their nearest widget ancestor.
        while (owner && !owner->isWidgetType())
            owner = owner->parent();
        // Unnamed objects, Qt's internal ones and objects living in another window are skipped.
        if (name.isEmpty() || name.startsWith("qt_") || !owner ||
            static_cast<QWidget*>(owner)->window() != &window)
            continue;
        // A label with empty text matches none of the branches and is left out. A grid adds one
        // entry per column header, in column order.
        if (auto* label = qobject_cast<QLabel*>(child); label && !label->text().isEmpty())
            captions.push_back((name + "=" + label->text()).toStdString());
        else if (auto* button = qobject_cast<QAbstractButton*>(child))
            captions.push_back((name + "=" + button->text()).toStdString());
        else if (auto* menu = qobject_cast<QMenu*>(child))
            captions.push_back((name + "=" + menu->title()).toStdString());
        else if (auto* action = qobject_cast<QAction*>(child))
            captions.push_back((name + "=" + action->text()).toStdString());
        else if (auto* grid = qobject_cast<QTableWidget*>(child)) {
            for (int column = 0; column < grid->columnCount(); ++column)
                captions.push_back(
                    (name + "=" + grid->horizontalHeaderItem(column)->text()).toStdString());
        }
    }
    return captions;
}

// Turns expected pairs into the same "name=text" lines captionsOf builds; the title pair has an
// empty name.
std::vector<std::string> joined(const Captions& captions) {
    std::vector<std::string> lines;
    for (const auto& [name, text] : captions)
        lines.push_back((name + "=" + text).toStdString());
    return lines;
}
} // namespace

// Every window's captions as one table each: what each value is and its unit.
TEST(DiagCaptions, EveryWindowNamesItsValuesAndTheirUnits) {
    ScriptedPrompt prompt;
    NorbaneForms forms;
    // The two pump windows share these captions; only their titles differ.
    const Captions pump = {{"LabelNative", "Native device units"},
                           {"LabelVolume", "Volume (ml)"},
                           {"BStart", "Start"},
                           {"BStop", "Stop"},
                           {"BOK", "Next"},
                           {"BCan", "Cancel"}};
    // Puts the title pair first, where captionsOf lists it.
    const auto titled = [](const char* title, Captions captions) {
        captions.insert(captions.begin(), {"", title});
        return captions;
    };
    const std::pair<QWidget*, Captions> windows[] = {
        {&forms.main,
         {{"", "System Diagnostics"},
          {"Exit1", "E&xit"},
          {"WriteNewId1", "Write New Id"},
          {"SetZero1", "Set Zero"},
          {"AdditionalInfo1", "Additional Info"},
          {"About1", "&About"},
          {"DevGrid", "Name"},
          {"DevGrid", "Id"},
          {"DevGrid", "Status"},
          {"DevGrid", "Version"},
          {"DevGrid", "D2SI"},
          {"DevGrid", "SI2D"},
          {"LabelStatus", "Status :"},
          {"LabelNative", "Native"},
          {"LabelReal", "Real"},
          {"LabelOut", "Out :"},
          {"LabelIn", "In :"},
          {"BCal", "&Calibrate"},
          {"Button1", "C&lose"},
          {"File1", "&File"},
          {"Tools1", "Tools"},
          {"Help1", "&Help"}}},
        {&forms.balCal,
         {{"", "Balance Calibration"},
          {"LabelFirst", "First point"},
          {"LabelSecond", "Second point"},
          {"LabelWeight", "Added weight [mg]"},
          {"BOK", "Next"},
          {"Button2", "Cancel"}}},
        {&forms.phCal,
         {{"", "Ph Calibration"},
          {"LabelPh1", "First pH (native units)"},
          {"LabelPh2", "Second pH (native units)"},
          {"LabelEPh1", "First pH"},
          {"LabelEPh2", "Second pH"},
          {"BNext", "Next"},
          {"BCan", "Cancel"}}},
        {&forms.spCal,
         {{"", "Surface potential Calibration"},
          {"LabelPh1", "First value (native units)"},
          {"LabelPh2", "Second value (native units)"},
          {"LabelEPh1", "First Voltage (V)"},
          {"LabelEPh2", "Second Voltage (V)"},
          {"BNext", "Next"},
          {"BCan", "Cancel"}}},
        {&forms.dispCal, titled("Dispenser Calibration", pump)},
        {&forms.ismDispCal, titled("Ismatec Dispenser Calibration", pump)},
        {&forms.altCal,
         {{"", "Alternator Calibration"},
          {"LabelPos", "Position"},
          {"LabelLeft", "Front"},
          {"BLeft", "Set"},
          {"LabelMid", "Mid"},
          {"BMid", "Set"},
          {"LabelRight", "Rear"},
          {"BRight", "Set"},
          {"BOK", "Next"},
          {"BCan", "Cancel"}}},
        {&forms.calDlg,
         {{"", "Barrier/Dipper Calibration"},
          {"LabelD2SI", "D2SI"},
          {"LabelSpeed", "Max. Speed"},
          {"CBReverse", "Reverse Direction"},
          {"OKBtn", "OK"},
          {"CancelBtn", "Cancel"}}},
        {&forms.newId,
         {{"", "Set New Id"}, {"LabelId", "New Id"}, {"OKBtn", "OK"}, {"CancelBtn", "Cancel"}}},
        {&forms.calRunning,
         {{"", "Please Wait !"},
          {"Label1", "Calibration in Progress ..."},
          {"Label2", "Calibration is completed when this message disappears !"}}},
        {&forms.aboutBox,
         {{"", "About"},
          {"ProductName", "QDX control software"},
          {"Comments", "System Diagnostics and Calibration"},
          {"OKButton", "OK"}}},
        {&forms.info, {{"", "Detailed info"}}},
        {&forms.miniMsg, {{"", "Wait"}}},
    };
    for (const auto& [window, expected] : windows)
        EXPECT_EQ(captionsOf(*window), joined(expected)) << window->objectName().toStdString();
    // Calibrate's tooltip is checked on its own, since captionsOf reads only texts.
    EXPECT_EQ(forms.main.findChild<QAbstractButton*>("BCal")->toolTip(),
              "Calibrate selected device");
}

TEST(DiagGrid, RowsOfALongerListingKeepTheirTextsButCannotBeSelected) {
    useComPort1();
    ScriptedPrompt prompt;
    NorbaneForms forms;
    WindowDriver driver(forms);
    {
        PublishedChain longer(defaultChain());
        ASSERT_TRUE(longer.server.isUp());
        ASSERT_TRUE(driver.start(18));
        driver.select(driver.rowOf("Spm0"));
        ASSERT_TRUE(driver.calibrateEnabled());
        forms.main.module()->close();
    }
    PublishedChain shorter({{0xA0, "Barrier"}, {0x90, "Balance"}});
    ASSERT_TRUE(shorter.server.isUp());
    // Reload lists the two devices, balance first. The grid keeps its 18 rows, and the old texts
    // stay below them.
    forms.main.reload();
    ASSERT_EQ(forms.main.module()->count(), 2);
    // The selected row lists no device now: nothing to calibrate there.
    EXPECT_EQ(driver.selectedRow(), 5);
    EXPECT_FALSE(driver.calibrateEnabled());
    EXPECT_EQ(forms.main.findChild<QTableWidget*>("DevGrid")->rowCount(), 18);
    EXPECT_EQ(driver.gridText(0, 0), "Balance0");
    EXPECT_EQ(driver.gridText(1, 0), "Barrier0");
    EXPECT_EQ(driver.gridText(5, 0), "Spm0");
    // Row 1 holds a listed device and can be selected. Row 5 cannot, so the selection stays on row
    // 1 and Calibrate follows the barrier.
    driver.select(1);
    EXPECT_EQ(driver.selectedRow(), 1);
    driver.select(5);
    EXPECT_EQ(driver.selectedRow(), 1);
    EXPECT_TRUE(driver.calibrateEnabled());
}
