// The alternate-dipping machine and the head's initialisation on the scripted server, with
// the head and the dippers played by AltPlant: starting, the repeat and automatic methods,
// the manual turns and dips, the programme's errors, and the head and clip commands.

#include "lbcontrol/listcompiler/MiniTree.h"
#include "tests/lbengine/DipRig.h"

#include <gtest/gtest.h>

#include <map>

using namespace qdx;
using namespace qdx::lbengine;
using namespace qdx::lbengine::testing;

namespace {

struct AltDip {
    explicit AltDip(int head = 1, int clips = 8 | 16) : rig(kAltChain), plant(rig, head, clips) {
        prepareDipping(rig, 2);
        // The head turns at speeds of its own, not the defaults: up 0x80, down 0x20.
        EngineRig::setRow(rig.dm->TblDev, {{"AltTurnSpdUp", 128.0}, {"AltTurnSpdDown", 32.0}});
        // The head's report reaches HeadTrough one sample after it is read.
        plant.sample();
        plant.sample();
    }
    void setAltPar(const std::vector<std::pair<QString, QVariant>>& values) {
        EngineRig::setRow(rig.dm->TblAltPar, values);
    }
    void useProgramme(const char* text) {
        auto programme = listcompiler::compileSequenceText(text, {});
        ASSERT_TRUE(programme) << text;
        rig.engine->setSequence(std::move(programme));
    }
    // Runs the machine to its end (state 0 after 11) or to the given state.
    bool runUntilState(int state, int bound = 3000) {
        return plant.runUntil([&] { return rig.engine->DipState == state; }, bound);
    }
    std::vector<QVariantList> layers() {
        return rig.rows("SELECT LayerNo, Direction, Trough, UpperLimit, LowerLimit FROM LBDipLay "
                        "ORDER BY rowid");
    }
    TExpDevModule& e() { return *rig.engine; }
    StandInViews& v() { return rig.views(); }

    // Each dipper's speed limit and set point, and its status panel, as a state was first seen.
    struct Seen {
        double limit[2];
        double target[2];
        QString panel[2];
    };
    struct Step {
        int state;
        int dipper;
        double limit;  // mm/min
        double target; // mm
        const char* panel;
    };
    // Runs the machine to its end and checks each step as its state was first seen.
    void expectSteps(const std::vector<Step>& steps) {
        std::map<int, Seen> seen;
        ASSERT_TRUE(plant.runUntil(
            [&] {
                std::map<int, QString>& panels = v().mainWindow.panels;
                seen.emplace(e().DipState, Seen{{double(*e().Dipper0Values.upperLimit),
                                                 double(*e().Dipper1Values.upperLimit)},
                                                {double(*e().Dipper0Values.setPoint),
                                                 double(*e().Dipper1Values.setPoint)},
                                                {panels[kPanelDipper1], panels[kPanelDipper2]}});
                return e().DipState == 0;
            },
            300));
        for (const Step& c : steps) {
            SCOPED_TRACE(QString("state %1 dipper %2").arg(c.state).arg(c.dipper).toStdString());
            ASSERT_TRUE(seen.count(c.state));
            const Seen& s = seen[c.state];
            EXPECT_EQ(s.limit[c.dipper], c.limit);
            EXPECT_EQ(s.target[c.dipper], c.target);
            EXPECT_EQ(s.panel[c.dipper], c.panel);
        }
    }

    EngineRig rig;
    AltPlant plant;
};

} // namespace

TEST(AltDipping, StartParksBothDippersOnTheirOwnRegulators) {
    AltDip d;
    d.setAltPar({{"NoOfCycles1", 0}, {"NoOfCycles2", 0}});
    startDipping(d.rig, 1);
    d.plant.followDippers = false;
    d.plant.sample();
    EXPECT_EQ(d.e().DipStepResult, 105);
    for (int address : {0xA8, 0xA9}) {
        const auto request = lastDipperRegulator(d.rig, address);
        ASSERT_TRUE(request) << address;
        EXPECT_EQ(request->word(12), address);
        const double expected[] = {0.3, 0.001, 1.667e-05, 1.0, -0.5, 0.2, 0.6};
        for (int i = 0; i < 7; ++i)
            EXPECT_NEAR(request->real(16 + 8 * std::size_t(i)), expected[i], 1e-12) << i;
    }
    EXPECT_EQ(double(*d.e().Dipper0Values.setPoint), -52);
    EXPECT_EQ(double(*d.e().Dipper1Values.setPoint), -21);
    EXPECT_EQ(double(*d.e().Dipper0Values.upperLimit), 100);
    EXPECT_EQ(double(*d.e().Dipper1Values.upperLimit), 90);
    EXPECT_EQ(d.e().DipLowerLimit, -50);
    // The manual box's keys move nothing while the head dips.
    EXPECT_EQ(d.rig.countCommands(devlink::rkDevice, devlink::rcHold, kManualBox), 1);
    EXPECT_EQ(d.v().mainWindow.panels[kPanelDipper2], "Init...");
    EXPECT_EQ(d.v().mainWindow.panels[kPanelExperiment], "Running...");
    d.plant.sample();
    EXPECT_EQ(d.e().DipStepResult, -105);
    d.plant.followDippers = true;
    d.plant.sample();
    d.plant.sample();
    // No cycles in either set: finished at once.
    EXPECT_EQ(d.e().DipState, 0);
    EXPECT_EQ(d.e().DipStepResult, 11);
    EXPECT_EQ(d.v().mainWindow.panels[kPanelDipper1], "Idle");
    EXPECT_FALSE(d.e().Dipper0Regulated);
    EXPECT_FALSE(d.e().DipRunning);
}

TEST(AltDipping, RepeatSwitchesSetsWithoutCyclesAndNegativeCountsMeanNone) {
    struct Case {
        int cycles1;
        int cycles2;
        int method; // at the first wait before a cycle, or 0 when finished
    };
    for (const Case c : {Case{0, 1, 2}, Case{-1, 1, 2}, Case{0, -1, 0}, Case{1, 0, 1}}) {
        SCOPED_TRACE(std::to_string(c.cycles1) + " " + std::to_string(c.cycles2));
        AltDip d;
        d.setAltPar({{"NoOfCycles1", c.cycles1}, {"NoOfCycles2", c.cycles2}});
        startDipping(d.rig, 1);
        ASSERT_TRUE(d.plant.runUntil(
            [&] {
                return d.e().DipState == 133 || (d.e().DipState == 0 && d.e().DipStepResult == 11);
            },
            50));
        EXPECT_EQ(d.e().DipState == 133 ? d.e().AltMethod : 0, c.method);
    }
}

// Set 1's later cycles wait its own WaitUp1, set 2's every cycle its WaitUp2.
TEST(AltDipping, EachRepeatSetWaitsItsOwnTimeBeforeACycle) {
    AltDip d;
    d.setAltPar({{"NoOfCycles1", 2},
                 {"WaitUp1", 5.0},
                 {"NoOfCycles2", 1},
                 {"WaitUp2", 3.0},
                 {"TroughDown1", 1},
                 {"TroughUp1", 1.0},
                 {"TroughDown2", 1},
                 {"TroughUp2", 1.0}});
    startDipping(d.rig, 1);
    std::vector<int> waits; // samples spent waiting in 133, per visit
    int previous = 0;
    ASSERT_TRUE(d.plant.runUntil(
        [&] {
            const int state = d.e().DipState;
            if (state == 133 && previous != 133)
                waits.push_back(0);
            if (d.e().DipStepResult == -133)
                ++waits.back();
            previous = state;
            return state == 0;
        },
        3000));
    EXPECT_EQ(waits, (std::vector<int>{0, 4, 2}));
}

TEST(AltDipping, RepeatWaitsNotBeforeItsFirstCycleButBeforeTheFirstOfSetTwo) {
    AltDip d;
    d.setAltPar({{"NoOfCycles1", 1},
                 {"WaitUp1", 30.0},
                 {"NoOfCycles2", 1},
                 {"WaitUp2", 3.0},
                 {"TroughDown1", 1},
                 {"TroughUp1", 1.0},
                 {"TroughDown2", 1},
                 {"TroughUp2", 1.0}});
    startDipping(d.rig, 1);
    ASSERT_TRUE(d.runUntilState(133, 50));
    d.plant.sample();
    EXPECT_EQ(d.e().DipStepResult, 129);
    // Trough down = trough up: no turn between the parts.
    ASSERT_TRUE(d.runUntilState(132, 200));
    d.plant.sample();
    EXPECT_EQ(d.e().DipStepResult, 116);
    ASSERT_TRUE(d.runUntilState(133, 200));
    EXPECT_EQ(d.e().AltMethod, 2);
    // 3 s of time() on 1 s samples.
    std::vector<int> results;
    for (int i = 0; i < 3; ++i) {
        d.plant.sample();
        results.push_back(d.e().DipStepResult);
    }
    EXPECT_EQ(results, (std::vector<int>{-133, -133, 129}));
    ASSERT_TRUE(d.runUntilState(0, 300));
    EXPECT_EQ(d.layers().size(), 4u);
}

TEST(AltDipping, AProgrammeRunsOneCycleFromEachRecordThenFinishes) {
    AltDip d;
    d.useProgramme("FOR 3 { { 1 5 10 2 5 10 } }");
    // Records taken by an earlier run: the start begins again at the first. An upper limit a
    // single dipping left: the head's strokes end at the surface.
    ASSERT_TRUE(d.e().sequence()->NextRecord(nullptr));
    ASSERT_TRUE(d.e().sequence()->NextRecord(nullptr));
    d.e().DipUpperLimit = 5;
    startDipping(d.rig, 3);
    ASSERT_TRUE(d.runUntilState(0, 3000));
    EXPECT_EQ(d.e().DipStepResult, 11);
    const auto layers = d.layers();
    ASSERT_EQ(layers.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(layers[i][0].toInt(), i);
        EXPECT_EQ(layers[i][1].toBool(), i % 2 == 1);
        EXPECT_EQ(layers[i][2].toInt(), i % 2 == 0 ? 1 : 2);
        EXPECT_EQ(layers[i][3].toDouble(), 0);
        EXPECT_EQ(layers[i][4].toDouble(), -50);
    }
    EXPECT_FALSE(d.rig.rows("SELECT Record_no FROM LBDipRes").empty());
    EXPECT_TRUE(d.rig.prompt.messages().isEmpty());
    // Down in trough 1 and up in trough 2: the head turned front and back with the down and
    // up turn codes.
    const auto texts = moveTexts(d.rig, 0xE0);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "22"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "81"), texts.end());
}

// Each of a record's six values drives its own step: the down part in trough 1 at 3 mm/min,
// 7 s down there, the up part in trough 2 at 4 mm/min, and 9 s before the next record's cycle.
TEST(AltDipping, EachValueOfARecordDrivesItsOwnStep) {
    AltDip d;
    d.useProgramme("FOR 2 { { 1 3 7 2 4 9 } }");
    startDipping(d.rig, 3);
    std::map<int, double> speed; // Dipper0's speed limit as the state was first seen
    std::vector<int> waits;      // samples spent waiting in 132 and 133, per visit
    int previous = 0;
    ASSERT_TRUE(d.plant.runUntil(
        [&] {
            const int state = d.e().DipState;
            speed.emplace(state, double(*d.e().Dipper0Values.upperLimit));
            const int result = d.e().DipStepResult;
            if ((state == 132 || state == 133) && state != previous)
                waits.push_back(0);
            if (result == -132 || result == -133)
                ++waits.back();
            previous = state;
            return state == 0;
        },
        3000));
    EXPECT_EQ(d.e().DipStepResult, 11);
    EXPECT_EQ(speed[109], 3);
    EXPECT_EQ(speed[119], 4);
    // Per cycle: no wait before the first, 9 s (eight 1 s samples after the one that began
    // it) before the second; 7 s down in each.
    EXPECT_EQ(waits, (std::vector<int>{0, 6, 8, 6}));
    const auto layers = d.layers();
    ASSERT_EQ(layers.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(layers[i][2].toInt(), i % 2 == 0 ? 1 : 2) << i;
}

// An error of the programme ends the run like its end and is shown once.
TEST(AltDipping, AProgrammeErrorEndsTheRunAndIsShownOnce) {
    struct Case {
        const char* programme;
        const char* text;
    };
    const Case cases[] = {
        {"{ 1 5 10 2 5 }", "Array overflow in Sequence list"},
        {"x += 1\n{ (1/(x-1)) 5 10 2 5 10 }\n", "Divide by zero at line:2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.programme);
        AltDip d;
        d.useProgramme(c.programme);
        startDipping(d.rig, 3);
        ASSERT_TRUE(d.runUntilState(0, 100));
        for (int i = 0; i < 5; ++i)
            d.plant.sample();
        EXPECT_EQ(d.rig.prompt.messages(), QStringList{c.text});
        EXPECT_FALSE(d.e().DipRunning);
        EXPECT_FALSE(d.e().Dipper0Regulated);
        EXPECT_FALSE(d.e().Dipper1Regulated);
        EXPECT_EQ(d.v().mainWindow.panels[kPanelDipper2], "Idle");
    }
}

TEST(AltDipping, ManualTurnsAndDipsFollowTheOperator) {
    AltDip d;
    startDipping(d.rig, 0);
    ASSERT_TRUE(d.runUntilState(127, 50));
    EXPECT_TRUE(d.v().dipperWindow.troughAndDipEnabled);
    d.e().setManualTrough(2);
    d.v().dipperWindow.dipEnabled = false;
    d.e().DipRequest = 138;
    d.plant.sample();
    EXPECT_EQ(d.e().DipStepResult, 136);
    ASSERT_TRUE(d.runUntilState(127, 50));
    EXPECT_TRUE(d.v().dipperWindow.dipEnabled);
    EXPECT_EQ(moveTexts(d.rig, 0xE0).back(), "82");
    EXPECT_EQ(d.plant.position(), 2);

    d.e().DipRequest = 128;
    d.v().dipperWindow.manualTroughsEnabled = false;
    d.v().dipperWindow.dipDown = true;
    ASSERT_TRUE(d.plant.runUntil([&] { return d.e().DipState == 106; }, 50));
    EXPECT_EQ(d.v().dipGraph.lastAxes.y2Item, kDipPressure2);
    // The first layer: its transfer from -2 to 2, trough 2's pressure 5 around its target.
    const GraphAxes& first = d.v().dipGraph.lastAxes;
    EXPECT_EQ(first.xItem, kDipLayerNo);
    EXPECT_EQ(first.xMin, 0);
    EXPECT_EQ(first.xMax, 1);
    EXPECT_EQ(first.yItem, kDipTransfer);
    EXPECT_EQ(first.yMin, -2);
    EXPECT_EQ(first.yMax, 2);
    EXPECT_EQ(first.y2Min, 15);
    EXPECT_EQ(first.y2Max, 25);
    ASSERT_TRUE(d.runUntilState(127, 200));
    EXPECT_TRUE(d.v().dipperWindow.manualTroughsEnabled);
    EXPECT_FALSE(d.v().dipperWindow.dipDown);
    EXPECT_TRUE(d.e().DipUp);
    const auto layers = d.layers();
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0][2].toInt(), 2);

    // The dip up: the graph goes on to the second layer alone, the pressure close around trough
    // 2's target.
    ASSERT_GT(d.v().dipGraph.points, 0);
    d.e().DipRequest = 128;
    ASSERT_TRUE(d.plant.runUntil([&] { return d.e().DipState == 116; }, 50));
    EXPECT_EQ(d.v().dipGraph.points, 0);
    const GraphAxes& axes = d.v().dipGraph.lastAxes;
    EXPECT_EQ(axes.xMin, 1);
    EXPECT_EQ(axes.xMax, 2);
    EXPECT_EQ(axes.yItem, -1) << "the operator's choice stays";
    EXPECT_EQ(axes.y2Item, kDipPressure2);
    EXPECT_EQ(axes.y2Min, 18);
    EXPECT_EQ(axes.y2Max, 22);

    // Ended from the window: the window closes with its trough and dip buttons off.
    ASSERT_TRUE(d.runUntilState(127, 200));
    StandInDipperWindow& window = d.v().dipperWindow;
    window.shown = true;
    window.stopDown = false;
    d.e().DipRequest = kRequestEnd;
    d.plant.sample();
    EXPECT_FALSE(d.e().DipRunning);
    EXPECT_FALSE(window.troughAndDipEnabled);
    EXPECT_FALSE(window.shown);
    EXPECT_TRUE(window.stopDown);
}

// Turning to the trough the head stands over sets no turn target: the dip still goes.
TEST(AltDipping, AManualDipOverTheCurrentTroughDoesNotWaitForATurn) {
    AltDip d;
    startDipping(d.rig, 0);
    ASSERT_TRUE(d.runUntilState(127, 50));
    d.e().setManualTrough(1);
    d.e().DipRequest = 138;
    d.plant.sample();
    EXPECT_EQ(d.e().DipStepResult, 127);
    d.e().DipRequest = 128;
    d.plant.sample();
    EXPECT_EQ(d.e().DipStepResult, 129);
    d.plant.sample();
    EXPECT_EQ(d.e().DipStepResult, 106);
    EXPECT_TRUE(moveTexts(d.rig, 0xE0).empty());
}

// Stopped in the repeat method while the clips work, and in the manual method at rest between
// the operator's moves: both dippers are held and both panels say so.
TEST(AltDipping, StopHoldsBothDippers) {
    struct Case {
        int method;
        int stopAt; // state
    };
    const Case cases[] = {{1, 110}, {0, 127}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        AltDip d;
        d.setAltPar(
            {{"NoOfCycles1", 1}, {"NoOfCycles2", 0}, {"TroughDown1", 1}, {"TroughUp1", 1.0}});
        startDipping(d.rig, c.method);
        ASSERT_TRUE(d.runUntilState(c.stopAt, 300));
        ASSERT_TRUE(d.e().Dipper0Regulated);
        ASSERT_TRUE(d.e().Dipper1Regulated);
        d.e().DipRequest = 6;
        d.plant.sample();
        EXPECT_EQ(d.e().DipStepResult, 6);
        EXPECT_EQ(d.e().DipState, 0);
        EXPECT_FALSE(d.e().Dipper0Regulated);
        EXPECT_FALSE(d.e().Dipper1Regulated);
        for (int address : {0xA8, 0xA9})
            EXPECT_EQ(d.rig.countCommands(devlink::rkDevice, devlink::rcHold, address), 1)
                << address;
        EXPECT_EQ(d.v().mainWindow.panels[kPanelDipper1], "Idle...");
        EXPECT_EQ(d.v().mainWindow.panels[kPanelDipper2], "Idle...");
        // Held, the dippers stay where the stop found them.
        const int sent = int(d.rig.commands().size());
        d.plant.sample();
        EXPECT_EQ(int(d.rig.commands().size()), sent);
        EXPECT_EQ(d.e().DipState, 0);
    }
}

// Down and up at the centre: no row, no layer, and the dipping graph keeps its axes.
TEST(AltDipping, AtTheCentreNoRowIsWritten) {
    AltDip d(3);
    d.e().setManualTrough(0);
    startDipping(d.rig, 0);
    ASSERT_TRUE(d.runUntilState(127, 50));
    d.e().DipRequest = 128;
    ASSERT_TRUE(d.plant.runUntil([&] { return d.e().DipState == 109; }, 100));
    ASSERT_TRUE(d.runUntilState(127, 200));
    ASSERT_TRUE(d.e().DipUp);
    d.e().DipRequest = 128;
    ASSERT_TRUE(d.plant.runUntil([&] { return d.e().DipState == 116; }, 100));
    ASSERT_TRUE(d.runUntilState(127, 200));
    EXPECT_FALSE(d.e().DipUp);
    EXPECT_FALSE(d.e().DipLayCreated);
    EXPECT_FALSE(d.e().DipResCreated);
    EXPECT_EQ(d.e().LayerCount, 0);
    EXPECT_EQ(d.v().dipGraph.lastAxes.xItem, -1);
    EXPECT_EQ(d.v().dipGraph.lastAxes.y2Item, -1);
}

// A row of an alternate cycle carries every device raw, each in its own column: both balances,
// both barriers and both dippers with their speeds.
TEST(AltDipping, ARowCarriesEachDeviceOfBothTroughsInItsOwnColumn) {
    AltDip d;
    EngineRig::setRow(d.rig.dm->TblDev, {{"SampleInterval", 0}});
    d.setAltPar({{"NoOfCycles1", 1}, {"NoOfCycles2", 0}, {"TroughDown1", 1}, {"TroughUp1", 2}});
    startDipping(d.rig, 1);
    ASSERT_TRUE(d.runUntilState(109, 300));
    d.plant.followDippers = false;
    // index, position (m) or force (N), speed (m/s)
    const struct {
        int index;
        double value;
        double speed;
    } devices[] = {{kBalance0, -0.0003, 0},      {kBalance1, -0.0007, 0},
                   {kAltDipper0, -0.021, -4e-5}, {kAltDipper1, -0.017, 6e-5},
                   {kBarrier0, 0.101, 1.1e-4},   {kBarrier1, 0.083, 1.3e-4}};
    for (const auto& dev : devices)
        d.rig.server.setReading(dev.index, 0, dev.value, dev.speed);
    d.rig.sample();
    ASSERT_EQ(d.e().DipState, 109);
    const auto rows = d.rig.rows("SELECT Balance0, Balance1, Dipper0, Dipper0_spd, Dipper1, "
                                 "Dipper1_spd, Barrier0, Barrier0_spd, Barrier1, Barrier1_spd "
                                 "FROM LBDipRes ORDER BY rowid");
    ASSERT_FALSE(rows.empty());
    const double expected[] = {-0.0003, -0.0007, -0.021, -4e-5, -0.017,
                               6e-5,    0.101,   1.1e-4, 0.083, 1.3e-4};
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(rows.back()[i].toDouble(), expected[i], 1e-12) << i;
}

// The clips work only on a dipper that has stood 5 s at the hand-over point, even one that got
// there at once: Dipper0 down before clip 2 closes, Dipper1 up before clip 1 opens.
TEST(AltDipping, TheClipsWaitForADipperThatHasStoodFiveSeconds) {
    AltDip d;
    d.setAltPar({{"NoOfCycles1", 1}, {"NoOfCycles2", 0}, {"TroughDown1", 1}, {"TroughUp1", 1.0}});
    startDipping(d.rig, 1);
    const std::pair<int, std::string> handOvers[] = {{109, "20"}, {119, "8"}};
    for (const auto& [state, clip] : handOvers) {
        SCOPED_TRACE(state);
        ASSERT_TRUE(d.runUntilState(state, 300));
        const std::size_t sent = moveTexts(d.rig, 0xE0).size();
        std::vector<int> results;
        for (int second = 1; second <= 5; ++second) {
            d.plant.sample();
            results.push_back(d.e().DipStepResult);
        }
        EXPECT_EQ(results, (std::vector<int>{-state, -state, -state, -state, state + 1}));
        const auto texts = moveTexts(d.rig, 0xE0);
        ASSERT_EQ(texts.size(), sent + 1);
        EXPECT_EQ(texts.back(), clip);
    }
}

// The strokes through the monolayer run at the method's speed S (SpdDown1 down, SpdUp1 up);
// parking, the approach to the bath and the moves below it run at the dippers' maximum speeds.
// Each step sends each dipper to its own point (those of the default geometry with a 50 mm
// substrate, Dipper0 half a millimetre higher from the first hand-over on) and says what each
// dipper does.
TEST(AltDipping, EachStepOfACycleDrivesEachDipperAtItsSpeedToItsPointAndSaysSo) {
    AltDip d;
    d.setAltPar({{"NoOfCycles1", 1},
                 {"NoOfCycles2", 0},
                 {"TroughDown1", 1},
                 {"TroughUp1", 1.0},
                 {"SpdDown1", 3.0},
                 {"SpdUp1", 4.0}});
    startDipping(d.rig, 1);
    d.expectSteps({
        {105, 0, 100, -52, "Init..."}, // parking at the start
        {105, 1, 90, -21, "Init..."},
        {133, 0, 100, -52, "Waiting..."}, // before the cycle
        {133, 1, 90, -21, "Waiting..."},
        {129, 0, 100, -52, "Turning..."}, // the head already stands over the trough
        {129, 1, 90, -21, "Turning..."},
        {107, 0, 100, -85, "Moving Down..."}, // down to just above the bath
        {107, 1, 90, -21, "Idle..."},
        {108, 0, 3, -87, "Moving Down..."},  // to the surface at the dipping speed
        {109, 0, 3, -127, "Moving Down..."}, // the down stroke
        {109, 1, 3, -21, "Idle..."},
        {110, 0, 3, -127, "Clips working..."}, // clip 2 closes
        {110, 1, 3, -21, "Clips working..."},
        {112, 0, 3, -126.5, "Idle..."}, // Dipper1 takes the substrate down
        {112, 1, 3, -31, "Moving Down..."},
        {113, 1, 3, -33.5, "Moving Down..."}, // below the bath
        {114, 1, 90, -46, "Moving Down..."},  // and parks at the bottom
        {115, 1, 90, -46, "Idle..."},
        {132, 1, 90, -46, "Waiting..."}, // the wait down
        {132, 0, 3, -126.5, "Waiting..."},
        {117, 1, 90, -33.5, "Moving Up..."}, // back up under the surface
        {117, 0, 3, -126.5, "Idle..."},
        {118, 1, 4, -31, "Moving Up..."}, // to the surface at the dipping speed
        {119, 1, 4, -21, "Moving Up..."}, // the up stroke
        {119, 0, 4, -126.5, "Idle..."},
        {120, 1, 4, -21, "Clips working..."}, // clip 1 opens
        {120, 0, 4, -126.5, "Clips working..."},
        {122, 0, 4, -86.5, "Moving Up..."}, // Dipper0 takes the substrate up
        {122, 1, 4, -21, "Idle..."},
        {123, 0, 4, -84.5, "Moving Up..."},   // above the bath
        {124, 0, 100, -51.5, "Moving Up..."}, // and parks above
    });
    for (int address : {0xA8, 0xA9})
        EXPECT_EQ(d.rig.countCommands(devlink::rkController, devlink::rcInstallRegulator, address),
                  1);
}

// Down through trough 1 and up through trough 2: after the wait down Dipper0 lifts the
// substrate clear, the head turns and Dipper0 takes it down to the hand-over again.
TEST(AltDipping, ATurnBetweenThePartsLiftsTheSubstrateClearAndLowersItAgain) {
    AltDip d;
    d.setAltPar({{"NoOfCycles1", 1},
                 {"NoOfCycles2", 0},
                 {"TroughDown1", 1},
                 {"TroughUp1", 2.0},
                 {"SpdDown1", 3.0},
                 {"SpdUp1", 4.0}});
    startDipping(d.rig, 1);
    d.expectSteps({
        {134, 0, 100, -101.5, "Moving Up..."}, // clear of the head
        {135, 0, 100, -101.5, "Turning..."},
        {135, 1, 90, -46, "Turning..."},
        {130, 0, 100, -126.5, "Moving Down..."}, // back down to the hand-over
        {130, 1, 90, -46, "Idle..."},
        {116, 0, 100, -126.5, "Idle..."},
    });
    const auto texts = moveTexts(d.rig, 0xE0);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "22"), texts.end()) << "turned at 0x20";
}

// A dipper its end switch stops short of its point has arrived there: the part goes on. As
// far short without the switch, the part waits for that dipper.
TEST(AltDipping, ADipperStoppedShortByItsEndSwitchHasArrived) {
    struct Case {
        int state;
        double troughUp; // of the repeat; 0 for a manual dip down in trough 1 and a turn to 2
        int dipper;
        double short_mm; // from its set value, against the way it goes
        int status;
        int next;
    };
    const Case cases[] = {
        {109, 1, 0, 3, kDipperLowerSwitch, 110},  // Dipper0 down to the hand-over
        {114, 1, 1, 3, kDipperLowerSwitch, 115},  // Dipper1 to the bottom
        {119, 1, 1, -3, kDipperUpperSwitch, 120}, // Dipper1 up to the hand-over
        {124, 1, 0, -3, kDipperUpperSwitch, 125}, // Dipper0 up to its park
        {130, 2, 0, 3, kDipperLowerSwitch, 116},  // Dipper0 down again after a turn
        {139, 0, 0, 3, kDipperLowerSwitch, 127},  // and after a manual turn
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        AltDip d;
        if (c.troughUp > 0) {
            d.setAltPar({{"NoOfCycles1", 1},
                         {"NoOfCycles2", 0},
                         {"TroughDown1", 1},
                         {"TroughUp1", c.troughUp}});
            startDipping(d.rig, 1);
        } else {
            d.e().setManualTrough(1);
            startDipping(d.rig, 0);
            ASSERT_TRUE(d.runUntilState(127, 50));
            d.e().DipRequest = 128;
            ASSERT_TRUE(
                d.plant.runUntil([&] { return d.e().DipUp && d.e().DipState == 127; }, 300));
            d.e().setManualTrough(2);
            d.e().DipRequest = 138;
        }
        ASSERT_TRUE(d.runUntilState(c.state, 300));
        // As far short without the switch, it has not arrived: the part waits for it.
        d.plant.stopShort(c.dipper, c.short_mm, 0);
        for (int i = 0; i < 8; ++i)
            d.plant.sample();
        EXPECT_EQ(d.e().DipState, c.state);
        d.plant.stopShort(c.dipper, c.short_mm, c.status);
        EXPECT_TRUE(d.runUntilState(c.next, 10));
    }
}

// Each step of a cycle waits for its own dipper: held short of its point, the other dipper
// where it should be, the step stays; at its point the cycle goes on.
TEST(AltDipping, EachStepWaitsForItsOwnDipper) {
    struct Case {
        int state;
        int dipper;
        int next;
    };
    const Case cases[] = {{107, 0, 108}, {108, 0, 109}, {112, 1, 113}, {113, 1, 114},
                          {117, 1, 118}, {118, 1, 119}, {122, 0, 123}, {123, 0, 124}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        AltDip d;
        d.setAltPar(
            {{"NoOfCycles1", 1}, {"NoOfCycles2", 0}, {"TroughDown1", 1}, {"TroughUp1", 1.0}});
        startDipping(d.rig, 1);
        ASSERT_TRUE(d.runUntilState(c.state, 300));
        d.plant.stopShort(c.dipper, 3, 0);
        for (int i = 0; i < 8; ++i)
            d.plant.sample();
        EXPECT_EQ(d.e().DipState, c.state);
        d.plant.stopShort(c.dipper, 0, 0);
        EXPECT_TRUE(d.runUntilState(c.next, 10));
    }
}

TEST(AltHead, ACommandIsSentOnceAndHidesTheOldReportForSixSamples) {
    AltDip d;
    ASSERT_EQ(d.e().HeadTrough, 1);
    d.e().AltMoveHead(1, 0);
    EXPECT_TRUE(moveTexts(d.rig, 0xE0).empty());
    d.e().AltMoveHead(2, 64);
    EXPECT_EQ(moveTexts(d.rig, 0xE0), std::vector<std::string>{"42"});
    std::vector<int> seen;
    for (int i = 0; i < 7; ++i) {
        d.plant.sample();
        seen.push_back(d.e().HeadTrough);
    }
    EXPECT_EQ(seen, (std::vector<int>{-1, -1, -1, -1, -1, -1, 2}));
    d.e().AltMoveHead(2, 64);
    d.e().AltSetClip(8);
    d.e().AltSetClip(32);
    EXPECT_EQ(moveTexts(d.rig, 0xE0), (std::vector<std::string>{"42", "20"}));
}

// A clip the head already reports in the wanted state gets no command; one in the other state
// does, whichever of the two clips it is.
TEST(AltHead, AClipIsCommandedOnlyOutOfTheWantedState) {
    struct Case {
        int clips; // reported
        int wanted;
        bool sent;
    };
    const Case cases[] = {{4 | 32, 4, false},  {4 | 32, 32, false}, {8 | 16, 8, false},
                          {8 | 16, 16, false}, {8 | 16, 4, true},   {8 | 16, 32, true},
                          {4 | 32, 8, true},   {4 | 32, 16, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.clips) + " " + std::to_string(c.wanted));
        AltDip d(1, c.clips);
        d.e().AltSetClip(c.wanted);
        EXPECT_EQ(moveTexts(d.rig, 0xE0).size(), c.sent ? 1u : 0u);
    }
}

TEST(AltHead, SpeedAndTroughFollowTheMethodAndTheDirection) {
    AltDip d;
    d.setAltPar({{"ManSpdDown", 1.0},
                 {"ManSpdUp", 2.0},
                 {"SpdDown1", 3.0},
                 {"SpdUp1", 4.0},
                 {"SpdDown2", 5.0},
                 {"SpdUp2", 6.0},
                 {"TroughDown1", 1},
                 {"TroughUp1", 1.7},
                 {"TroughDown2", 2},
                 {"TroughUp2", 1.2}});
    const db::Record& par = d.rig.dm->TblAltPar.currentRecord();
    const AltRecord record{2, 7, 0, 1, 8, 0};
    struct Case {
        int method;
        bool up;
        double speed;
        int trough;
    };
    const Case cases[] = {{0, false, 1, 2}, {0, true, 2, 2},  {1, false, 3, 1},
                          {1, true, 4, 1},  {2, false, 5, 2}, {2, true, 6, 1},
                          {3, false, 7, 2}, {3, true, 8, 1},  {-1, false, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(altDipSpeed(c.method, c.up, par, record), c.speed) << c.method << c.up;
        EXPECT_EQ(altTrough(c.method, c.up, 2, par, record), c.trough) << c.method << c.up;
    }
    d.e().AltMethod = 2;
    d.e().DipUp = false;
    d.e().AltSetDipSpeed();
    EXPECT_EQ(double(*d.e().Dipper0Values.lowerLimit), 5);
    EXPECT_EQ(double(*d.e().Dipper1Values.upperLimit), 5);
    EXPECT_EQ(d.e().AltTrough(true, 192), 2);
    EXPECT_EQ(moveTexts(d.rig, 0xE0), std::vector<std::string>{"C2"});
}

TEST(AltHead, InitialisationCentresTheHeadOpensTheClipsAndZeroesBothDippers) {
    AltDip d(1, 4 | 32);
    d.plant.followDippers = false;
    d.e().AltManRequest = 101;
    d.v().dipperWindow.stopDown = false;
    d.plant.sample();
    EXPECT_EQ(moveTexts(d.rig, 0xE0), (std::vector<std::string>{"8", "10", "3"}));
    EXPECT_EQ(d.e().AltManState, 102);
    ASSERT_TRUE(d.plant.runUntil([&] { return d.e().AltManState == 103; }, 20));
    EXPECT_EQ(d.e().Dipper0ZeroAtStop, 15);
    EXPECT_EQ(d.e().Dipper1ZeroAtStop, 15);
    d.plant.sample();
    EXPECT_EQ(d.e().Dipper0ManState, 9);
    EXPECT_EQ(d.e().Dipper1ManState, 9);
    setDipper(d.rig, kAltDipper0, 60, 2);
    setDipper(d.rig, kAltDipper1, 60, 2);
    ASSERT_TRUE(d.plant.runUntil([&] { return d.e().AltManState == 0; }, 20));
    EXPECT_TRUE(d.v().dipperWindow.stopDown);
    EXPECT_EQ(d.e().Dipper0ZeroAtStop, 0);
    d.plant.sample();
    EXPECT_EQ(d.e().Dipper0ManState, 0);
    EXPECT_EQ(d.e().Dipper1ManState, 0);
    EXPECT_EQ(d.e().AltManState, 0);
    EXPECT_EQ(moveTexts(d.rig, 0xE0).size(), 3u);
    int zeroes = 0;
    for (const test::ReceivedRequest& r : d.rig.commands())
        zeroes += r.word(0) == devlink::rkCommand && r.word(20) == devlink::bcZero;
    EXPECT_EQ(zeroes, 2);
}

// Stop before the dippers reach their end switches: both are held, neither is zeroed.
TEST(AltHead, AStopDuringInitialisationHoldsBothDippers) {
    AltDip d;
    d.plant.followDippers = false;
    d.e().AltManRequest = 101;
    ASSERT_TRUE(d.plant.runUntil([&] { return d.e().AltManState == 103; }, 20));
    d.plant.sample();
    ASSERT_EQ(d.e().Dipper0ManState, 9);
    ASSERT_EQ(d.e().Dipper1ManState, 9);
    d.e().AltManRequest = 131;
    d.plant.sample();
    d.plant.sample();
    EXPECT_EQ(d.e().AltManState, 0);
    EXPECT_EQ(d.e().Dipper0ManState, 0);
    EXPECT_EQ(d.e().Dipper1ManState, 0);
    EXPECT_EQ(d.e().Dipper0ZeroAtStop, 0);
    EXPECT_EQ(d.e().Dipper1ZeroAtStop, 0);
    for (int address : {0xA8, 0xA9})
        EXPECT_EQ(d.rig.countCommands(devlink::rkDevice, devlink::rcHold, address), 1) << address;
}
