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
    EXPECT_NE(std::find(texts.begin(), texts.end(), "42"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "C1"), texts.end());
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
    EXPECT_EQ(moveTexts(d.rig, 0xE0).back(), "C2");
    EXPECT_EQ(d.plant.position(), 2);

    d.e().DipRequest = 128;
    d.v().dipperWindow.manualTroughsEnabled = false;
    d.v().dipperWindow.dipDown = true;
    ASSERT_TRUE(d.plant.runUntil([&] { return d.e().DipState == 106; }, 50));
    EXPECT_EQ(d.v().dipGraph.lastAxes.y2Item, kDipPressure2);
    ASSERT_TRUE(d.runUntilState(127, 200));
    EXPECT_TRUE(d.v().dipperWindow.manualTroughsEnabled);
    EXPECT_FALSE(d.v().dipperWindow.dipDown);
    EXPECT_TRUE(d.e().DipUp);
    const auto layers = d.layers();
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0][2].toInt(), 2);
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

TEST(AltDipping, StopHoldsBothDippers) {
    AltDip d;
    startDipping(d.rig, 0);
    ASSERT_TRUE(d.runUntilState(127, 50));
    d.e().DipRequest = 6;
    d.plant.sample();
    EXPECT_EQ(d.e().DipStepResult, 6);
    EXPECT_EQ(d.e().DipState, 0);
    EXPECT_FALSE(d.e().Dipper0Regulated);
    EXPECT_FALSE(d.e().Dipper1Regulated);
    EXPECT_EQ(d.v().mainWindow.panels[kPanelDipper1], "Idle...");
    EXPECT_EQ(d.v().mainWindow.panels[kPanelDipper2], "Idle...");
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
TEST(AltDipping, StrokesRunAtTheDippingSpeedAndTheMovesAroundThemAtFullSpeed) {
    AltDip d;
    d.setAltPar({{"NoOfCycles1", 1},
                 {"NoOfCycles2", 0},
                 {"TroughDown1", 1},
                 {"TroughUp1", 1.0},
                 {"SpdDown1", 3.0},
                 {"SpdUp1", 4.0}});
    startDipping(d.rig, 1);
    // The speed limits of both dippers as each state was first seen.
    std::map<int, std::pair<double, double>> limits;
    ASSERT_TRUE(d.plant.runUntil(
        [&] {
            limits.emplace(d.e().DipState, std::pair{double(*d.e().Dipper0Values.upperLimit),
                                                     double(*d.e().Dipper1Values.upperLimit)});
            return d.e().DipState == 0;
        },
        300));
    struct Case {
        int state;
        int dipper;
        double limit; // mm/min
    };
    const Case cases[] = {
        {105, 0, 100}, {105, 1, 90}, // parking at the start
        {107, 0, 100},               // down to just above the bath
        {109, 0, 3},   {109, 1, 3},  // the down stroke
        {112, 1, 3},                 // Dipper1 takes the substrate down
        {114, 1, 90},                // and parks below
        {117, 1, 90},                // back up under the surface
        {119, 0, 4},   {119, 1, 4},  // the up stroke
        {122, 0, 4},                 // Dipper0 takes the substrate up
        {124, 0, 100},               // and parks above
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(limits.count(c.state)) << c.state;
        const auto& [limit0, limit1] = limits[c.state];
        EXPECT_EQ(c.dipper == 0 ? limit0 : limit1, c.limit) << c.state << " " << c.dipper;
    }
    for (int address : {0xA8, 0xA9})
        EXPECT_EQ(d.rig.countCommands(devlink::rkController, devlink::rcInstallRegulator, address),
                  1);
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
