// The diagnostics program end to end, as the port's only client: its windows start the real
// device server, which drives the simulated instrument over a pseudo-terminal. What it writes
// lives in the simulator's EEPROM state file, so it is read back after the reload and after a
// restart of the simulator.

#include "diagnostics/core/NumberText.h"
#include "diagnostics/core/TDiagDevModule.h"
#include "diagnostics/forms/NorbaneForms.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "platform/serial/PortMap.h"
#include "tests/diagnostics/DiagFixture.h"
#include "tests/diagnostics/WindowDriver.h"
#include "tests/support/Eventually.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/ServerCleanup.h"
#include "tests/support/SimulatorProcess.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>

using namespace qdx::diagtest;
using qdx::PromptButton;
using qdx::ScriptedPrompt;
using qdx::diagforms::NorbaneForms;
using qdx::test::SimulatorOptions;
using qdx::test::SimulatorProcess;

namespace {
// The upper bound for every wait on the simulator or the window in these tests.
constexpr auto kLong = std::chrono::seconds(30);

// Called again after each simulator restart, so that the reload opens the restarted simulator's
// bus.
void pointComPort1At(const SimulatorProcess& simulator) {
    ASSERT_TRUE(qdx::setSerialPortPath(1, QString::fromStdString(simulator.busPath())));
}

// The program finds the server beside itself, then on PATH.
void findServerBesidePrograms() {
    // The program directory goes first on PATH, so a server binary built beside the tests is found
    // before any installed copy.
    const std::string path = qdx::test::programDir().string() + ":" + std::getenv("PATH");
    setenv("PATH", path.c_str(), 1);
}

void useSimulator(const SimulatorProcess& simulator) {
    ASSERT_TRUE(qdx::test::useAsComPort1(simulator));
}

// Any label text that is not a whole integer gives no value, so the waits built on it keep
// waiting.
std::optional<int> integerOf(const QString& text) {
    return qdx::diag::readInteger(text.toStdString());
}

// Waits, with the events running, until the label shows a steady count near `near`.
bool countNear(QWidget& dialog, const char* label, int near, int within) {
    // Pumps events until the label's integer is within `within` of `near`, or until kLong passes.
    return pumpUntil(
        [&] {
            const auto count = integerOf(textOf(dialog, label));
            return count && std::abs(*count - near) <= within;
        },
        kLong);
}

class NorbaneOnSimulator : public ::testing::Test {
protected:
    explicit NorbaneOnSimulator(SimulatorOptions options = {}) : simulator(std::move(options)) {}

    // COM port 1 is mapped before the program starts so that it opens the simulator. The count of
    // 18 is the same count the reload test checks later.
    void SetUp() override {
        useSimulator(simulator);
        ASSERT_TRUE(driver.start(18, std::chrono::seconds(60)));
    }
    // The name's row selected.
    int choose(const char* name) {
        const int row = driver.rowOf(name);
        driver.select(row);
        return row;
    }
    // Selects the row, runs the AdditionalInfo1 action and returns the text the info form then
    // shows.
    QString info(const char* name) {
        choose(name);
        driver.trigger("AdditionalInfo1");
        return forms.info.text();
    }

    SimulatorProcess simulator;
    qdx::test::ServerCleanup cleanup;
    ScriptedPrompt prompt;
    NorbaneForms forms;
    // Members are built in the order they are declared, so forms exists before driver takes a
    // reference to it. The simulator is declared first and so is destroyed last.
    WindowDriver driver{forms};
};
} // namespace

TEST_F(NorbaneOnSimulator, ADriveCalibrationIsReadBackAfterTheReloadAndASimulatorRestart) {
    choose("Barrier0");
    ASSERT_TRUE(driver.calibrateEnabled());
    // The answer is set up before the click that opens the calibration dialog. It enters the D2SI
    // factor and the speed, and sets the reverse direction.
    const qdx::test::ModalAnswer answer([](QWidget& dialog) {
        setText(dialog, "Edit1", "2.5e-06");
        setText(dialog, "Edit2", "5000");
        dialog.findChild<QCheckBox*>("CBReverse")->setChecked(true);
        click(dialog, "OKBtn");
    });
    driver.clickCalibrate();

    // Grid columns 4 and 5 hold dataToSi0 and siToDrive0, as gridRow orders them. The limits show
    // as hexadecimal items, and 5000 is 0x1388.
    const auto readBack = [&] {
        const int row = choose("Barrier0");
        EXPECT_EQ(driver.gridText(row, 4), "2.5e-06");
        EXPECT_EQ(driver.gridText(row, 5), "2.56e+06");
        const QString text = info("Barrier0");
        EXPECT_TRUE(text.contains("Positive Drive limit: 5000")) << text.toStdString();
        EXPECT_TRUE(text.contains("EE_SI_MOVE %f2.56e+06")) << text.toStdString();
        EXPECT_TRUE(text.contains("EE_POS_SI %f2.5e-06")) << text.toStdString();
        EXPECT_TRUE(text.contains("EE_PDLIMIT %X1388")) << text.toStdString();
        EXPECT_TRUE(text.contains("EE_NDLIMIT %X1388")) << text.toStdString();
    };
    readBack();

    // Restart, then remap the port, then reload, in that order, so the second readBack sees only
    // what the simulator kept in its state file.
    simulator.restart();
    pointComPort1At(simulator);
    forms.main.reload();
    ASSERT_EQ(forms.main.module()->count(), 18);
    readBack();

    // The next calibration of the drive starts from what the first one wrote, its direction too.
    choose("Barrier0");
    QString d2si, speed;
    bool reverse = false;
    // This dialog is only read and then cancelled, so the values it shows come from the first
    // calibration.
    const qdx::test::ModalAnswer readNext([&](QWidget& dialog) {
        d2si = dialog.findChild<QLineEdit*>("Edit1")->text();
        speed = dialog.findChild<QLineEdit*>("Edit2")->text();
        reverse = dialog.findChild<QCheckBox*>("CBReverse")->isChecked();
        click(dialog, "CancelBtn");
    });
    driver.clickCalibrate();
    EXPECT_EQ(d2si, "2.5e-06");
    EXPECT_EQ(speed, "5000");
    EXPECT_TRUE(reverse);
}

TEST_F(NorbaneOnSimulator, APhMeterCalibratedAtTwoInputsReadsTheInputAfterTheReload) {
    // A reply that begins with "ok" means the simulator took the command.
    ASSERT_EQ(simulator.control("input 98 4").rfind("ok", 0), 0u);
    choose("Ph0");
    prompt.answer(PromptButton::Yes); // erase the old calibration
    const qdx::test::ModalAnswer answer([&](QWidget& dialog) {
        // After the erase the meter counts 50 + 100 per pH unit.
        ASSERT_TRUE(countNear(dialog, "LPh1", 450, 3));
        click(dialog, "BNext");
        ASSERT_EQ(simulator.control("input 98 7").rfind("ok", 0), 0u);
        ASSERT_TRUE(countNear(dialog, "LPh2", 750, 3));
        setText(dialog, "EPh1", "4");
        setText(dialog, "EPh2", "7");
        click(dialog, "BNext");
    });
    driver.clickCalibrate();
    // No modal widget is left, which shows the dialog closed after the second BNext.
    ASSERT_FALSE(QApplication::activeModalWidget());

    choose("Ph0");
    // The simulator's input was last set to 7, so the calibrated reading should settle within 0.05
    // of 7.0.
    EXPECT_TRUE(pumpUntil(
        [&] {
            const auto value = qdx::diag::scanFinite(driver.label("LCooked").toStdString());
            return value && std::abs(*value - 7.0) <= 0.05;
        },
        kLong))
        << driver.label("LCooked").toStdString();
}

TEST_F(NorbaneOnSimulator, ANewIdIsTakenAtTheReloadAndAnIdInUseIsRefused) {
    choose("Barrier0");
    // Each answer is held in a unique_ptr that lives to the end of the test. Each one sets the
    // spin box to `id` and confirms.
    const auto pick = [](int id) {
        return std::make_unique<qdx::test::ModalAnswer>([id](QWidget& dialog) {
            dialog.findChild<QSpinBox*>("SpinId")->setValue(id);
            click(dialog, "OKBtn");
        });
    };
    const auto answer161 = pick(161);
    driver.trigger("WriteNewId1");
    EXPECT_EQ(prompt.shown().back().text, "Id 161 is used by Barrier1");

    const auto answer162 = pick(162);
    driver.trigger("WriteNewId1");
    ASSERT_EQ(forms.main.module()->count(), 18);
    // Rows are looked up by name after the reload rather than taken from before it.
    std::vector<QString> ids;
    for (const char* name : {"Barrier0", "Barrier1"})
        ids.push_back(driver.gridText(driver.rowOf(name), 1));
    EXPECT_EQ(ids, (std::vector<QString>{"161 (A1H)", "162 (A2H)"}));
}

TEST_F(NorbaneOnSimulator, ADispenserRunWritesItsFactorItems) {
    choose("Dispenser0");
    // The factory factor is read before the run, so the test can show the run changed it.
    const QString factory = driver.gridText(driver.rowOf("Dispenser0"), 4);
    const qdx::test::ModalAnswer answer([&](QWidget& dialog) {
        ASSERT_TRUE(pumpUntil([&] { return integerOf(textOf(dialog, "LValue1")).has_value(); }));
        const int start = *integerOf(textOf(dialog, "LValue1"));
        click(dialog, "BStart");
        // After the start the count should rise by about 5000. The wide tolerance of 4000 allows
        // for timing.
        ASSERT_TRUE(countNear(dialog, "LValue1", start + 5000, 4000));
        click(dialog, "BStop");
        setText(dialog, "EVol", "0.01");
        click(dialog, "BOK");
    });
    driver.clickCalibrate();
    ASSERT_FALSE(QApplication::activeModalWidget());

    const int row = choose("Dispenser0");
    const auto d2si = qdx::diag::scanFinite(driver.gridText(row, 4).toStdString());
    const auto si2d = qdx::diag::scanFinite(driver.gridText(row, 5).toStdString());
    ASSERT_TRUE(d2si && si2d);
    EXPECT_NE(driver.gridText(row, 4), factory);
    // Items 0 and 1: 6.4 / D2SI and D2SI, each to four digits.
    EXPECT_NEAR(*d2si * *si2d, 6.4, 0.01);
}

TEST_F(NorbaneOnSimulator, CancelDuringAPumpRunStopsThePump) {
    choose("Dispenser0");
    const qdx::test::ModalAnswer answer([&](QWidget& dialog) {
        ASSERT_TRUE(pumpUntil([&] { return integerOf(textOf(dialog, "LValue1")).has_value(); }));
        const int start = *integerOf(textOf(dialog, "LValue1"));
        click(dialog, "BStart");
        ASSERT_TRUE(countNear(dialog, "LValue1", start + 5000, 4000));
        // The Yes answer is set up before BCan for the confirmation that cancelling brings up.
        prompt.answer(PromptButton::Yes);
        click(dialog, "BCan");
    });
    driver.clickCalibrate();
    // The pump has stopped when the simulator reports the device's drive field as "0". This is
    // polled until kLong passes.
    EXPECT_TRUE(qdx::test::eventually(
        [&] { return qdx::test::replyField(simulator.control("state A4"), "drive") == "0"; },
        kLong))
        << simulator.control("state A4");
}

TEST(NorbaneStart, WithoutAComPortTheProgramEndsAfterStartupFailed) {
    findServerBesidePrograms();
    qdx::test::ServerCleanup cleanup;
    ScriptedPrompt prompt;
    NorbaneForms forms;
    // Showing the window from a zero-time timer lets the program's startup run inside exec.
    QTimer::singleShot(0, &forms.main, [&] { forms.main.show(); });
    // A bound in case the program does not end.
    QTimer::singleShot(60000, qApp, [] { QCoreApplication::exit(99); });
    EXPECT_EQ(QApplication::exec(), 1);
    ASSERT_FALSE(prompt.shown().empty());
    EXPECT_EQ(prompt.shown().back().caption, "STARTUP FAILED");
    // The server the program started wrote its default port (the USB adapter), where no chain
    // answers.
    EXPECT_FALSE(prompt.shown().back().text.isEmpty());
}

namespace {
SimulatorOptions sartChain() {
    SimulatorOptions options;
    // The chain file is taken from the source tree, so the test does not depend on the working
    // directory.
    options.chain = (qdx::test::sourceDir() / "tests/support/chains/sart-balance.chain").string();
    return options;
}

// When a window was shown and hidden again, as the window itself went: looking at it from a
// timer would take the span short by however late the timer's first and last looks came.
class ShownSpan : public QObject {
public:
    // The filter records the first Show and each later Hide, so `until` holds the last hide. It
    // returns false, so the window still handles every event.
    explicit ShownSpan(QWidget& window) { window.installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        const auto now = std::chrono::steady_clock::now();
        if (event->type() == QEvent::Show && !from)
            from = now;
        else if (event->type() == QEvent::Hide && from)
            until = now;
        return false;
    }
    std::optional<std::chrono::steady_clock::time_point> from, until;
};

class SelfCalibratingBalance : public NorbaneOnSimulator {
protected:
    SelfCalibratingBalance() : NorbaneOnSimulator(sartChain()) {}
    void SetUp() override {
        useSimulator(simulator);
        // This chain has 4 devices, not 18.
        ASSERT_TRUE(driver.start(4, std::chrono::seconds(60)));
    }
};
} // namespace

TEST_F(SelfCalibratingBalance, IsStartedAndWaitedForWithoutAReload) {
    choose("Balance0");
    ASSERT_TRUE(driver.calibrateEnabled());
    // What the window shows meanwhile, looked at every 20 ms.
    bool statusOne = false;
    bool reloaded = false;
    bool calibrateWhileRunning = false;
    const ShownSpan shown(forms.calRunning);
    QTimer look;
    // A QTimer fires only while an event loop runs, so these looks happen during clickCalibrate.
    QObject::connect(&look, &QTimer::timeout, [&] {
        statusOne = statusOne || driver.label("LStatus") == "1";
        reloaded = reloaded || forms.miniMsg.isVisible();
        if (forms.calRunning.isVisible())
            calibrateWhileRunning = calibrateWhileRunning || driver.calibrateEnabled();
    });
    look.start(20);
    driver.clickCalibrate();
    look.stop();

    EXPECT_EQ(prompt.shown().front().text,
              "Check that the hook is empty and click OK to start a calibration.");
    EXPECT_TRUE(statusOne);
    ASSERT_TRUE(shown.from && shown.until);
    // The running window must stay up for at least 2900 ms, measured by the window's own Show and
    // Hide events.
    EXPECT_GE(*shown.until - *shown.from, std::chrono::milliseconds(2900));
    EXPECT_EQ(forms.calRunning.windowTitle(), "Please Wait !");
    EXPECT_FALSE(forms.calRunning.isVisible());
    EXPECT_FALSE(calibrateWhileRunning);
    EXPECT_TRUE(driver.calibrateEnabled());
    EXPECT_FALSE(reloaded);
}

// The instrument's line goes while the calibration waits for the balance without a bound: the
// wait ends with the link, and one box names the error.
TEST_F(SelfCalibratingBalance, ALineThatFailsDuringTheCalibrationEndsItsWaitWithOneBox) {
    choose("Balance0");
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        // The running check stops the simulator only once, as soon as the wait window appears.
        if (forms.calRunning.isVisible() && simulator.running())
            simulator.stop();
    });
    look.start(20);
    driver.clickCalibrate();
    look.stop();

    // After the link is lost no devices remain. Exactly two messages show that the error produced
    // a single box.
    EXPECT_TRUE(forms.main.module()->linkLost());
    EXPECT_EQ(forms.main.module()->count(), 0);
    EXPECT_FALSE(forms.calRunning.isVisible());
    EXPECT_EQ(prompt.messages(),
              (QStringList{"Check that the hook is empty and click OK to start a calibration.",
                           "Control thread has died unexpectly"}));
}
