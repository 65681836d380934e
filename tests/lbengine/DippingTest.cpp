// Single dipping and the manual dipper moves on the scripted server, sample by sample: the
// states, the stroke and sample rows, the regulator requests, and the mends of the dipping
// rows (the running stroke's row, discarded empty tables, a deleted experiment).

#include "tests/lbengine/DipRig.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace qdx;
using namespace qdx::lbengine;
using namespace qdx::lbengine::testing;

namespace {

// A single-trough rig ready for dipping, the dipper at the surface, the barrier at 100 mm.
struct SingleDip {
    SingleDip() : rig(kSingleTroughDipper) {
        prepareDipping(rig, 1);
        setDipper(rig, kSingleDipper, 0);
        rig.setBarrier(kBarrier0, 100);
    }
    void setDipPar(const std::vector<std::pair<QString, QVariant>>& values) {
        EngineRig::setRow(rig.dm->TblDipPar, values);
    }
    // Positive step results in order, without repeats.
    std::vector<int> samplesUntilIdle(const std::function<void(int)>& onSample, int bound = 200) {
        std::vector<int> results;
        for (int i = 0; i < bound && (i == 0 || rig.engine->DipState != 0); ++i) {
            onSample(i);
            rig.sample();
            const int r = rig.engine->DipStepResult;
            if (r > 0 && (results.empty() || results.back() != r))
                results.push_back(r);
        }
        return results;
    }
    std::vector<QVariantList> layers() {
        return rig.rows("SELECT LayerNo, Direction, Trough, TotalTR, Exp_ID, UpperLimit, "
                        "LowerLimit, BarrierStart FROM LBDipLay ORDER BY rowid");
    }
    EngineRig rig;
};

} // namespace

TEST(SingleDipping, OneLayerStartsApproachesStrokesAndFinishes) {
    SingleDip d;
    d.setDipPar({{"NoOfLayers", 1}});
    startDipping(d.rig, -1);
    const std::vector<int> results = d.samplesUntilIdle([&](int i) {
        if (i == 3)
            setDipper(d.rig, kSingleDipper, -20);
    });
    EXPECT_EQ(results, (std::vector<int>{14, 4, 13, 11}));
    EXPECT_FALSE(d.rig.engine->DipRunning);
    EXPECT_EQ(d.rig.views().mainWindow.panels[kPanelDipper1], "Idle");
    EXPECT_EQ(d.rig.views().mainWindow.panels[kPanelExperiment], "Running...");
    EXPECT_TRUE(d.rig.views().dipperWindow.stopDown);
    EXPECT_GE(d.rig.countCommands(devlink::rkDevice, devlink::rcHold, 0xA8), 1);
    ASSERT_EQ(d.layers().size(), 1u);
    // The manual box's keys move nothing while the dipper dips, and work again after.
    EXPECT_EQ(d.rig.countCommands(devlink::rkDevice, devlink::rcHold, kManualBox), 1);
    EXPECT_EQ(d.rig.countCommands(devlink::rkDevice, devlink::rcResume, kManualBox), 1);
}

TEST(SingleDipping, ThreeLayersWaitAtEachEndAndRecordOneRowPerStroke) {
    SingleDip d;
    d.setDipPar({{"NoOfLayers", 3},
                 {"LowerDelay", 2.0},
                 {"UpperDelay", 1.0},
                 {"SpdDown", 4.0},
                 {"SpdUp", 7.0},
                 {"UpperLimit", 0.5}});
    startDipping(d.rig, -1);
    d.rig.samples(2);
    ASSERT_EQ(d.rig.engine->DipState, 4);
    EXPECT_EQ(double(*d.rig.engine->Dipper0Values.setPoint), -20);
    d.rig.setBarrier(kBarrier0, 98);
    setDipper(d.rig, kSingleDipper, -20);
    d.rig.sample();
    EXPECT_EQ(d.rig.engine->DipStepResult, 13);
    EXPECT_EQ(double(*d.rig.engine->Dipper0Values.upperLimit), 4); // SpdDown
    d.rig.sample(1000);
    EXPECT_EQ(d.rig.engine->DipStepResult, 5);
    d.rig.sample(1000);
    EXPECT_EQ(d.rig.engine->DipStepResult, -5);
    EXPECT_EQ(d.rig.views().mainWindow.panels[kPanelDipper1], "Waiting...");
    d.rig.sample(1000);
    EXPECT_EQ(d.rig.engine->DipStepResult, 3);
    EXPECT_EQ(double(*d.rig.engine->Dipper0Values.setPoint), 0.5);
    setDipper(d.rig, kSingleDipper, 0.5);
    d.rig.samples(2, 1000);
    EXPECT_EQ(d.rig.engine->DipState, 5);
    EXPECT_EQ(double(*d.rig.engine->Dipper0Values.upperLimit), 7); // SpdUp
    d.rig.sample(1000);
    EXPECT_EQ(d.rig.engine->DipStepResult, 4);
    setDipper(d.rig, kSingleDipper, -20);
    d.rig.samples(3);
    EXPECT_EQ(d.rig.engine->DipState, 0);

    const std::vector<QVariantList> layers = d.layers();
    ASSERT_EQ(layers.size(), 3u);
    // Each stroke starts from where the barrier stands at its start.
    const double barrierStart[] = {100, 98, 98};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(layers[i][0].toInt(), i);
        EXPECT_EQ(layers[i][1].toBool(), i == 1);
        EXPECT_EQ(layers[i][2].toInt(), 1);
        EXPECT_FALSE(layers[i][3].isNull()) << i;
        EXPECT_EQ(layers[i][4].toLongLong(), kExpId);
        EXPECT_EQ(layers[i][5].toDouble(), 0.5);
        EXPECT_EQ(layers[i][6].toDouble(), -20);
        EXPECT_EQ(layers[i][7].toDouble(), barrierStart[i]) << i;
    }
    // The first stroke: the barrier 2 mm in on a 25 x 1 mm plate 20 mm deep, both barriers
    // of a 75 mm trough: 75 x 2 x -2 / 1040.
    EXPECT_NEAR(layers[0][3].toDouble(), -300.0 / 1040, 1e-9);
}

TEST(SingleDipping, RowsBeginAtTheSurfaceAndFollowTheSampleInterval) {
    struct Case {
        int interval_s;
        int rows; // in 8 samples 500 ms apart below the surface
    };
    for (const Case c : {Case{0, 8}, Case{2, 2}}) {
        SCOPED_TRACE(c.interval_s);
        SingleDip d;
        EngineRig::setRow(d.rig.dm->TblDev, {{"SampleInterval", c.interval_s}});
        // The stroke's top 1 mm under the surface: the layer counts from there. Down to the
        // surface at the speed down, not the one up.
        d.setDipPar({{"UpperLimit", -1.0}, {"SpdDown", 6.0}, {"SpdUp", 8.0}});
        setDipper(d.rig, kSingleDipper, 10);
        startDipping(d.rig, -1);
        d.rig.samples(3);
        EXPECT_EQ(d.rig.engine->DipStepResult, -14);
        EXPECT_EQ(double(*d.rig.engine->Dipper0Values.upperLimit), 6);
        EXPECT_EQ(double(*d.rig.engine->Dipper0Values.lowerLimit), 6);
        setDipper(d.rig, kSingleDipper, -1);
        d.rig.sample(500);
        ASSERT_EQ(d.rig.engine->DipState, 4);
        // Each device moving at a speed of its own.
        d.rig.setBarrier(kBarrier0, 100, 0.0001);
        d.rig.server.setReading(kBalance0, 0, -0.0005, 0);
        for (int i = 0; i < 8; ++i) {
            d.rig.server.setReading(kSingleDipper, 0, (-2 - i) / 1000.0, -0.00005);
            d.rig.sample(500);
        }
        const auto rows = d.rig.rows("SELECT Record_no, LayerNo, Time, Layer_mm, Exp_ID, Dipper0, "
                                     "Dipper0_spd, Barrier0, Barrier0_spd, Balance0, Layer "
                                     "FROM LBDipRes ORDER BY rowid");
        ASSERT_EQ(int(rows.size()), c.rows);
        EXPECT_EQ(rows[0][0].toInt(), 1);
        EXPECT_EQ(rows[0][1].toInt(), 0);
        // The first row at once, timed from the surface.
        EXPECT_NEAR(rows[0][2].toDouble(), 0.5, 0.01);
        EXPECT_NEAR(rows[0][3].toDouble(), 2, 1e-9);
        EXPECT_EQ(rows.back()[0].toInt(), c.rows);
        // The devices raw: positions in m, speeds in m/s, the force in N.
        EXPECT_EQ(rows[0][4].toLongLong(), kExpId);
        const double devices[] = {-0.002, -0.00005, 0.1, 0.0001, -0.0005};
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(rows[0][5 + i].toDouble(), devices[i], 1e-12) << i;
        // 1 mm of the 19 from the stroke's top to its bottom.
        EXPECT_NEAR(rows[0][10].toDouble(), 1.0 / 19, 1e-12);
    }
}

TEST(SingleDipping, NoRowAboveTheSurfaceNorBelowTheLowerLimit) {
    SingleDip d;
    EngineRig::setRow(d.rig.dm->TblDev, {{"SampleInterval", 0}});
    d.setDipPar({{"UpperLimit", 5.0}});
    setDipper(d.rig, kSingleDipper, -19);
    startDipping(d.rig, -1);
    d.rig.samples(2);
    ASSERT_EQ(d.rig.engine->DipState, 3);
    EXPECT_EQ(double(*d.rig.engine->Dipper0Values.setPoint), 5); // up first, nearer the top
    for (double p : {-21.0, 0.5, 2.0, 4.0})
        setDipper(d.rig, kSingleDipper, p), d.rig.sample();
    EXPECT_TRUE(d.rig.rows("SELECT Record_no FROM LBDipRes").empty());
}

TEST(SingleDipping, StartInstallsTheRunRegulatorOnTheDipperItself) {
    SingleDip d;
    startDipping(d.rig, -1);
    d.rig.sample();
    const auto request = lastDipperRegulator(d.rig, 0xA8);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->word(0), 2);
    EXPECT_EQ(request->word(4), 21);
    EXPECT_EQ(request->word(12), 0xA8);
    const double expected[] = {0.3, 0.001, 1.667e-05, 1.0, -0.5, 0.2, 0.6};
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(request->real(16 + 8 * std::size_t(i)), expected[i], 1e-12) << i;
    EXPECT_TRUE(d.rig.engine->Dipper0Regulated);
    EXPECT_EQ(d.rig.views().mainWindow.panels[kPanelDipper1], "Dipping...");
    // The dipping graph: the first layer, the transfer, and trough 1's pressure around its
    // target of 20 mN/m.
    const GraphAxes& axes = d.rig.views().dipGraph.lastAxes;
    EXPECT_TRUE(axes.clear);
    EXPECT_EQ(axes.xItem, kDipLayerNo);
    EXPECT_EQ(axes.xMin, 0);
    EXPECT_EQ(axes.xMax, 1);
    EXPECT_EQ(axes.yItem, kDipTransfer);
    EXPECT_EQ(axes.yMin, -2);
    EXPECT_EQ(axes.yMax, 2);
    EXPECT_EQ(axes.y2Item, kDipPressure1);
    EXPECT_EQ(axes.y2Min, 15);
    EXPECT_EQ(axes.y2Max, 25);
}

TEST(SingleDipping, StopHoldsTheDipperAndShowsStopDown) {
    SingleDip d;
    startDipping(d.rig, -1);
    d.rig.samples(2);
    d.rig.views().dipperWindow.stopDown = false;
    d.rig.engine->DipRequest = 6;
    d.rig.sample();
    EXPECT_EQ(d.rig.engine->DipStepResult, 6);
    EXPECT_EQ(d.rig.engine->DipState, 0);
    EXPECT_FALSE(d.rig.engine->Dipper0Regulated);
    EXPECT_EQ(d.rig.views().mainWindow.panels[kPanelDipper1], "Idle...");
    EXPECT_TRUE(d.rig.views().dipperWindow.stopDown);
}

TEST(ManualDipper, UpDrivesToTheUpperSwitchThenHoldsAndZeroesWhenAsked) {
    for (int zeroAtStop : {0, 15}) {
        SCOPED_TRACE(zeroAtStop);
        SingleDip d;
        TExpDevModule& e = *d.rig.engine;
        e.Dipper0ZeroAtStop = zeroAtStop;
        e.Dipper0ManRequest = 7;
        d.rig.views().dipperWindow.dipperStopDown[0] = false;
        d.rig.sample();
        EXPECT_EQ(double(*e.Dipper0Values.setPoint), 500);
        EXPECT_EQ(double(*e.Dipper0Values.upperLimit), 100);
        EXPECT_EQ(d.rig.views().mainWindow.panels[kPanelDipper1], "Moving Up...");
        const auto request = lastDipperRegulator(d.rig, 0xA8);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->real(40), 0.6);
        // Unreadable is no switch; the lower switch is behind.
        for (int status : {-1, 4}) {
            setDipper(d.rig, kSingleDipper, 10, status);
            d.rig.sample();
            EXPECT_EQ(e.Dipper0ManState, 9);
        }
        setDipper(d.rig, kSingleDipper, 60, 2);
        d.rig.sample();
        EXPECT_EQ(e.Dipper0ManState, 6);
        EXPECT_FALSE(e.Dipper0Regulated);
        EXPECT_EQ(d.rig.countCommands(devlink::rkDevice, devlink::rcHold, 0xA8), 1);
        EXPECT_EQ(e.Dipper0ZeroAtStop, 0);
        d.rig.sample();
        EXPECT_EQ(e.Dipper0ManState, 0);
        EXPECT_EQ(d.rig.views().mainWindow.panels[kPanelDipper1], "Idle...");
        EXPECT_TRUE(d.rig.views().dipperWindow.dipperStopDown[0]);
        int zeroes = 0;
        for (const test::ReceivedRequest& r : d.rig.commands())
            zeroes += r.word(0) == devlink::rkCommand && r.word(12) == 0xA8 &&
                      r.word(20) == devlink::bcZero;
        EXPECT_EQ(zeroes, zeroAtStop == 15 ? 1 : 0);
    }
}

TEST(ManualDipper, DownDrivesBelowAndZeroRequestZeroes) {
    SingleDip d;
    TExpDevModule& e = *d.rig.engine;
    e.Dipper0ManRequest = 8;
    d.rig.sample();
    EXPECT_EQ(double(*e.Dipper0Values.setPoint), -500);
    EXPECT_EQ(d.rig.views().mainWindow.panels[kPanelDipper1], "Moving Down...");
    setDipper(d.rig, kSingleDipper, -100, 4);
    d.rig.samples(2);
    EXPECT_EQ(e.Dipper0ManState, 0);
    e.Dipper0ManRequest = 12;
    d.rig.sample();
    EXPECT_EQ(e.Dipper0ManState, 0);
    int zeroes = 0;
    for (const test::ReceivedRequest& r : d.rig.commands())
        zeroes +=
            r.word(0) == devlink::rkCommand && r.word(12) == 0xA8 && r.word(20) == devlink::bcZero;
    EXPECT_EQ(zeroes, 1);
}

// A grid of the dipping graph makes an older stroke current: the samples and the stroke's end
// still belong to the running stroke.
TEST(DippingRows, TheRunningStrokeGetsItsRowsWhateverRowIsCurrent) {
    SingleDip d;
    EngineRig::setRow(d.rig.dm->TblDev, {{"SampleInterval", 0}});
    d.setDipPar({{"NoOfLayers", 2}});
    startDipping(d.rig, -1);
    d.rig.samples(2);
    setDipper(d.rig, kSingleDipper, -20);
    d.rig.samples(3, 1000);
    ASSERT_EQ(d.rig.engine->DipState, 3);
    d.rig.dm->TblDipLay.first();
    d.rig.setBarrier(kBarrier0, 97);
    setDipper(d.rig, kSingleDipper, -10);
    d.rig.sample();
    d.rig.dm->TblDipLay.first();
    EXPECT_EQ(d.rig.views().dipGraph.lastPoint.asInteger("LayerNo"), 1);
    // Up stroke from -20: coated since the lower limit 2 x 26 x (20 - 10); the barrier 3 mm in.
    EXPECT_NEAR(d.rig.views().dipGraph.lastPoint.asDouble("CumTR"), 75 * 2 * -3.0 / 520, 1e-9);
    setDipper(d.rig, kSingleDipper, 0);
    d.rig.samples(3);
    const auto layers = d.layers();
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_NEAR(layers[0][3].toDouble(), 0, 1e-9); // the barrier did not move in stroke 0
    EXPECT_NEAR(layers[1][3].toDouble(), 75 * 2 * -3.0 / 1040, 1e-9);
}

// The ratio over the averaging length (2 mm), as the dipping graph gets it, looks back over
// the running stroke's own rows only: a new stroke starts afresh, its first rows with nothing
// of its own to average over.
TEST(DippingRows, EachStrokeAveragesItsTransferOverItsOwnRowsOnly) {
    SingleDip d;
    EngineRig::setRow(d.rig.dm->TblDev, {{"SampleInterval", 0}});
    d.setDipPar({{"NoOfLayers", 2}});
    startDipping(d.rig, -1);
    d.rig.samples(2);
    ASSERT_EQ(d.rig.engine->DipState, 4);
    // Down 2 mm a sample while the barrier closes in, then up again.
    double barrier = 100;
    const auto stepTo = [&](double position) {
        d.rig.setBarrier(kBarrier0, barrier -= 0.5);
        setDipper(d.rig, kSingleDipper, position);
        d.rig.sample();
    };
    for (double p = -2; p >= -20; p -= 2)
        stepTo(p);
    d.rig.samples(2);
    ASSERT_EQ(d.rig.engine->DipState, 3);
    std::vector<double> ratios;
    for (double p = -18; p <= -8; p += 2) {
        stepTo(p);
        const db::Record& point = d.rig.views().dipGraph.lastPoint;
        ASSERT_EQ(point.asInteger("LayerNo"), 1);
        ratios.push_back(point.asDouble("TR"));
    }
    EXPECT_EQ(ratios[0], 0);
    EXPECT_EQ(ratios[1], 0);
    EXPECT_EQ(ratios[2], 0);
    EXPECT_NE(ratios.back(), 0);
}

// "Nothing recorded yet!": a stroke row begun before any sample goes with the empty sample
// table, so the next Start does not give LayerNo 0 twice.
TEST(DippingRows, DiscardedEmptyTablesLeaveOneStrokeRowAfterTheNextStart) {
    SingleDip d;
    setDipper(d.rig, kSingleDipper, -18);
    d.setDipPar({{"NoOfLayers", 1}});
    startDipping(d.rig, -1);
    d.rig.samples(2);
    ASSERT_EQ(d.rig.engine->DipState, 3);
    ASSERT_TRUE(d.rig.engine->DipLayCreated);
    d.rig.engine->DipRequest = 6;
    d.rig.sample();
    d.rig.engine->discardDipTables();
    d.rig.engine->SetDipRunning(false);
    EXPECT_FALSE(d.rig.engine->DipLayCreated);
    EXPECT_TRUE(d.rig.rows("SELECT name FROM sqlite_master WHERE name LIKE 'LBDip%s'").empty());

    startDipping(d.rig, -1);
    d.rig.samples(2);
    setDipper(d.rig, kSingleDipper, 0);
    d.rig.samples(3);
    const auto layers = d.layers();
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0][0].toInt(), 0);
}

// The experiment deleted from the dipper window's Stop while trough 1 runs: no row for the
// deleted file, no new file, no error, and the trough ends with dipping.
TEST(DippingRows, ADeletedExperimentGetsNoRowsAndItsTroughEnds) {
    SingleDip d;
    EngineRig::setRow(d.rig.dm->TblDev, {{"SampleInterval", 0}});
    d.rig.setPar(0, {{"TargetType", 3}, {"TargetFwd", 100.0}, {"RecType", 1}});
    d.rig.go(0, kGoHold);
    d.rig.samples(4);
    ASSERT_EQ(d.rig.engine->Tr0.State, 14);
    startDipping(d.rig, -1);
    setDipper(d.rig, kSingleDipper, -5);
    d.rig.samples(3);
    ASSERT_TRUE(d.rig.engine->DipResCreated);
    const QString file = d.rig.dm->experimentFileName();

    d.rig.engine->DipRequest = 6;
    d.rig.prompt.answer(PromptButton::Yes);
    ASSERT_TRUE(d.rig.dm->DeleteExperiment());
    d.rig.samples(3);
    d.rig.engine->DipRequest = 11;
    d.rig.samples(4);
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(d.rig.engine->Tr0.State, 0);
    EXPECT_FALSE(d.rig.engine->Tr0.Running);
    EXPECT_FALSE(d.rig.engine->ExpRunning);
    // Only the question of the deletion.
    EXPECT_EQ(d.rig.prompt.messages().size(), 1)
        << d.rig.prompt.messages().join('\n').toStdString();
}

// "Keep pressure control after dipping": at the end of dipping the trough goes on holding its
// target, Start waits for it, the parameter tables nothing was recorded with leave the file,
// and a new experiment is asked for.
TEST(DippingEnd, KeptPressureControlLeavesTheTroughRunning) {
    SingleDip d;
    TExpDevModule& e = *d.rig.engine;
    EngineRig::setRow(d.rig.dm->TblDev, {{"SampleInterval", 0}});
    d.rig.setPar(0, {{"TargetType", 3}, {"TargetFwd", 100.0}, {"RecType", 1}});
    d.rig.go(0, kGoHold);
    d.rig.samples(4);
    ASSERT_EQ(e.Tr0.State, 14);
    d.setDipPar({{"NoOfLayers", 1}});
    e.KeepPressureControl = true;
    startDipping(d.rig, -1);
    d.samplesUntilIdle([&](int i) {
        if (i == 3)
            setDipper(d.rig, kSingleDipper, -20);
    });
    ASSERT_FALSE(e.DipRunning);
    StandInViews& v = d.rig.views();
    EXPECT_TRUE(e.Tr0.Running);
    EXPECT_EQ(e.Tr0.State, 14);
    EXPECT_TRUE(e.ExpRunning);
    EXPECT_FALSE((v.dipperWindow.conditions[{DipperEnabler::Method, "KeepBrr0"}]));
    EXPECT_TRUE((v.dipperWindow.conditions[{DipperEnabler::Method, "KeepBrr1"}]));
    EXPECT_TRUE((v.dipperWindow.conditions[{DipperEnabler::Start, "Dip"}]));
    EXPECT_TRUE(v.dipperWindow.stopDown);
    EXPECT_FALSE(v.dipperWindow.shown);
    EXPECT_EQ(v.mainWindow.panels[kPanelExperiment], "Select a new Experiment");
    // Another dipping experiment may be filled in while the barrier keeps its pressure.
    EXPECT_TRUE((v.mainWindow.conditions[{NewExpEnabler::Dipping, "Brr0"}]));
    EXPECT_FALSE((v.mainWindow.conditions[{NewExpEnabler::Isotherm, "Brr0"}]));
    std::vector<QString> tables;
    for (const QVariantList& row :
         d.rig.rows("SELECT name FROM sqlite_master WHERE name LIKE 'LB%Par' ORDER BY name"))
        tables.push_back(row[0].toString());
    EXPECT_EQ(tables, (std::vector<QString>{"LBDipPar", "LBTr0Par"}));
    d.rig.samples(2);
    EXPECT_EQ(e.Tr0.State, 14);
    EXPECT_TRUE(e.Tr0.Regulated);
    // The barrier still runs: the manual box stays held.
    EXPECT_EQ(d.rig.countCommands(devlink::rkDevice, devlink::rcResume, kManualBox), 0);
}

// With no trough running there is no pressure to keep: the experiment goes on and the window's
// methods and Start are free for the next dipping.
TEST(DippingEnd, KeptPressureControlWithNoTroughRunningLeavesTheWindowFree) {
    SingleDip d;
    d.setDipPar({{"NoOfLayers", 1}});
    d.rig.engine->KeepPressureControl = true;
    startDipping(d.rig, -1);
    d.samplesUntilIdle([&](int i) {
        if (i == 3)
            setDipper(d.rig, kSingleDipper, -20);
    });
    ASSERT_FALSE(d.rig.engine->DipRunning);
    StandInViews& v = d.rig.views();
    for (const char* keep : {"KeepBrr0", "KeepBrr1"})
        EXPECT_TRUE((v.dipperWindow.conditions[{DipperEnabler::Method, keep}])) << keep;
    EXPECT_EQ(v.mainWindow.panels[kPanelExperiment], "Running...");
}

namespace {

// Two troughs holding their targets in a dipping experiment with AutoDip ticked, the second
// trough one second after the first, WaitToDip 3 s.
struct AutoDipRig {
    AutoDipRig() {
        EngineRig::setRow(rig.dm->TblExp, {{"Program_ID", 1}});
        EngineRig::setRow(rig.dm->TblDipPar, {{"WaitToDip", 0.05}});
        rig.views().dipperWindow.autoDip = true;
        holdBothTroughsASecondApart(rig);
    }
    EngineRig rig;
};

} // namespace

// The first countdown presses Start; the second, which began a second later, never starts a
// run that is on, even with the box ticked again.
TEST(AutoDip, ACountdownNeverStartsARunThatIsOn) {
    AutoDipRig a;
    StandInDipperWindow& dipper = a.rig.views().dipperWindow;
    for (int i = 0; i < 10; ++i) {
        a.rig.sample(1000);
        if (dipper.starts == 1 && !a.rig.engine->DipRunning) {
            EXPECT_FALSE(dipper.autoDip) << "the countdown clears the box it ran for";
            // The window's Start: dipping runs; the operator ticks the box again.
            a.rig.engine->SetDipRunning(true);
            dipper.autoDip = true;
        }
    }
    EXPECT_EQ(a.rig.engine->Tr0.State, 14);
    EXPECT_EQ(a.rig.engine->Tr1.State, 14);
    EXPECT_EQ(dipper.starts, 1);
}

TEST(AutoDip, ClearingTheBoxEndsTheCountdowns) {
    AutoDipRig a;
    a.rig.samples(4, 1000);
    ASSERT_EQ(a.rig.engine->Tr1.State, 14);
    // At its target each trough hands over to the dipper window: its own windows close and its
    // own graph runs on time, the pressure around the target and the position just around its
    // own.
    StandInViews& v = a.rig.views();
    EXPECT_TRUE(v.dipperWindow.shown);
    for (int trough : {0, 1}) {
        SCOPED_TRACE(trough);
        EXPECT_EQ(v.barrierWindow[trough].closes, 1);
        const GraphAxes& axes = v.isoGraph[trough].lastAxes;
        const double held = kHeldPosition_mm[trough];
        EXPECT_EQ(axes.xItem, kIsoTime_s);
        EXPECT_EQ(axes.yItem, kIsoPressure);
        EXPECT_EQ(axes.yMin, held - 2);
        EXPECT_EQ(axes.yMax, held + 2);
        EXPECT_EQ(axes.y2Item, kIsoBarrier_mm);
        EXPECT_EQ(axes.y2Min, held - 1);
        EXPECT_EQ(axes.y2Max, held + 5);
        EXPECT_EQ(v.isoGraph[trough].resets, 1);
    }
    EXPECT_TRUE(a.rig.views().mainWindow.panels[kPanelDipper1].startsWith("Waiting"));
    a.rig.views().dipperWindow.autoDip = false;
    a.rig.samples(6, 1000);
    EXPECT_EQ(a.rig.views().dipperWindow.starts, 0);
    EXPECT_EQ(a.rig.views().mainWindow.panels[kPanelDipper1], "Idle");
    // Ticked again while the troughs hold on, the box brings no ended countdown back.
    a.rig.views().dipperWindow.autoDip = true;
    a.rig.samples(2, 1000);
    EXPECT_EQ(a.rig.views().dipperWindow.starts, 0);
}

// The program's own parameters, as a fresh installation loads them: Go/Hold compresses at
// 10 mm/min to 20 mN/m, points come once a second, the target is held at 5 mm/min either way,
// and AutoDip starts dipping after its 10 minutes.
TEST(AutoDip, TheDefaultsHoldTwentyMilliNewtonsAndDipAfterTenMinutes) {
    EngineRig rig;
    rig.dm->TblTr0Par.emptyTable();
    lbdata::appendDefaultRow(rig.dm->TblTr0Par);
    EngineRig::setRow(rig.dm->TblExp, {{"Program_ID", 1}});
    StandInViews& v = rig.views();
    v.dipperWindow.autoDip = true;
    rig.setPressure(kBalance0, 5);
    rig.go(0, kGoHold);
    rig.samples(4);
    ASSERT_EQ(rig.engine->Tr0.State, 12);
    EXPECT_EQ(double(*rig.engine->Barrier0Values.upperLimit), 10);
    EXPECT_EQ(double(*rig.engine->Barrier0Values.lowerLimit), 10);
    EXPECT_NEAR(double(*rig.engine->Barrier0Values.setPoint), -0.001 * 39.24 * 20, 1e-12);
    // Ten samples a quarter of a second apart: a point each second.
    const int before = v.isoGraph[0].points;
    rig.samples(10);
    EXPECT_EQ(v.isoGraph[0].points - before, 2);

    rig.setPressure(kBalance0, 20);
    rig.sample();
    ASSERT_EQ(rig.engine->Tr0.State, 14);
    rig.sample(1000);
    EXPECT_EQ(double(*rig.engine->Barrier0Values.upperLimit), 5);
    EXPECT_EQ(double(*rig.engine->Barrier0Values.lowerLimit), 5);
    EXPECT_EQ(v.mainWindow.panels[kPanelDipper1], "Waiting [599]");
    rig.sample(598000);
    EXPECT_EQ(v.mainWindow.panels[kPanelDipper1], "Waiting [1]");
    EXPECT_EQ(v.dipperWindow.starts, 0);
    rig.sample(1000);
    EXPECT_EQ(v.dipperWindow.starts, 1);
    EXPECT_FALSE(v.dipperWindow.autoDip);
}
