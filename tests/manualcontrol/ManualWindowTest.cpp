// The manual-control window on a scripted device server: what it sends for the wiring, the
// moves, the dispenser and the temperature control, in which order, and what it shows.

#include "tests/manualcontrol/ManualWindow.h"

#include "devlink/RegistryValues.h"
#include "manualcontrol/forms/TManDevModule.h"
#include "manualcontrol/julabo/TJulabo.h"
#include "platform/dbwidgets/SpinButton.h"
#include "platform/paths/Paths.h"
#include "platform/registry/Registry.h"
#include "tests/support/ForkedChild.h"
#include "tests/support/LBRig.h"

#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <string>
#include <tuple>

using namespace qdx::test;
using qdx::devlink::DeviceRecord;
using Lines = std::vector<std::string>;

namespace {

// In drive units, 10667 / 3.2e6 = 0.0033334375 m/s, which number() prints as "0.00333344", the
// barrier's full positive speed in the moves below.
constexpr int kBarrierLimit = 10667;    // 200.00625 mm/min over 3.2e6 drive units per m/s
// 8000 / 3.2e6 = 0.0025 m/s, sent as "-0.0025" toward the negative end.
constexpr int kBarrierOpenLimit = 8000; // 150 mm/min
// Every drive record in these tests uses this factor, so each drive's speed is its limit divided
// by 3.2e6.
constexpr double kBarrierFactor = 3.2e6;
// 64000 / 6.4e9 = 1e-5, the rate that dispenserRate() reports once a rate is clamped to 600.
constexpr int kDispenserLimit = 64000;     // 600 microlitres per minute
constexpr int kDispenserFillLimit = 32000; // 300
constexpr double kDispenserFactor = 6.4e9;

// The box sits at 0xF0 and only its address and version are set. A test places it at the chain
// index where 0xF0 stands, and the version chooses what the box drives.
DeviceRecord boxOfVersion(double version) {
    DeviceRecord box{};
    box.address = 0xF0;
    box.version = version;
    return box;
}

// Types a text over the edit's whole text, key by key, as the operator does.
void typeKeys(QLineEdit* edit, const char* text) {
    // Selecting everything first makes the keys replace the old text instead of adding to it.
    edit->selectAll();
    QTest::keyClicks(edit, QString::fromLatin1(text));
}

// Pastes a text over the edit's whole text, as the operator does with Ctrl+V.
void paste(QLineEdit* edit, const char* text) {
    // Ctrl+V brings in the whole text in one step, unlike typeKeys, which edits one character at a
    // time.
    QGuiApplication::clipboard()->setText(QString::fromLatin1(text));
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
}

// Waits until the server has published twice, so a changed reading is in the data block.
void awaitCycles(FakeDeviceServer& server) {
    // Counting from the value before the wait and asking for two more cycles covers a cycle that
    // was already under way, with the old reading, when the test changed it.
    const int before = server.cyclesPublished();
    server.waitUntil([&] { return server.cyclesPublished() >= before + 2; });
}

} // namespace

// With a perimeter of 39.24 the first display's factor is −1e6 / 39.24 ≈ −25484.2. The wiring goes
// displays first, then the box's resume, then one link per drive with its channel after the pair.
TEST_F(ManualWindow, DisplaysAndTheBoxAreWiredOnceAtTheStart) {
    writeDeviceData(39.24, 0.0);
    open({0x90, 0xA0, 0xA1, 0xA8, 0x80, 0x81, 0xF0},
         [](FakeDeviceServer& s) { s.setRecord(6, boxOfVersion(3.0)); });
    EXPECT_EQ(sent(), (Lines{"display 80<90 -25484.2 2", "mode 80 U1 ", "display 81<A0 1000 2",
                             "mode 81 U5 ", "resume F0", "link F0<A0 1 0.99 0.25",
                             "link F0<A1 6 0.99 0.25", "link F0<A8 0 0.99 0.25"}));
    // 3.0 is the version set in the record at index 6, where 0xF0 stands in the chain.
    EXPECT_EQ(form->boxVersion(), 3.0);
    // Started without "-m": the first activation leaves the window as it is.
    form->FormActivate();
    EXPECT_FALSE(form->isMinimized());
}

// With no device data the display factor is −1000 and the mode differs from the perimeter case, so
// the balance reads force.
TEST_F(ManualWindow, WithoutDeviceDataTheBalancesDisplayShowsForce) {
    open({0x90, 0x80});
    EXPECT_EQ(sent(), (Lines{"display 80<90 -1000 2", "mode 80 U2 "}));
}

TEST_F(ManualWindow, WithoutBalanceTheBarrierTakesDisplay0AndDisplay1StaysUnassigned) {
    open({0xA0, 0xA8, 0x80, 0x81});
    EXPECT_EQ(sent(), (Lines{"display 80<A0 1000 2", "mode 80 U5 "}));
    // With no balance on the chain, both Zero buttons are disabled, and with no 0xA4 the dispenser
    // page is hidden.
    for (const char* zero : {"BBal0Z", "BBal1Z"})
        EXPECT_FALSE(control(zero)->isEnabled()) << zero;
    auto* pages = control<QTabWidget>("PCManCtrls");
    EXPECT_FALSE(pages->isTabVisible(pages->indexOf(control<QWidget>("TSDispenser"))));
}

TEST_F(ManualWindow, WithBothControllersTheNextRowTakesTheSecondOnesDisplay) {
    open({0xC0, 0xC4, 0x9C, 0x80, 0x81, 0x82, 0x83, 0x84});
    // 0x84 is wired twice, first to C4 and then to 9C; 0x82 and 0x83 get nothing in this chain.
    EXPECT_EQ(sent(), (Lines{"display 80<C0 10 1", "mode 80 U10 ", "display 84<C4 1 1",
                             "mode 84 U10 ", "display 84<9C 1 3", "mode 84 U9 "}));
}

TEST_F(ManualWindow, AnOldBoxDrivesTheElevatorsLifts) {
    // A version 2.0 box links B0 on channels 2 to 5, each with zero reals, in place of the
    // channel-6 link seen with a 3.0 box.
    open({0xA0, 0xB0, 0xF0}, [](FakeDeviceServer& s) { s.setRecord(2, boxOfVersion(2.0)); });
    EXPECT_EQ(sent(), (Lines{"resume F0", "link F0<A0 1 0.99 0.25", "link F0<B0 2 0 0",
                             "link F0<B0 3 0 0", "link F0<B0 4 0 0", "link F0<B0 5 0 0"}));
}

TEST_F(ManualWindow, WithoutASecondBarrierANewBoxDrivesTheStirrerOnChannelSix) {
    // With no A1, AC takes channel 6, the channel A1 gets in the first test.
    open({0xA0, 0xAC, 0xA8, 0xF0}, [](FakeDeviceServer& s) { s.setRecord(3, boxOfVersion(3.0)); });
    EXPECT_EQ(sent(), (Lines{"resume F0", "link F0<A0 1 0.99 0.25", "link F0<AC 6 0.99 0.25",
                             "link F0<A8 0 0.99 0.25"}));
}

// With no 0xF0 on the chain, moves go out without hold or resume around them. Closing the window
// adds no request after the lift's two texts.
TEST_F(ManualWindow, WithoutABoxNothingIsLinkedHeldOrResumed) {
    open({0xA0, 0xB0}, [](FakeDeviceServer& s) {
        s.setRecord(0, driveRecord(0xA0, kBarrierLimit, kBarrierOpenLimit, kBarrierFactor));
    });
    EXPECT_TRUE(sent().empty());
    control("BBrr0C")->click();
    control("BBrr0S")->click();
    Q_EMIT control("BElev0U")->pressed();
    Q_EMIT control("BElev0U")->released();
    form->close();
    EXPECT_EQ(sent(), (Lines{"move A0 0.00333344", "move A0 0", "text B0 8 80", "text B0 0 0"}));
}

TEST_F(ManualWindow, MovesTakeTheirDeviceFromTheBoxAndStopsGiveItBack) {
    // Each drive its own speeds, and each its own toward either end, so a control wired to
    // another drive or another direction shows.
    struct Drive {
        // The negative entry is nullptr for the stirrer, and every step that uses it is skipped
        // under if (negative).
        const char* controls[4]; // positive, negative (the stirrer has none), stop, track bar
        const char* device;
        int limits[2]; // positive, negative
        // Full positive and negative; at 1 positive, at 5 positive, at 5 negative, at 3.
        const char* speeds[6];
    };
    // All five drives use kBarrierFactor, so their speeds are their limits over 3.2e6: A1 gives
    // 12800 → 0.004 and 9600 → 0.003, and AC gives 3200 → 0.001.
    const Drive drives[] = {
        {{"BBrr0C", "BBrr0O", "BBrr0S", "TBBrr0"},
         "A0",
         {kBarrierLimit, kBarrierOpenLimit},
         {"0.00333344", "-0.0025", "0.000333344", "0.00166672", "-0.00125", "-0.00075"}},
        {{"BBrr1C", "BBrr1O", "BBrr1S", "TBBrr1"},
         "A1",
         {12800, 9600},
         {"0.004", "-0.003", "0.0004", "0.002", "-0.0015", "-0.0009"}},
        {{"BDip0U", "BDip0D", "BDip0S", "TBDip0"},
         "A8",
         {16000, 6400},
         {"0.005", "-0.002", "0.0005", "0.0025", "-0.001", "-0.0006"}},
        {{"BDip1U", "BDip1D", "BDip1S", "TBDip1"},
         "A9",
         {19200, 4800},
         {"0.006", "-0.0015", "0.0006", "0.003", "-0.00075", "-0.00045"}},
        {{"BStiG", nullptr, "BStiS", "TBStirrer0"},
         "AC",
         {3200, 1600},
         {"0.001", nullptr, "0.0001", "0.0005", nullptr, "0.0003"}},
    };
    // drives[i] and chain[i] line up for the first five entries, so setRecord(i, …) gives each
    // drive its own address. B0 at index 5 gets no record, and the box is at index 6.
    const std::vector<int> chain = {0xA0, 0xA1, 0xA8, 0xA9, 0xAC, 0xB0, 0xF0};
    open(chain, [&](FakeDeviceServer& s) {
        for (std::size_t i = 0; i < std::size(drives); ++i)
            s.setRecord(int(i), driveRecord(chain[i], drives[i].limits[0], drives[i].limits[1],
                                            kBarrierFactor));
        s.setRecord(6, boxOfVersion(3.0));
    });
    for (const Drive& d : drives) {
        const auto [positive, negative, stop, trackBar] = d.controls;
        SCOPED_TRACE(positive);
        const std::string move = std::string("move ") + d.device + " ";
        // Marking at each drive keeps every drive's expectations apart from the earlier ones.
        mark();
        control(positive)->click();
        // Starting from Stop holds the box before the move, and changing direction holds it again.
        // Stop resumes the box and then sends a zero move.
        Lines expected = {"hold F0", move + d.speeds[0]};
        if (negative) {
            control(negative)->click();
            expected.insert(expected.end(), {"hold F0", move + d.speeds[1]});
        }
        control(stop)->click();
        expected.insert(expected.end(), {"resume F0", move + "0"});
        EXPECT_EQ(sent(), expected);

        // The track bar changes the speed of a running move only, in its own direction.
        mark();
        auto* track = control<QSlider>(trackBar);
        // Moving the track bar while stopped sends nothing. The next start runs at a tenth of the
        // limit: 0.00333344 / 10 = 0.000333344.
        track->setValue(1);
        control(positive)->click();
        // During a run the new fraction goes out straight away with no hold: 5 / 10 of
        // 0.0033334375 is "0.00166672".
        track->setValue(5);
        expected = {"hold F0", move + d.speeds[2], move + d.speeds[3]};
        if (negative) {
            control(negative)->click();
            expected.insert(expected.end(), {"hold F0", move + d.speeds[4]});
        }
        track->setValue(3);
        control(stop)->click();
        expected.insert(expected.end(), {move + d.speeds[5], "resume F0", move + "0"});
        EXPECT_EQ(sent(), expected);
    }

    mark();
    Q_EMIT control("BElev3D")->pressed();
    Q_EMIT control("BElev3D")->released();
    // A second release after the first sends nothing, so each press yields exactly one pair of
    // lift texts.
    Q_EMIT control("BElev3D")->released(); // the press ended once already
    EXPECT_EQ(sent(), (Lines{"hold F0", "text B0 8 3", "text B0 0 0", "resume F0"}));
    // A press that ends because the window goes away stops the lifts as well.
    mark();
    Q_EMIT control("BElev1U")->pressed();
    // Hiding the form ends a press that has no release, and the lift stops are still sent.
    form->hide();
    EXPECT_EQ(sent(), (Lines{"hold F0", "text B0 8 20", "text B0 0 0", "resume F0"}));
    // Each button drives its own lift its own way.
    const std::pair<const char*, const char*> lifts[] = {
        {"BElev0U", "80"}, {"BElev0D", "C0"}, {"BElev1U", "20"}, {"BElev1D", "30"},
        {"BElev2U", "8"},  {"BElev2D", "C"},  {"BElev3U", "2"},  {"BElev3D", "3"}};
    // The second text of the form-2 command carries each button's own mask, followed by "0 0" for
    // the release.
    for (const auto& [button, mask] : lifts) {
        mark();
        Q_EMIT control(button)->pressed();
        Q_EMIT control(button)->released();
        EXPECT_EQ(sent(),
                  (Lines{"hold F0", std::string("text B0 8 ") + mask, "text B0 0 0", "resume F0"}))
            << button;
    }

    mark();
    // With the box present, closing sends only its resume and then drops the module.
    form->close();
    EXPECT_EQ(sent(), (Lines{"resume F0"}));
    EXPECT_EQ(form->module(), nullptr);
}

// These buttons send their commands directly, with no hold or resume around them, even though a
// 3.0 box is on the chain.
TEST_F(ManualWindow, ZeroButtonsAndTheAlternateHeadSendTheirCommandsWithoutTheBox) {
    open({0x90, 0xE0, 0xF0}, [](FakeDeviceServer& s) { s.setRecord(2, boxOfVersion(3.0)); });
    mark();
    control("BBal0Z")->click();
    control("BAltT1")->click();
    control("BAltC")->click();
    control("SBUOpen")->click();
    control("SBLClose")->click();
    control("BBal1Z")->click(); // no second balance: nothing
    // The second text field of every head command is empty, so each line ends in a space.
    EXPECT_EQ(sent(), (Lines{"zero 90", "text E0 1 ", "text E0 3 ", "text E0 4 ", "text E0 20 "}));
}

TEST_F(ManualWindow, AHeadButtonIsShownAgainOnlyAfterSixTicks) {
    open({0xE0});
    // The status stays 0 and the flags go in the fourth argument. Two ticks later the three head
    // buttons match the reading.
    server->setReading(0, 0, 0.0, 2 | 4 | 32);
    awaitCycles(*server);
    tick();
    tick();
    EXPECT_TRUE(control("BAltT2")->isChecked());
    EXPECT_TRUE(control("SBUOpen")->isChecked());
    EXPECT_TRUE(control("SBLClose")->isChecked());
    // The click checks BAltT1 against the reading. The loop shows the reading does not move the
    // check back for six ticks, and the seventh tick does.
    control("BAltT1")->click();
    for (int i = 0; i < 6; ++i) {
        tick();
        EXPECT_TRUE(control("BAltT1")->isChecked()) << i;
    }
    tick();
    EXPECT_TRUE(control("BAltT2")->isChecked());
}

// No drive at the end switch can move any further that way, and a Stop press is not needed to
// clear the end.
TEST_F(ManualWindow, ADriveAtTheEndItRunsIntoStopsAndOneLeavingItIsSentOnItsWay) {
    open({0xA0, 0xF0}, [](FakeDeviceServer& s) {
        s.setRecord(0, driveRecord(0xA0, kBarrierLimit, kBarrierOpenLimit, kBarrierFactor));
        s.setRecord(1, boxOfVersion(3.0));
    });
    // Each end its own switch, position and speed, and the way out its own direction.
    struct End {
        int status;
        double position, speed;
        // Position in metres times 1000 and speed in m/s times 60000: 0.15 → "150.00" and 0.0002 →
        // "12.00", −0.0001 → "-6.00".
        const char* shown[2]; // position in mm, speed in mm/min
        const char* into;
        const char* away;
        const char* leaving;
    };
    // Status 0x02 goes with a positive run and is left by the full negative speed; 0x04 is the
    // reverse.
    const End ends[] = {
        {0x02, 0.15, 0.0002, {"150.00", "12.00"}, "BBrr0C", "BBrr0O", "move A0 -0.0025"},
        {0x04, 0.001, -0.0001, {"1.00", "-6.00"}, "BBrr0O", "BBrr0C", "move A0 0.00333344"},
    };
    for (const End& end : ends) {
        SCOPED_TRACE(end.into);
        control(end.into)->click();
        server->setReading(0, end.status, end.position, end.speed);
        awaitCycles(*server);
        // tick() marks first, so the click's own requests are not counted. Only the stop that the
        // end switch causes is checked.
        EXPECT_EQ(tick(), (Lines{"resume F0", "move A0 0"}));
        EXPECT_TRUE(control("BBrr0S")->isChecked());
        EXPECT_EQ(text("DispBrr0Pos"), end.shown[0]);
        EXPECT_EQ(text("DispBrr0Spd"), end.shown[1]);
        // After the stop, a further tick with the switch still set sends nothing while Stop is
        // down.
        EXPECT_TRUE(tick().empty()) << "Stop is down";
        control(end.away)->click();
        EXPECT_EQ(tick(), (Lines{end.leaving}));
        // The move away is sent again on each tick while the switch stays set; no hold comes with
        // it on the tick.
        EXPECT_EQ(tick(), (Lines{end.leaving})) << "while the end switch stays set";
        control("BBrr0S")->click();
    }
}

// The device data gives plate 0 a perimeter of 39.24 and plate 1 none.
TEST_F(ManualWindow, ReadoutsAndZerosAreEachTheirOwnDevicesAndBalancesFollowPlateAndUnit) {
    writeDeviceData(39.24, 0.0);
    open({0x90, 0x91, 0x98, 0x9C});
    server->setReading(0, 0, -0.001, 0.0);
    server->setReading(1, 0, -0.002, 0.0);
    server->setReading(2, 0, 6.5, 0.0);
    server->setReading(3, 0, 0.125, 0.0);
    awaitCycles(*server);
    tick();
    EXPECT_EQ(text("DispPh"), "6.50");
    EXPECT_EQ(text("DispSpm"), "0.125");
    // The sign is flipped and divided by the perimeter: 0.001 × 1e6 / 39.24 ≈ 25.48 mN/m. Plate 1
    // has perimeter 0, so −0.002 shows as force, 2.00 mN.
    EXPECT_EQ(text("DispBal0"), "25.48");
    EXPECT_EQ(control<QLabel>("LBal02")->text(), "[mN/m]");
    EXPECT_EQ(text("DispBal1"), "2.00");
    EXPECT_EQ(control<QLabel>("LBal12")->text(), "[mN]");
    control<QRadioButton>("RBBalmg")->click();
    tick();
    // In mg mode −0.001 / 9.81 gives −101.94 mg with no sign flip, and both labels drop the
    // per-metre unit.
    EXPECT_EQ(text("DispBal0"), "-101.94");
    EXPECT_EQ(control<QLabel>("LBal02")->text(), "[mg]");
    EXPECT_EQ(control<QLabel>("LBal12")->text(), "[mg]");
    mark();
    control("BBal1Z")->click();
    control("BBal0Z")->click();
    // The zeros go out in the order they were clicked, each one to its own balance.
    EXPECT_EQ(sent(), (Lines{"zero 91", "zero 90"}));
}

// Every readout shows its own device's value in its own unit: positions in mm, speeds in mm/min,
// the dispensed volume in microlitres, the second temperature controller in whole degrees, each
// balance over its own plate.
TEST_F(ManualWindow, EveryReadoutShowsItsOwnDevicesValueInItsOwnUnit) {
    // With perimeter 25 the second plate reads 0.0005 × 1e6 / 25 = 20.00.
    writeDeviceData(39.24, 25.0);
    open({0x90, 0x91, 0xA0, 0xA1, 0xA8, 0xA9, 0xA4, 0xC4, 0x98, 0x9C});
    // Each tuple is a chain index with its two readings. Index 6 (0xA4) is a volume in litres:
    // 0.0000375 × 1e6 → "37.50". Index 7 (0xC4) is shown in whole degrees, 23.5 as "23.5".
    const std::tuple<int, double, double> readings[] = {
        {0, -0.001, 0.0},      {1, -0.0005, 0.0},   {2, 0.0125, 0.0001}, {3, 0.0175, 0.0002},
        {4, -0.0215, -0.0003}, {5, 0.0035, 0.0004}, {6, 0.0000375, 0.0}, {7, 23.5, 0.45},
        {8, 6.75, 0.0},        {9, 0.375, 0.0},
    };
    for (const auto& [index, value0, value1] : readings)
        server->setReading(index, 0, value0, value1);
    awaitCycles(*server);
    // Readings change only what is shown, so the tick sends no request.
    EXPECT_TRUE(tick().empty());
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"DispBal0", "25.48"},          {"DispBal1", "20.00"},
        {"DispBrr0Pos", "12.50"},       {"DispBrr0Spd", "6.00"},
        {"DispBrr1Pos", "17.50"},       {"DispBrr1Spd", "12.00"},
        {"DispDipper0Pos", "-21.50"},   {"DispDipper0Spd", "-18.00"},
        {"DispDipper1Pos", "3.50"},     {"DispDipper1Spd", "24.00"},
        {"DispDispenser0Pos", "37.50"}, {"DispTemp", "23.5"},
        {"DispTout", "24.5"},           {"DispPh", "6.75"},
        {"DispSpm", "0.375"},
    };
    std::vector<std::pair<std::string, std::string>> shown;
    for (const auto& [readout, value] : expected)
        shown.emplace_back(readout, text(readout.c_str()).toStdString());
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(control<QLabel>("LBal02")->text(), "[mN/m]");
    EXPECT_EQ(control<QLabel>("LBal12")->text(), "[mN/m]");
}

// Each Zero button zeroes its own device and each head button sends the head its own move.
TEST_F(ManualWindow, EachZeroAndHeadButtonSendsItsOwnDeviceItsOwnCommand) {
    open({0x90, 0x91, 0xA0, 0xA1, 0xA8, 0xA9, 0x9C, 0xA4, 0xE0, 0xF0},
         [](FakeDeviceServer& s) { s.setRecord(9, boxOfVersion(3.0)); });
    mark();
    for (const char* button :
         {"BZeroDispAmount", "BDip1Z", "BSpmZ", "BBrr1Z", "BDip0Z", "BBal1Z", "BBrr0Z", "BBal0Z",
          "SBLClose", "BAltT2", "SBUClose", "BAltC", "SBLOpen", "BAltT1", "SBUOpen"})
        control(button)->click();
    // Each request matches its button in click order; a head command goes to E0 with its own mask
    // and no hold of the box.
    EXPECT_EQ(sent(), (Lines{"zero A4", "zero A9", "zero 9C", "zero A1", "zero A8", "zero 91",
                             "zero A0", "zero 90", "text E0 20 ", "text E0 2 ", "text E0 8 ",
                             "text E0 3 ", "text E0 10 ", "text E0 1 ", "text E0 4 "}));
}

TEST_F(ManualWindow, OnlyThePagesOfPresentDevicesShowAndTheLastOfThemFirst) {
    // Of each pair the first only: balance, barrier and dipper 1 are not there.
    open({0x90, 0xA0, 0xA8, 0xA4});
    auto* pages = control<QTabWidget>("PCManCtrls");
    const auto visible = [&](const char* page) {
        return pages->isTabVisible(pages->indexOf(control<QWidget>(page)));
    };
    for (const char* page : {"TSBalance", "TSBarrier0", "TSDipper0", "TSDispenser"})
        EXPECT_TRUE(visible(page)) << page;
    for (const char* page : {"TSBarrier1", "TSDipper1", "TSAltern", "TSTemperature", "TSSpm",
                             "TSElevator", "TSStirrer"})
        EXPECT_FALSE(visible(page)) << page;
    // Of the four pages shown, the first barrier's page is current.
    EXPECT_EQ(pages->currentWidget(), control<QWidget>("TSBarrier0"));
    EXPECT_FALSE(control("BBal1Z")->isEnabled());
    EXPECT_TRUE(control("BBal0Z")->isEnabled());
    const std::pair<const char*, bool> readouts[] = {
        {"DispBal0", true},        {"DispBal1", false},         {"DispBrr0Pos", true},
        {"DispBrr0Spd", true},     {"DispBrr1Pos", false},      {"DispBrr1Spd", false},
        {"DispDipper0Pos", true},  {"DispDipper0Spd", true},    {"DispDipper1Pos", false},
        {"DispDipper1Spd", false}, {"DispDispenser0Pos", true}, {"DispSpm", false},
        {"DispPh", false},         {"DispTemp", false},         {"DispTout", false},
        {"DispTbath", false},
    };
    for (const auto& [readout, shown] : readouts)
        EXPECT_EQ(control<QLineEdit>(readout)->isVisibleTo(form.get()), shown) << readout;
}

// The pages in their order, each shown first when its device is the last present one: a second
// dipper, balance or barrier always comes with the first, whose page follows. Without a first
// barrier the balance's page is shown first.
TEST_F(ManualWindow, TheFirstPageShownIsThatOfTheLastPresentDeviceInThePagesOrder) {
    // Each chain ends with the device whose page is expected first, and later entries of a chain
    // never come later in page order.
    const std::pair<std::vector<int>, const char*> chains[] = {
        {{0xA4}, "TSDispenser"},
        {{0xA4, 0xAC}, "TSStirrer"},
        {{0xAC, 0xB0}, "TSElevator"},
        {{0xB0, 0x9C}, "TSSpm"},
        {{0x9C, 0xC4}, "TSTemperature"},
        {{0xC0, 0xE0}, "TSAltern"},
        {{0xE0, 0xA8, 0xA9}, "TSDipper0"},
        {{0x90, 0xA8, 0xA4}, "TSBalance"},
        {{0x90, 0x91, 0xA0, 0xA1}, "TSBarrier0"},
    };
    for (const auto& [chain, first] : chains) {
        SCOPED_TRACE(first);
        // These resets follow the same order as TearDown. Without them, open() would replace the
        // server while the old window still used it.
        parEdit.reset();
        form.reset();
        server.reset();
        open(chain);
        auto* pages = control<QTabWidget>("PCManCtrls");
        EXPECT_EQ(pages->currentWidget(), control<QWidget>(first));
        EXPECT_TRUE(pages->isTabVisible(pages->currentIndex()));
    }
}

TEST_F(ManualWindow, ControlWithoutCirculatorInstallsTheServersRegulatorAndStopHoldsIt) {
    open({0xC0});
    enableTemperatureModes();
    control("BTempC")->click();
    EXPECT_FALSE(control("BTempB")->isEnabled());
    EXPECT_FALSE(control("BCircOff")->isEnabled());
    // The first tick after Control installs the regulator on C0 itself; its set point and limits
    // come from the record checked below.
    EXPECT_EQ(tick(), (Lines{"regulator C0<C0 0.07 0.1 0.1 1 0.231 8.88889e-05 -20.28"}));
    const DeviceRecord& record = *form->TempCtlA0->Record();
    EXPECT_EQ(double(record.setPoint), 20.0);
    EXPECT_EQ(double(record.upperLimit), 50.0);
    EXPECT_EQ(double(record.lowerLimit), 15.0);
    EXPECT_TRUE(tick().empty());

    // A new target: held, then installed again with its own gains.
    typeInto(control<QLineEdit>("EditTset"), QStringLiteral("21,04"));
    EXPECT_EQ(form->tempPar()->T_tgt, 21.0);
    // A target change holds the regulator on one tick and installs it again on the next. Only the
    // last real changes, from −20.28 at 20 to −20.14 at 21.
    EXPECT_EQ(tick(), (Lines{"hold C0"}));
    EXPECT_EQ(tick(), (Lines{"regulator C0<C0 0.07 0.1 0.1 1 0.231 8.88889e-05 -20.14"}));
    EXPECT_EQ(double(record.setPoint), 21.0);

    // Stop holds C0 on the next tick and enables both modes again.
    control("BTempS")->click();
    EXPECT_EQ(tick(), (Lines{"hold C0"}));
    EXPECT_TRUE(control("BTempB")->isEnabled());
    EXPECT_TRUE(control("BTempC")->isEnabled());
}

TEST_F(ManualWindow, BathDrivesTheControllerToItsTargetsOutput) {
    open({0xC0});
    // The target is typed before the modes are enabled, and Bath uses it once started.
    typeInto(control<QLineEdit>("EditTset"), QStringLiteral("25"));
    enableTemperatureModes();
    control("BTempB")->click();
    EXPECT_FALSE(control("BTempC")->isEnabled());
    // The output is sent once, and a further tick sends nothing until the target changes.
    EXPECT_EQ(tick(), (Lines{"move C0 0.5"}));
    EXPECT_TRUE(tick().empty());
    server->setReading(0, 0, 2.45, 0.5);
    awaitCycles(*server);
    tick();
    // The reading 2.45 shows as 24.5 and the output 0.5 as 25.0.
    EXPECT_EQ(text("DispTemp"), "24.5");
    EXPECT_EQ(text("DispTout"), "25.0");
}

TEST_F(ManualWindow, TemperatureLimitsStayInOrderAndEditsRoundToATenth) {
    open({0xC0});
    // Each arrow steps its own limit its own way; the target's only up to T_max.
    const auto spin = [&](const char* spinner, bool up) {
        auto* arrows = control<qdx::dbwidgets::SpinButton>(spinner);
        (up ? arrows->upButton() : arrows->downButton())->click();
    };
    // From the defaults 5, 20 and 70, Tmin steps by 1 (two up and one down gives 6.0), Tmax by 1
    // (three down and one up gives 68.0) and Tset by 0.1 (two up and one down gives 20.1).
    spin("SBTmin", true);
    spin("SBTmin", true);
    spin("SBTmin", false);
    spin("SBTmax", false);
    spin("SBTmax", false);
    spin("SBTmax", false);
    spin("SBTmax", true);
    spin("SBTset", true);
    spin("SBTset", true);
    spin("SBTset", false);
    EXPECT_EQ(text("EditTmin"), "6.0");
    EXPECT_EQ(text("EditTset"), "20.1");
    EXPECT_EQ(text("EditTmax"), "68.0");
    typeInto(control<QLineEdit>("EditTset"), QStringLiteral("68"));
    // A target equal to T_max does not go above it when stepped up, and the file is checked rather
    // than the edit.
    spin("SBTset", true);
    EXPECT_EQ(storedTempPar().T_tgt, 68.0) << "no step beyond T_max";
    typeInto(control<QLineEdit>("EditTmin"), QStringLiteral("30"));
    typeInto(control<QLineEdit>("EditTmax"), QStringLiteral("20"));
    // With the minimum 30 above the maximum 20, all three become 25.0, halfway between them, in
    // the edits and in the file.
    form->CheckTempLimits();
    for (const char* edit : {"EditTmin", "EditTset", "EditTmax"})
        EXPECT_EQ(text(edit), "25.0") << edit;
    const qdx::manlogic::TempPar stored = storedTempPar();
    for (const double limit : {stored.T_min, stored.T_tgt, stored.T_max})
        EXPECT_EQ(limit, 25.0) << "stored as shown";
    // "-1,26" rounds to a tenth, giving −1.3; no check against T_min runs here, since
    // CheckTempLimits is not called.
    typeInto(control<QLineEdit>("EditTmax"), QStringLiteral("-1,26"));
    EXPECT_DOUBLE_EQ(form->tempPar()->T_max, -1.3);
    typeInto(control<QLineEdit>("EditTmax"), QStringLiteral("warm"));
    EXPECT_DOUBLE_EQ(form->tempPar()->T_max, -1.3) << "no number: no change";
}

// "inf", "nan" and an overflow scan as numbers, but no temperature is infinite: such a text is
// ignored as any text that is no number, typed key by key or pasted, and left with Return the
// edit shows the stored value again.
TEST_F(ManualWindow, ATemperatureThatIsNoFiniteNumberIsIgnoredOnEveryEdit) {
    open({0xC0});
    struct Typed {
        const char* edit;
        const char* text;
        bool pasted;
    };
    // Some texts are pasted because they must reach the edit whole, exactly as written.
    const Typed typed[] = {
        {"EditTmax", "inf", false},  {"EditTmax", "Infinity", false}, {"EditTmax", "1e400", true},
        {"EditTmin", "-inf", false}, {"EditTmin", "-1e400", true},    {"EditTset", "inf", false},
        {"EditTset", "nan", false},  {"EditTset", "1,5e999", true},
    };
    for (const Typed& t : typed) {
        SCOPED_TRACE(std::string(t.edit) + " " + t.text);
        auto* edit = control<QLineEdit>(t.edit);
        if (t.pasted)
            paste(edit, t.text);
        else
            typeKeys(edit, t.text);
        // Until Return, the edit keeps the text just as it was entered.
        EXPECT_EQ(edit->text(), QString::fromLatin1(t.text));
        QTest::keyClick(edit, Qt::Key_Return);
        const qdx::manlogic::TempPar stored = storedTempPar();
        // After every entry the stored defaults 5, 20 and 70 are unchanged, and Return shows them
        // again in all three edits.
        EXPECT_EQ(stored.T_min, 5.0);
        EXPECT_EQ(stored.T_tgt, 20.0);
        EXPECT_EQ(stored.T_max, 70.0);
        EXPECT_EQ(text("EditTmin"), "5.0");
        EXPECT_EQ(text("EditTset"), "20.0");
        EXPECT_EQ(text("EditTmax"), "70.0");
    }
    // The parameter dialog finds nothing wrong with the limits it does not show.
    parEdit->show();
    parEdit->findChild<QAbstractButton*>(QStringLiteral("BtOK"))->click();
    EXPECT_TRUE(prompt.shown().empty()) << prompt.messages().join("|").toStdString();
    EXPECT_FALSE(parEdit->isVisible());
}

// What the operator types while Control or Bath runs reaches the controller's record and the
// chain only as a finite number.
TEST_F(ManualWindow, ControlAndBathNeverSendAnInfiniteTemperature) {
    open({0xC0});
    enableTemperatureModes();
    control("BTempC")->click();
    // One request only: the regulator installed on the tick after Control.
    ASSERT_EQ(tick().size(), 1u) << "the regulator installed";
    // Every tick of Control writes the limits into the record again.
    typeKeys(control<QLineEdit>("EditTmax"), "inf");
    typeKeys(control<QLineEdit>("EditTmin"), "-inf");
    EXPECT_TRUE(tick().empty());
    const DeviceRecord& record = *form->TempCtlA0->Record();
    EXPECT_EQ(double(record.upperLimit), 50.0);
    EXPECT_EQ(double(record.lowerLimit), 15.0);
    paste(control<QLineEdit>("EditTset"), "1e400");
    // A real target change sends a hold on one tick and the regulator on the next (see the test
    // above), so two empty ticks show that neither happened.
    EXPECT_TRUE(tick().empty()) << "the target is as it was";
    EXPECT_TRUE(tick().empty());
    EXPECT_EQ(double(record.setPoint), 20.0);

    control("BTempS")->click();
    EXPECT_EQ(tick(), (Lines{"hold C0"}));
    // The target is typed while stopped, so Bath starts straight away with 25 → 0.5.
    typeKeys(control<QLineEdit>("EditTset"), "25");
    control("BTempB")->click();
    EXPECT_EQ(tick(), (Lines{"move C0 0.5"}));
    typeKeys(control<QLineEdit>("EditTset"), "inf");
    EXPECT_TRUE(tick().empty());
    paste(control<QLineEdit>("EditTset"), "-1e400");
    EXPECT_TRUE(tick().empty());
    typeKeys(control<QLineEdit>("EditTset"), "26");
    // One degree more than 25 gives 0.1 more output, and the stored target follows.
    EXPECT_EQ(tick(), (Lines{"move C0 0.6"})) << "a number still takes effect";
    EXPECT_EQ(storedTempPar().T_tgt, 26.0);
}

TEST_F(ManualWindow, TheDispenserRegulatorIsInstalledOnceAndHeldByStop) {
    open({0xA4}, [](FakeDeviceServer& s) {
        s.setRecord(0, driveRecord(0xA4, kDispenserLimit, kDispenserFillLimit, kDispenserFactor));
    });
    // When idle, no request goes out and Stop is down from the start.
    EXPECT_TRUE(tick().empty()) << "idle";
    EXPECT_TRUE(control("BStopDisp")->isChecked());
    control("BDispense")->click();
    EXPECT_EQ(tick(), (Lines{"regulator A4<A4 1 1 1 0.5 0.2 0.2 0.1"}));
    const DeviceRecord& record = *form->Dispenser0->Record();
    // lowerLimit and upperLimit both hold the default rate in litres per second: 1.666…e-6 × 60e6
    // = 100.
    EXPECT_EQ(double(record.setPoint), 1.0) << "a litre beyond the position";
    EXPECT_EQ(double(record.lowerLimit), 1.6666666666666667e-6);
    EXPECT_EQ(double(record.upperLimit), 1.6666666666666667e-6);
    EXPECT_TRUE(tick().empty());
    // A rate left with Return takes effect while the dispenser runs.
    auto* rate = control<QLineEdit>("EdRate");
    typeKeys(rate, "50");
    QTest::keyClick(rate, Qt::Key_Return);
    // The new rate changes the record only, and the tick sends no request.
    EXPECT_EQ(tick(), (Lines{}));
    EXPECT_DOUBLE_EQ(double(record.upperLimit), 50 / 60e6);
    control("BStopDisp")->click();
    // Stop holds the dispenser once; the tick after that sends nothing.
    EXPECT_EQ(tick(), (Lines{"hold A4"}));
    EXPECT_TRUE(tick().empty());
}

TEST_F(ManualWindow, DispenserEditsAreReadAsTheOperatorLeftThem) {
    open({0xA4}, [](FakeDeviceServer& s) {
        s.setRecord(0, driveRecord(0xA4, kDispenserLimit, kDispenserFillLimit, kDispenserFactor));
    });
    auto* rate = control<QLineEdit>("EdRate");
    // An empty rate is no number, so Dispense leaves Stop down.
    rate->setText(QString());
    control("BDispense")->click();
    EXPECT_TRUE(control("BStopDisp")->isChecked()) << "no rate: nothing starts";
    EXPECT_TRUE(tick().empty());
    rate->setText(QStringLiteral("5000"));
    control("BDispense")->click();
    // 5000 is clamped to 600, the limit 64000 / 6.4e9 = 1e-5 L/s, that is 600 / 60e6.
    EXPECT_EQ(rate->text(), "600");
    EXPECT_EQ(form->dispenserRate(), 1e-5 + 0.0);
    // Until a target already reached: nothing starts.
    control<QLineEdit>("EdTarget")->setText(QStringLiteral("-1"));
    control("BDispenseUntil")->click();
    EXPECT_TRUE(control("BStopDisp")->isChecked());
    // −1 microlitre is read as −1e-6 litres. A target already reached starts nothing and leaves
    // Stop down.
    EXPECT_EQ(form->dispenserTarget(), -1e-6);
}

// The dispenser's edits are read the one way every edit is: a rate or target that is not a
// finite number is none, so nothing starts and no set point beyond every volume is written.
TEST_F(ManualWindow, ADispenserEditThatIsNoFiniteNumberIsReadAsNoNumber) {
    open({0xA4}, [](FakeDeviceServer& s) {
        s.setRecord(0, driveRecord(0xA4, kDispenserLimit, kDispenserFillLimit, kDispenserFactor));
    });
    auto* rate = control<QLineEdit>("EdRate");
    typeKeys(rate, "inf");
    control("BDispense")->click();
    EXPECT_TRUE(control("BStopDisp")->isChecked());
    // The infinite text is cleared from the edit and the rate read as 0.
    EXPECT_EQ(rate->text(), "");
    EXPECT_EQ(form->dispenserRate(), 0.0);
    EXPECT_TRUE(tick().empty());

    typeKeys(rate, "100");
    paste(control<QLineEdit>("EdTarget"), "1e400");
    control("BDispenseUntil")->click();
    EXPECT_TRUE(control("BStopDisp")->isChecked());
    // An overflowing target is read as NaN, so Until starts nothing and no set point is written.
    EXPECT_TRUE(std::isnan(form->dispenserTarget()));
    EXPECT_TRUE(tick().empty());
}

TEST_F(ManualWindow, ClosingWhileDispensingHoldsTheDispenserBeforeReleasingTheBox) {
    open({0xA4, 0xF0}, [](FakeDeviceServer& s) {
        s.setRecord(0, driveRecord(0xA4, kDispenserLimit, kDispenserFillLimit, kDispenserFactor));
        s.setRecord(1, boxOfVersion(3.0));
    });
    // Fill installs the same regulator line as Dispense.
    control("BFill")->click();
    ASSERT_EQ(tick(), (Lines{"regulator A4<A4 1 1 1 0.5 0.2 0.2 0.1"}));
    mark();
    form->close();
    // The dispenser is held before the box's resume. Nothing else was running, so there are only
    // these two requests.
    EXPECT_EQ(sent(), (Lines{"hold A4", "resume F0"}));
}

// The link ends while every drive moves, the dispenser pumps and the bath runs: one box tells
// it, every Stop goes down with its drive's direction 0, and each device is held once where the
// server still serves.
TEST_F(ManualWindow, ALinkThatEndsStopsEveryRunAndHoldsEachDeviceOnce) {
    for (const LinkEnd& end : kLinkEnds) {
        SCOPED_TRACE(end.what);
        // Each link end starts afresh, in TearDown's order, with the prompt cleared so that only
        // this end's message is counted.
        parEdit.reset();
        form.reset();
        server.reset();
        prompt.clear();
        // There is no 0xF0 here, so no box hold or resume mixes with the device holds.
        const std::vector<int> chain = {0xA0, 0xA1, 0xA8, 0xA9, 0xAC, 0xA4, 0xB0, 0xE0, 0xC0};
        open(chain, [&](FakeDeviceServer& s) {
            // The six drive addresses (A0 to A4) get records with the same limits; B0, E0 and C0
            // get none.
            for (int i = 0; i < 6; ++i)
                s.setRecord(i, driveRecord(chain[std::size_t(i)], 12800, 9600, kBarrierFactor));
        });
        enableTemperatureModes();
        const char* drives[][2] = {{"BBrr0C", "BBrr0S"},
                                   {"BBrr1C", "BBrr1S"},
                                   {"BDip0U", "BDip0S"},
                                   {"BDip1U", "BDip1S"},
                                   {"BStiG", "BStiS"}};
        for (const auto& [go, stop] : drives)
            control(go)->click();
        control("BDispense")->click();
        control("BTempB")->click();
        // The drives' moves went out on their clicks, before tick() marked, so this tick brings
        // only the two regulator requests.
        ASSERT_EQ(tick().size(), 2u) << "the bath's output and the dispenser's regulator";
        mark();
        postLinkEnd(*form->module(), end, [&] { server.reset(); });
        // Processing events delivers what postLinkEnd posted before the checks below.
        QCoreApplication::processEvents();
        EXPECT_EQ(prompt.messages(), QStringList{end.told});
        for (const auto& [go, stop] : drives)
            EXPECT_TRUE(control(stop)->isChecked()) << stop;
        for (const qdx::manual::DriveIndex drive :
             {qdx::manual::kBarrier0, qdx::manual::kBarrier1, qdx::manual::kDipper0,
              qdx::manual::kDipper1, qdx::manual::kStirrer0})
            EXPECT_EQ(form->drive(drive).direction, 0) << drive;
        EXPECT_TRUE(control("BStopDisp")->isChecked());
        EXPECT_TRUE(control("BTempS")->isChecked());
        EXPECT_EQ(form->module()->dispenser().wantedRate(), 0.0);
        EXPECT_EQ(form->module()->temperature().state(), qdx::manlogic::TempControl::kIdle);
        // sent() reads the server, so it is checked only for ends where the server is still alive.
        if (!end.serverDies) {
            // One hold for each device, in chain order, and none repeated.
            EXPECT_EQ(sent(), (Lines{"hold A0", "hold A1", "hold A8", "hold A9", "hold AC",
                                     "hold A4", "hold B0", "hold E0", "hold C0"}));
            deliverSample(*form->module());
            // After the loss, a sample sends nothing beyond the nine holds.
            EXPECT_EQ(sent().size(), 9u) << "no sample runs after the loss";
        }
    }
}

TEST(ManualWindowStart, MinimisesOnlyForAnArgumentThatIsExactlyDashM) {
    using qdx::manual::startsMinimised;
    // "-m" counts wherever it comes after the first argument, but only when it is the whole
    // argument.
    EXPECT_TRUE(startsMinimised({"corvale", "-m"}));
    EXPECT_TRUE(startsMinimised({"corvale", "x", "-m"}));
    EXPECT_FALSE(startsMinimised({"corvale"}));
    EXPECT_FALSE(startsMinimised({"corvale", "/data/run-m"}));
    EXPECT_FALSE(startsMinimised({"corvale", "-mx"}));
    // The first argument is the program's name and is never read as an option.
    EXPECT_FALSE(startsMinimised({"-m"})) << "the program's own name";
}

TEST_F(ManualWindow, StartedWithDashMOnlyTheFirstActivationMinimises) {
    arguments << QStringLiteral("-m");
    open({0x90});
    // The first activation minimises the window; after showNormal, a second activation leaves it
    // as it is.
    form->FormActivate();
    EXPECT_TRUE(form->isMinimized());
    form->showNormal();
    form->FormActivate();
    EXPECT_FALSE(form->isMinimized());
}

// This test has no fixture, so prepareManualControl does not run and the folders must not yet
// exist.
TEST(ManualWindowStart, OnAFreshMachineTheFoldersAndTempParAreMadeWithTheirDefaults) {
    const QString common = qdx::paths::commonAppDataDir() + QStringLiteral("/QDX/Quorlan/");
    ASSERT_FALSE(QFileInfo::exists(common));
    // Building the form alone creates the INI file and TempPar.abs with its defaults.
    qdx::manual::TFormMainControl form;
    EXPECT_TRUE(QFileInfo::exists(common + QStringLiteral("Quorlan.INI")));
    EXPECT_TRUE(QFileInfo::exists(common + QStringLiteral("CommonData/TempPar.abs")));
    ASSERT_TRUE(form.tempPar());
    EXPECT_EQ(form.tempPar()->T_max, 70.0);
    EXPECT_EQ(form.perimeter(0), 0.0) << "no device data: the balances read force";
}

TEST(ManualWindowStart, ADeadServerStillLetsTheWindowClose) {
    // Called by hand, since this test has no fixture SetUp.
    prepareManualControl();
    Beacon up;
    // The server runs in a child process, so killing it ends it the way a crashed server ends; the
    // Beacon tells the parent whether it came up.
    ForkedChild serverProcess([&] {
        FakeDeviceServer server({0xA4, 0xF0});
        up.send(server.isUp() ? 1 : 0);
        server.run(std::chrono::minutes(1));
        return ForkedChild::kNeverKilled;
    });
    ASSERT_EQ(up.receive(), 1);
    // The prompt is made before the form, in the same order as the fixture's members.
    qdx::ScriptedPrompt prompt;
    qdx::manual::TFormMainControl form;
    form.show();
    ASSERT_NE(form.Man0, nullptr);
    // wait() comes after kill(), so the server is gone before close() runs.
    serverProcess.kill();
    serverProcess.wait();
    // close() still succeeds and drops the module although the server is dead.
    EXPECT_TRUE(form.close());
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.module(), nullptr);
}

// ---- the parameter dialog

TEST_F(ManualWindow, TheParameterDialogRefusesALawWithoutSenseAndStaysOpen) {
    open({0xC0});
    parEdit->show();
    auto* tg = parEdit->findChild<QLineEdit*>(QStringLiteral("DBETg"));
    auto* ok = parEdit->findChild<QAbstractButton*>(QStringLiteral("BtOK"));
    ASSERT_TRUE(tg && ok);
    // Tg of 0 and of inf are both refused with one "Edit Parms" message each. The dialog stays
    // open and reports itself cancelled.
    for (const char* bad : {"0", "inf"}) {
        prompt.clear();
        typeInto(tg, QString::fromLatin1(bad));
        ok->click();
        ASSERT_EQ(prompt.shown().size(), 1u) << bad;
        EXPECT_EQ(prompt.shown()[0].caption, "Edit Parms");
        EXPECT_TRUE(parEdit->isVisible()) << bad;
        EXPECT_TRUE(parEdit->cancelled());
    }
    prompt.clear();
    typeInto(tg, QStringLiteral("0.2"));
    // The port goes straight into the edit: setText, with no textEdited.
    parEdit->findChild<QLineEdit*>(QStringLiteral("JulPortEdit"))->setText(QStringLiteral("3"));
    ok->click();
    EXPECT_TRUE(prompt.shown().empty());
    EXPECT_FALSE(parEdit->isVisible());
    EXPECT_EQ(form->tempPar()->Tg, 0.2);
    // OK stores Tg and writes port 3 to the circulator's registry value.
    EXPECT_EQ(qdx::Registry(qdx::RegistryHive::CurrentUser)
                  .readDword(QString::fromLatin1(qdx::devlink::kOrvelKey),
                             QString::fromLatin1(qdx::julabo::kJulaboComPortValue)),
              3u);
}

// A time constant or cycle below zero turns the regulator's integral the wrong way, and a
// temperature must be a finite number: OK refuses each with one message and the dialog stays
// open; Cancel leaves TempPar.abs as it was.
TEST_F(ManualWindow, TheParameterDialogRefusesANegativeTimeAndATemperatureThatIsNoNumber) {
    open({0xC0});
    struct Typed {
        const char* edit;
        const char* text;
        const char* message;
    };
    const Typed typed[] = {
        {"DBETc", "-450", "Tc must not be below 0."},
        {"DBECycle", "-5", "CycleTime must not be below 0."},
        {"DBET0", "-inf", "T0 must be a number."},
        {"DBET_amb", "1e400", "'1e400' is not a valid floating point value for field 'T_amb'"},
    };
    for (const Typed& t : typed) {
        SCOPED_TRACE(t.edit);
        prompt.clear();
        parEdit->show();
        paste(parEdit->findChild<QLineEdit*>(QLatin1String(t.edit)), t.text);
        parEdit->findChild<QAbstractButton*>(QStringLiteral("BtOK"))->click();
        ASSERT_EQ(prompt.shown().size(), 1u);
        EXPECT_EQ(prompt.shown()[0].caption, "Edit Parms");
        EXPECT_EQ(prompt.shown()[0].text, t.message);
        EXPECT_TRUE(parEdit->isVisible());
        // Cancel after each refusal must leave the file at its defaults, which the checks after
        // the loop confirm.
        parEdit->findChild<QAbstractButton*>(QStringLiteral("BtCancel"))->click();
        EXPECT_FALSE(parEdit->isVisible());
    }
    const qdx::manlogic::TempPar stored = storedTempPar();
    // The stored values are the defaults; no refused value was written.
    EXPECT_EQ(stored.Tc, 450.0);
    EXPECT_EQ(stored.CycleTime, 0.1);
    EXPECT_EQ(stored.T0, 20.0);
    EXPECT_EQ(stored.T_amb, 22.0);
}

// Each edit of the dialog shows and stores its own parameter; OK writes them all and the box.
TEST_F(ManualWindow, TheParameterDialogShowsAndStoresEachParameterInItsOwnField) {
    open({0xC0});
    // Each edit gets a value different from its default and from every other field's, so a mix-up
    // between fields would show.
    const std::pair<const char*, const char*> edits[] = {
        {"DBET0", "19.5"},     {"DBETg", "0.15"}, {"DBET_amb", "23.5"},
        {"DBET_loss", "0.16"}, {"DBETc", "460"},  {"DBECycle", "0.25"},
    };
    const auto shownTexts = [&] {
        std::vector<std::string> texts;
        for (const auto& [edit, typed] : edits)
            texts.push_back(
                parEdit->findChild<QLineEdit*>(QLatin1String(edit))->text().toStdString());
        return texts;
    };
    parEdit->show();
    // The defaults as shown, in the order of edits: T0, Tg, T_amb, T_loss, Tc and CycleTime.
    EXPECT_EQ(shownTexts(), (std::vector<std::string>{"20", "0.1", "22", "0.14", "450", "0.1"}));
    for (const auto& [edit, typed] : edits)
        typeInto(parEdit->findChild<QLineEdit*>(QLatin1String(edit)), QString::fromLatin1(typed));
    // Clicking turns RS232 on from its default off, which stored.RS232 checks below.
    parEdit->findChild<QCheckBox*>(QStringLiteral("DBCBRS232"))->click();
    parEdit->findChild<QLineEdit*>(QStringLiteral("JulPortEdit"))->setText(QStringLiteral("1"));
    parEdit->findChild<QAbstractButton*>(QStringLiteral("BtOK"))->click();
    EXPECT_TRUE(prompt.shown().empty()) << prompt.messages().join("|").toStdString();
    EXPECT_EQ(qdx::Registry(qdx::RegistryHive::CurrentUser)
                  .readDword(QString::fromLatin1(qdx::devlink::kOrvelKey),
                             QString::fromLatin1(qdx::julabo::kJulaboComPortValue)),
              1u)
        << "the first port is a port";
    const qdx::manlogic::TempPar stored = storedTempPar();
    // The three temperature limits stay at 5, 20 and 70, since this dialog does not show them.
    EXPECT_EQ((std::vector<double>{stored.T_min, stored.T_tgt, stored.T_max, stored.T0, stored.Tg,
                                   stored.T_amb, stored.T_loss, stored.Tc, stored.CycleTime}),
              (std::vector<double>{5.0, 20.0, 70.0, 19.5, 0.15, 23.5, 0.16, 460.0, 0.25}));
    EXPECT_TRUE(stored.RS232);
    parEdit->show();
    // Showing the dialog again reads the stored values back into its edits.
    EXPECT_EQ(shownTexts(),
              (std::vector<std::string>{"19.5", "0.15", "23.5", "0.16", "460", "0.25"}));
    EXPECT_TRUE(parEdit->findChild<QCheckBox*>(QStringLiteral("DBCBRS232"))->isChecked());
    parEdit->findChild<QAbstractButton*>(QStringLiteral("BtCancel"))->click();
}

TEST_F(ManualWindow, TheParameterDialogCancelsAndProposesTheCirculatorsPort) {
    open({0xC0});
    qdx::Registry registry(qdx::RegistryHive::CurrentUser);
    const QString key = QString::fromLatin1(qdx::devlink::kOrvelKey);
    // With the instrument on port 1 and no circulator value, the proposal is 0.
    EXPECT_EQ(qdx::manual::TFormParEdit::proposedPort(), 0) << "the instrument is on COM1";
    registry.writeDword(key, QStringLiteral("ComPort"), 2);
    // Moving the instrument to 2 makes the proposal 1.
    EXPECT_EQ(qdx::manual::TFormParEdit::proposedPort(), 1);
    registry.writeDword(key, QString::fromLatin1(qdx::julabo::kJulaboComPortValue), 0);
    // A stored circulator port of 0 is proposed as 0.
    EXPECT_EQ(qdx::manual::TFormParEdit::proposedPort(), 0);
    parEdit->show();
    // A proposal of 0 leaves the port edit empty.
    EXPECT_EQ(parEdit->findChild<QLineEdit*>(QStringLiteral("JulPortEdit"))->text(), "")
        << "no port";
    parEdit->hide();
    registry.writeDword(key, QString::fromLatin1(qdx::julabo::kJulaboComPortValue), 5);
    // A stored circulator port of 5 is proposed as 5.
    EXPECT_EQ(qdx::manual::TFormParEdit::proposedPort(), 5);

    parEdit->show();
    EXPECT_EQ(parEdit->findChild<QLineEdit*>(QStringLiteral("JulPortEdit"))->text(), "5");
    typeInto(parEdit->findChild<QLineEdit*>(QStringLiteral("DBETc")), QStringLiteral("900"));
    auto* rs232 = parEdit->findChild<QCheckBox*>(QStringLiteral("DBCBRS232"));
    rs232->click();
    // Ticking RS232 enables BCircOn straight away, before OK, and unticking it disables the button
    // again.
    EXPECT_TRUE(control("BCircOn")->isEnabled());
    rs232->click();
    EXPECT_FALSE(control("BCircOn")->isEnabled());
    parEdit->findChild<QAbstractButton*>(QStringLiteral("BtCancel"))->click();
    // Cancel drops the typed Tc of 900, and the default 450 stays.
    EXPECT_EQ(form->tempPar()->Tc, 450.0);
}
