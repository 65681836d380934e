// The diagnostics windows on a scripted device server: the grid, the Calibrate rules, the
// choice of calibration, new ids and the detailed info, clicked as the operator does.

#include "diagnostics/core/TDiagDevModule.h"
#include "diagnostics/forms/NorbaneForms.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "tests/diagnostics/DiagFixture.h"
#include "tests/diagnostics/WindowDriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>

#include <gtest/gtest.h>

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
class DiagWindow : public ::testing::Test {
protected:
    explicit DiagWindow(std::vector<ChainDevice> chain = defaultChain())
        : chain_(std::move(chain)), fake(chain_) {}

    void SetUp() override {
        ASSERT_TRUE(fake.server.isUp());
        useComPort1();
        ASSERT_TRUE(driver.start(static_cast<int>(chain_.size())));
    }
    std::size_t mark() const { return fake.server.requests().size(); }
    std::vector<SentCommand> writesSince(std::size_t from) const {
        std::vector<SentCommand> writes;
        for (const SentCommand& c : sentCommands(fake.server, from))
            if (c.code == '<')
                writes.push_back(c);
        return writes;
    }
    QString lastMessage() const {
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
    ASSERT_EQ(grid->rowCount(), 18);
    const int widths[] = {102, 64, 62, 64, 81, 76};
    for (int column = 0; column < 6; ++column)
        EXPECT_EQ(grid->columnWidth(column), widths[column]);
    EXPECT_EQ(driver.gridText(0, 0), "Display0");
    const int balance = driver.rowOf("Balance0");
    ASSERT_EQ(balance, 2);
    EXPECT_EQ(driver.gridText(balance, 1), "144 (90H)");
    EXPECT_EQ(driver.gridText(balance, 2), "  0 ( 0H)");
    EXPECT_EQ(driver.gridText(balance, 3), "2");
    EXPECT_EQ(driver.gridText(balance, 4), "9.81e-08");
    EXPECT_EQ(driver.gridText(balance, 5), "2.56e+06");
    EXPECT_EQ(driver.gridText(17, 0), "Man0");
}

TEST_F(DiagWindow, CalibrateIsEnabledOnlyForTheDevicesItCanCalibrate) {
    const std::set<QString> enabled = {"Balance0", "Balance1", "Ph0",        "Spm0",
                                       "Barrier0", "Barrier1", "Dipper0",    "Dipper1",
                                       "Dipper2",  "Adda0",    "Dispenser0", "Altern0"};
    for (int row = 0; row < 18; ++row) {
        driver.select(row);
        ASSERT_EQ(driver.selectedRow(), row);
        const QString name = driver.gridText(row, 0);
        EXPECT_EQ(driver.calibrateEnabled(), enabled.count(name) == 1) << name.toStdString();
    }
}

TEST_F(DiagWindow, TheLivePanelFollowsTheSelectedDevice) {
    qdx::devlink::DeviceRecord record = deviceRecord({0x98, "pH meter"});
    record.status = 2;
    record.raw0 = 700;
    record.value0 = 7.0;
    record.raw1 = 1;
    record.value1 = 0.5;
    fake.server.setRecord(9, record);
    driver.select(driver.rowOf("Ph0"));
    ASSERT_TRUE(pumpUntil([&] { return driver.label("LRaw") == "700"; }));
    EXPECT_EQ(driver.label("LStatus"), "2");
    EXPECT_EQ(driver.label("LCooked"), "7");
    EXPECT_EQ(driver.label("LRaw2"), "1");
    EXPECT_EQ(driver.label("LCooked2"), "0.5");
}

TEST_F(DiagWindow, ADriveIsCalibratedThroughItsDialogAndTheListReloaded) {
    // The barrier runs reversed.
    qdx::devlink::DeviceRecord reversed = deviceRecord({0xA0, "Barrier"});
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
    onNextModal([&](QWidget& dialog) {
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
    EXPECT_EQ(shownD2si, "9.81e-08");
    EXPECT_EQ(shownSpeed, "5000");
    EXPECT_TRUE(shownReverse);
    std::vector<std::pair<std::string, std::string>> items;
    for (const SentCommand& write : writesSince(before)) {
        EXPECT_EQ(write.address, 0xA0);
        items.emplace_back(write.text0, write.text1);
    }
    EXPECT_EQ(items, (std::vector<std::pair<std::string, std::string>>{{"0", "s%f2.56e+06"},
                                                                       {"1", "s%f2.5e-06"},
                                                                       {"2", "s%XFA0"},
                                                                       {"3", "s%XFA0"},
                                                                       {"13", "d0"}}));
    // The writer's reload: a new connection, the wait message gone.
    EXPECT_FALSE(forms.miniMsg.isVisible());
    EXPECT_EQ(forms.miniMsg.message(), "Reloading device data");
}

TEST_F(DiagWindow, ANegativeMaximumSpeedIsShownAsAFailedCalibrationAndNothingWritten) {
    driver.select(driver.rowOf("Dipper0"));
    onNextModal([&](QWidget& dialog) {
        setText(dialog, "Edit2", "-5");
        click(dialog, "OKBtn");
    });
    const std::size_t before = mark();
    driver.clickCalibrate();
    EXPECT_EQ(lastMessage(), "Invalid Max. Speed: -5");
    EXPECT_EQ(lastCaption(), "Calibration failed");
    EXPECT_TRUE(writesSince(before).empty());
}

TEST_F(DiagWindow, EachDeviceGetsItsOwnCalibrationWindow) {
    const std::pair<const char*, const char*> windows[] = {
        {"Balance0", "Balance Calibration"},        {"Spm0", "Surface potential Calibration"},
        {"Adda0", "Surface potential Calibration"}, {"Dispenser0", "Dispenser Calibration"},
        {"Altern0", "Alternator Calibration"},
    };
    for (const auto& [device, title] : windows) {
        driver.select(driver.rowOf(device));
        prompt.clear();
        QString shown;
        bool spmHelp = false;
        onNextModal([&](QWidget& dialog) {
            shown = dialog.windowTitle();
            if (auto* help = dialog.findChild<QWidget*>("MSpmHelp"))
                spmHelp = help->isVisibleTo(&dialog);
            prompt.answer(PromptButton::Yes);
            click(dialog, dialog.findChild<QWidget*>("BCan") ? "BCan" : "Button2");
        });
        driver.clickCalibrate();
        EXPECT_EQ(shown, title) << device;
        EXPECT_EQ(lastMessage(), "Abort Calibration ?") << device;
        if (QString(device) == "Spm0" || QString(device) == "Adda0") {
            EXPECT_EQ(spmHelp, QString(device) == "Spm0");
        }
    }
}

namespace {
// An operator's step in a calibration window: the device's raw count published until the
// control shows it, a click, a typed text, or what a control shows (a button "on" or "off").
struct Step {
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
        const auto at = std::find_if(chain_.begin(), chain_.end(), [&](const ChainDevice& d) {
            return d.address == run.address;
        });
        ASSERT_NE(at, chain_.end());
        const int record = static_cast<int>(at - chain_.begin());
        const auto publishRaw = [&](const QString& raw) {
            qdx::devlink::DeviceRecord published = deviceRecord(*at);
            published.raw0 = raw.toInt();
            fake.server.setRecord(record, published);
        };
        publishRaw("-1");
        driver.select(driver.rowOf(run.device));
        prompt.answer(PromptButton::Yes); // the pH meter's erase
        onNextModal([&](QWidget& dialog) {
            for (const Step& step : run.steps) {
                SCOPED_TRACE(step.control);
                if (step.kind == K::Reading) {
                    publishRaw(step.text);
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
        EXPECT_FALSE(QApplication::activeModalWidget());
        std::vector<std::tuple<char, std::string, std::string>> written;
        for (const SentCommand& c : sentCommands(fake.server, before))
            if (c.address == run.address && (c.code == '6' || c.code == '<'))
                written.emplace_back(c.code, c.text0, c.text1);
        EXPECT_EQ(written, run.written);
    }
}

// Closed by its close button or Escape while it pumps, the window stops the pump as Stop
// would: otherwise the pump runs on toward its 5 L.
TEST_F(DiagWindow, ClosingTheDispenserWindowWhileItPumpsStopsThePump) {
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
        onNextModal([&](QWidget& dialog) {
            click(dialog, "BStart");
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

TEST_F(DiagWindow, WriteNewIdRefusesAnIdAnotherDeviceHoldsAndWritesAFreeOne) {
    driver.select(driver.rowOf("Barrier0"));
    const auto pick = [](int id, const char* button = "OKBtn") {
        onNextModal([id, button](QWidget& dialog) {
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
    pick(161);
    driver.trigger("WriteNewId1");
    EXPECT_EQ(lastMessage(), "Id 161 is used by Barrier1");
    EXPECT_EQ(lastCaption(), "Writing id failed");
    EXPECT_TRUE(writesSince(before).empty());

    before = mark();
    pick(162);
    driver.trigger("WriteNewId1");
    const auto writes = writesSince(before);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].address, 0xA0);
    EXPECT_EQ(writes[0].text0, "6");
    EXPECT_EQ(writes[0].text1, "d162");
    EXPECT_EQ(forms.miniMsg.message(), "Reloading device data");

    // Cancel writes nothing.
    prompt.clear();
    before = mark();
    pick(163, "CancelBtn");
    driver.trigger("WriteNewId1");
    EXPECT_TRUE(writesSince(before).empty());
    EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(DiagWindow, AdditionalInfoListsTheRecordAndSetZeroZeroesTheDevice) {
    driver.select(driver.rowOf("Barrier0"));
    driver.trigger("AdditionalInfo1");
    EXPECT_TRUE(forms.info.isVisible());
    EXPECT_EQ(forms.info.windowTitle(), "Detailed info");
    const QStringList lines = forms.info.text().split('\n');
    EXPECT_EQ(lines.value(0), "Id: 160 (dec) a0 (hex)");
    EXPECT_EQ(lines.value(3), "Positive Drive limit: 64000");
    EXPECT_EQ(lines.value(10), "EEPROM supports 16 items");
    EXPECT_EQ(lines.value(24), "OPT Barrier");

    const std::size_t before = mark();
    driver.trigger("SetZero1");
    const auto sent = sentCommands(fake.server, before);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].address, 0xA0);
    EXPECT_EQ(sent[0].code, '4');

    // Another device's info replaces the lines.
    driver.select(driver.rowOf("Balance1"));
    driver.trigger("AdditionalInfo1");
    const QStringList other = forms.info.text().split('\n');
    EXPECT_EQ(other.size(), lines.size());
    EXPECT_EQ(other.value(0), "Id: 145 (dec) 91 (hex)");
}

TEST_F(DiagWindow, TheAboutBoxNamesTheProgramAndClosesWithOk) {
    QString title, product, program;
    bool closed = false;
    onNextModal([&](QWidget& dialog) {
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
        ASSERT_EQ(prompt.shown().size(), 1u) << c.action;
        EXPECT_EQ(lastCaption(), c.caption) << c.action;
        EXPECT_EQ(lastMessage(), "NewId - Non existing device") << c.action;
    }
    EXPECT_FALSE(forms.info.isVisible());
}

namespace {
std::vector<ChainDevice> oddChain() {
    return {{0xA5, "Dispenser", 5.0}, {0xA3, "Adda 3916"}, {0x90, "Balance"}, {0xA0, "Barrier"}};
}

class OddDevices : public DiagWindow {
protected:
    OddDevices() : DiagWindow(oddChain()) {
        qdx::devlink::DeviceRecord narrow = deviceRecord({0x90, "Balance"});
        std::strcpy(narrow.eeItems[10], "130");
        std::strcpy(narrow.eeItems[11], "129");
        fake.server.setRecord(2, narrow);
    }
};
} // namespace

TEST_F(OddDevices, ADispenserAtA5GoesByItsTypeAndAnAdAtA3IsNotSupported) {
    driver.select(driver.rowOf("Dispenser0"));
    QString shown;
    onNextModal([&](QWidget& dialog) {
        shown = dialog.windowTitle();
        prompt.answer(PromptButton::Yes);
        click(dialog, "BCan");
    });
    driver.clickCalibrate();
    EXPECT_EQ(shown, "Dispenser Calibration");

    // Enabled by its model in the A/D range, but a barrier by its address.
    driver.select(driver.rowOf("Barrier1"));
    ASSERT_EQ(driver.gridText(driver.selectedRow(), 1), "163 (A3H)");
    EXPECT_TRUE(driver.calibrateEnabled());
    driver.clickCalibrate();
    EXPECT_EQ(lastMessage(), "This device can't be calibrated");
    EXPECT_EQ(lastCaption(), "UNSUPPORTED");
}

TEST_F(OddDevices, WriteNewIdDoesNothingWhenTheDevicesRangeIsEmpty) {
    ASSERT_TRUE(pumpUntil([&] { return forms.main.module()->gridRows()[0][0] == "Balance0"; }));
    driver.select(driver.rowOf("Balance0"));
    bool dialogShown = false;
    onNextModal([&](QWidget& dialog) {
        dialogShown = true;
        dialog.close();
    });
    const std::size_t before = mark();
    driver.trigger("WriteNewId1");
    pumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_FALSE(dialogShown);
    EXPECT_TRUE(sentCommands(fake.server, before).empty());
    EXPECT_TRUE(prompt.shown().empty());
}

namespace {
// Addresses no device type covers: the chain answers but the grid lists nothing.
class UnknownDevices : public DiagWindow {
protected:
    UnknownDevices() : DiagWindow({{0xBC, "", 1.0, 0}, {0xD9, "", 1.0, 0}}) {}
    void SetUp() override {
        ASSERT_TRUE(fake.server.isUp());
        useComPort1();
        ASSERT_TRUE(driver.start(0));
    }
};
} // namespace

TEST_F(UnknownDevices, CalibrateStartsDisabledWhenNoDeviceIsListed) {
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
    onNextModal([&](QWidget& dialog) {
        title = dialog.windowTitle();
        click(dialog, "BStart");
        running = mark();
        dialog.close();
    });
    driver.clickCalibrate();
    EXPECT_EQ(title, "Ismatec Dispenser Calibration");
    EXPECT_EQ(sentHeads(fake.server, running),
              (std::vector<std::vector<std::int32_t>>{{1, 10, 1}}));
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
    forms.main.reload();
    ASSERT_EQ(forms.main.module()->count(), 2);
    // The selected row lists no device now: nothing to calibrate there.
    EXPECT_EQ(driver.selectedRow(), 5);
    EXPECT_FALSE(driver.calibrateEnabled());
    EXPECT_EQ(forms.main.findChild<QTableWidget*>("DevGrid")->rowCount(), 18);
    EXPECT_EQ(driver.gridText(0, 0), "Balance0");
    EXPECT_EQ(driver.gridText(1, 0), "Barrier0");
    EXPECT_EQ(driver.gridText(5, 0), "Spm0");
    driver.select(1);
    EXPECT_EQ(driver.selectedRow(), 1);
    driver.select(5);
    EXPECT_EQ(driver.selectedRow(), 1);
    EXPECT_TRUE(driver.calibrateEnabled());
}
