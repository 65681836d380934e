// The barrier machines on the scripted server, sample by sample: waits, regulators, legs and
// cycles, recording options, oscillation, manual moves.

#include "devlink/BusCommand.h"
#include "tests/lbengine/EngineRig.h"

#include <gtest/gtest.h>

using namespace qdx;
using namespace qdx::lbengine;
using namespace qdx::lbengine::testing;
using devlink::rcInstallRegulator;
using devlink::rkController;

namespace {

// The last regulator installed on a device.
std::optional<test::ReceivedRequest> lastRegulator(const EngineRig& rig, int address) {
    std::optional<test::ReceivedRequest> found;
    for (const test::ReceivedRequest& r : rig.commands()) {
        if (r.word(0) == rkController && r.word(4) == rcInstallRegulator && r.word(8) == address)
            found = r;
    }
    return found;
}

// The speeds of the MOVE commands sent to a device, in order.
std::vector<double> moves(const EngineRig& rig, int address) {
    std::vector<double> speeds;
    for (const test::ReceivedRequest& r : rig.commands()) {
        if (r.word(0) == devlink::rkCommand && r.word(4) == devlink::rcCommands &&
            r.word(12) == address && r.word(20) == devlink::bcMove)
            speeds.push_back(r.real(24));
    }
    return speeds;
}

// Status and Record_no of the trough's rows, in order.
std::vector<std::pair<int, int>> statusRows(const EngineRig& rig, const char* table = "LBTr0Res") {
    std::vector<std::pair<int, int>> rows;
    for (const QVariantList& row :
         rig.rows(QStringLiteral("SELECT Status, Record_no FROM %1 ORDER BY rowid").arg(table)))
        rows.emplace_back(row[0].toInt(), row[1].toInt());
    return rows;
}

// One sample with the barrier where the running leg drives it: forward_mm while compressing,
// backward_mm while expanding.
void sampleAtLegTarget(EngineRig& rig, double forward_mm, double backward_mm,
                       std::int64_t advance_ms = 250) {
    if (rig.engine->Tr0.State == 12)
        rig.setBarrier(kBarrier0, forward_mm);
    if (rig.engine->Tr0.State == 13)
        rig.setBarrier(kBarrier0, backward_mm);
    rig.sample(advance_ms);
}

int countStatus(const std::vector<std::pair<int, int>>& rows, int status) {
    return int(std::count_if(rows.begin(), rows.end(),
                             [status](const auto& row) { return row.first == status; }));
}

} // namespace

TEST(BarrierRun, WaitBeforeGoCountsDownInWholeSecondsThenStarts) {
    EngineRig rig;
    rig.setPar(0, {{"WaitBefore", 1.0}, {"TargetType", 3}, {"TargetFwd", 50.0}});
    rig.go(0);
    rig.sample(200);
    EXPECT_EQ(rig.engine->Tr0.State, 24);
    EXPECT_EQ(rig.views().mainWindow.panels[kPanelTrough1], "Waiting...");
    rig.sample(1000);
    EXPECT_EQ(rig.views().mainWindow.panels[kPanelTrough1], "Waiting [59]");
    EXPECT_EQ(rig.engine->Tr0.StepResult, -24);
    rig.sample(58000);
    EXPECT_EQ(rig.engine->Tr0.State, 24);
    rig.sample(1000);
    EXPECT_EQ(rig.engine->Tr0.State, 2);
}

// Each trough on its own balance, with the wetted length of its own plate.
TEST(BarrierRun, APressureTargetInstallsTheBalanceRegulator) {
    for (int trough : {0, 1}) {
        SCOPED_TRACE(trough);
        EngineRig rig;
        const int balance = trough == 0 ? kBalance0 : kBalance1;
        const double length = EngineRig::wettedLength(balance);
        const devlink::SetValues& values =
            trough == 0 ? rig.engine->Barrier0Values : rig.engine->Barrier1Values;
        rig.setPressure(balance, 0);
        // Limits a manual move left: the new regulator must not start with them.
        *values.upperLimit = 200;
        *values.lowerLimit = 200;
        rig.go(trough);
        rig.samples(3);
        ASSERT_EQ(rig.engine->trough(trough).State, 12);
        EXPECT_EQ(double(*values.upperLimit), 0);
        EXPECT_EQ(double(*values.lowerLimit), 0);
        const auto request = lastRegulator(rig, 0xA0 + trough);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->word(12), 0x90 + trough);
        // Gain 1 x (-1000 k') x 0.5 / the wetted length with k' = 1 on a symmetric trough.
        const double expected[] = {-500 / length, 0.001, 1.667e-05, 1.0, -0.5, 0.2, 0.6};
        for (int i = 0; i < 7; ++i)
            EXPECT_NEAR(request->real(16 + 8 * std::size_t(i)), expected[i], 1e-12) << i;
        EXPECT_EQ(rig.views().mainWindow.panels[trough == 0 ? kPanelTrough1 : kPanelTrough2],
                  "Compressing...");
        EXPECT_EQ(rig.views().mainWindow.panels[kPanelExperiment], "Running...");
        // The next leg sample: rate 10 mm/min both ways, 20 mN/m as a force on the plate.
        rig.sample();
        EXPECT_EQ(double(*values.upperLimit), 10);
        EXPECT_EQ(double(*values.lowerLimit), 10);
        EXPECT_NEAR(double(*values.setPoint), -0.001 * length * 20, 1e-12);
    }
}

TEST(BarrierRun, ManualMovesDriveTheBarrierOnItselfUntilTheEndSwitch) {
    struct Case {
        int trough;
        int request;
        double setPoint;
        int panel;
        const char* text;
    };
    const Case cases[] = {
        {0, kRequestForward, 1000, kPanelTrough1, "Moving Fwd..."},
        {0, kRequestBackward, -1000, kPanelTrough1, "Moving Bwd..."},
        {1, kRequestForward, 1000, kPanelExperiment, "Barrier2 Moving Forward"},
        {1, kRequestBackward, -1000, kPanelExperiment, "Barrier2 Moving Backward"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EngineRig rig;
        // Each barrier moves at its own maximum speed.
        rig.views().mainWindow.caps.Barrier1MaxSpeed = 150;
        const int address = 0xA0 + c.trough;
        TroughRun& run = rig.engine->trough(c.trough);
        run.GoKind = kGoManual;
        run.Request = c.request;
        rig.sample();
        const auto request = lastRegulator(rig, address);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->word(12), address);
        const double expected[] = {0.5, 0.001, 1.667e-05, 0.6, -0.5, 0.2, 0.6};
        for (int i = 0; i < 7; ++i)
            EXPECT_NEAR(request->real(16 + 8 * std::size_t(i)), expected[i], 1e-12) << i;
        devlink::Device* barrier = c.trough == 0 ? rig.engine->Barrier0 : rig.engine->Barrier1;
        EXPECT_EQ(double(barrier->Record()->setPoint), c.setPoint);
        EXPECT_EQ(double(barrier->Record()->upperLimit), c.trough == 0 ? 200 : 150);
        EXPECT_EQ(rig.views().mainWindow.panels[c.panel], c.text);
        EXPECT_EQ(run.State, 8);

        const int switchAhead = c.setPoint > 0 ? kCompressionEndSwitch : kExpansionEndSwitch;
        rig.setBarrier(c.trough == 0 ? kBarrier0 : kBarrier1, 0, 0, switchAhead);
        rig.sample();
        // Held in the sample that sees the switch, not pushed on against it.
        EXPECT_EQ(rig.countCommands(devlink::rkDevice, devlink::rcHold, address), 1);
        EXPECT_FALSE(run.Regulated);
        rig.sample();
        EXPECT_EQ(run.State, 0);
        EXPECT_GE(rig.countCommands(devlink::rkDevice, devlink::rcHold, address), 1);
        EXPECT_EQ(rig.views().mainWindow.panels[c.trough == 0 ? kPanelTrough1 : kPanelTrough2],
                  "Idle");
        EXPECT_TRUE(rig.views().barrierWindow[c.trough].stopDown);
    }
}

// ZeroPos zeroes the trough's own barrier, ZeroBal its own balance, and nothing else.
TEST(BarrierRun, ZeroingZeroesTheTroughsOwnBarrierOrBalance) {
    struct Case {
        int trough;
        int request;
        int address;
    };
    const Case cases[] = {{0, kRequestZeroPos, 0xA0},
                          {0, kRequestZeroBal, 0x90},
                          {1, kRequestZeroPos, 0xA1},
                          {1, kRequestZeroBal, 0x91}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("trough %1 request %2").arg(c.trough).arg(c.request).toStdString());
        EngineRig rig;
        rig.engine->trough(c.trough).Request = c.request;
        rig.sample();
        std::vector<int> zeroed;
        for (const test::ReceivedRequest& r : rig.commands()) {
            if (r.word(0) == devlink::rkCommand && r.word(20) == devlink::bcZero)
                zeroed.push_back(r.word(12));
        }
        EXPECT_EQ(zeroed, std::vector<int>{c.address});
        EXPECT_EQ(rig.engine->trough(c.trough).State, 0);
    }
}

TEST(BarrierRun, ThreeCyclesCompressExpandCompressAndEnd) {
    EngineRig rig;
    rig.setPar(0, {{"TargetType", 3},
                   {"TargetFwd", 50.0},
                   {"TargetBwd", 10.0},
                   {"NoOfCycles", 3},
                   {"RecType", 1}});
    rig.setBarrier(kBarrier0, 10);
    rig.go(0);
    std::vector<int> steps;
    for (int i = 0; i < 40 && rig.engine->Tr0.Running; ++i) {
        sampleAtLegTarget(rig, 50, 10);
        const int result = rig.engine->Tr0.StepResult;
        if (result > 0 && (steps.empty() || steps.back() != result))
            steps.push_back(result);
    }
    EXPECT_EQ(steps, (std::vector<int>{24, 2, 12, 17, 13, 17, 12, 11}));
    EXPECT_EQ(rig.engine->Tr0.State, 0);
    EXPECT_FALSE(rig.engine->Tr0.Running);
    EXPECT_EQ(rig.engine->Tr0.CycleCount, 3);
    // The manual box's keys move nothing while the run lasts.
    EXPECT_EQ(rig.countCommands(devlink::rkDevice, devlink::rcHold, kManualBox), 1);
    EXPECT_EQ(rig.countCommands(devlink::rkDevice, devlink::rcResume, kManualBox), 1);
}

// A leg to a pressure target goes on until the pressure is within 0.1 mN/m of it: the
// compression from below, the expansion from above; the last leg ends the part.
TEST(BarrierRun, APressureLegGoesOnUntilItsTargetIsWithinATenth) {
    EngineRig rig;
    rig.setPar(0, {{"TargetType", 0},
                   {"TargetFwd", 20.0},
                   {"TargetBwd", 10.0},
                   {"NoOfCycles", 2},
                   {"DelayFwd", 0.0}});
    rig.setPressure(kBalance0, 5);
    rig.go(0);
    rig.samples(3);
    ASSERT_EQ(rig.engine->Tr0.State, 12);
    struct Step {
        double pressure;
        int state;
    };
    const Step steps[] = {{19.8, 12}, {19.95, 17}, {19.95, 13}, {19.95, 13}, {10.2, 13}};
    for (const Step& s : steps) {
        rig.setPressure(kBalance0, s.pressure);
        rig.sample();
        EXPECT_EQ(rig.engine->Tr0.State, s.state) << s.pressure;
    }
    rig.setPressure(kBalance0, 10.05);
    rig.sample();
    EXPECT_FALSE(rig.engine->Tr0.Running);
    EXPECT_EQ(rig.engine->Tr0.CycleCount, 2);
}

TEST(BarrierRun, EachRecordingOptionRecordsItsPartOfAGoHold) {
    struct Case {
        int recType;
        int beforeTarget; // rows of Status 1
        int fromTarget;   // rows of Status 2
    };
    // Three samples short of the target, the one that reaches it, three holding it.
    // From the target, Rec On comes with the sample after it and records from the next.
    const Case cases[] = {{0, 3, 1}, {1, 3, 4}, {2, 0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recType);
        EngineRig rig;
        EngineRig::setRow(rig.dm->TblDev, {{"SampleInterval", 0}});
        rig.setPar(0, {{"TargetType", 3}, {"TargetFwd", 50.0}, {"RecType", c.recType}});
        rig.setBarrier(kBarrier0, 0);
        rig.go(0, kGoHold);
        rig.samples(6);
        rig.setBarrier(kBarrier0, 50);
        rig.samples(4);
        EXPECT_EQ(rig.engine->Tr0.State, 14);
        const auto rows = statusRows(rig);
        EXPECT_EQ(countStatus(rows, 1), c.beforeTarget);
        EXPECT_EQ(countStatus(rows, 2), c.fromTarget);
    }
}

TEST(BarrierRun, RowsAreAtLeastAFifthOfASecondApartAndNumberedAcrossGos) {
    EngineRig rig;
    EngineRig::setRow(rig.dm->TblDev, {{"SampleInterval", 0}});
    rig.setPar(0, {{"TargetType", 3}, {"TargetFwd", 50.0}, {"RecType", 1}});
    rig.setBarrier(kBarrier0, 0);
    rig.go(0, kGoHold);
    rig.samples(3);
    rig.samples(10, 100);
    rig.setBarrier(kBarrier0, 50);
    rig.samples(10, 100);
    ASSERT_EQ(rig.engine->Tr0.State, 14);
    // The barrier stops without ending the part, and goes again.
    rig.engine->Tr0.Request = kRequestStop;
    rig.sample();
    rig.setBarrier(kBarrier0, 0);
    rig.go(0, kGoHold);
    rig.samples(3);
    rig.samples(5, 100);

    const auto rows = rig.rows("SELECT Time, Status, Record_no FROM LBTr0Res ORDER BY rowid");
    ASSERT_GE(rows.size(), 6u);
    int lastStatus = 1;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i][2].toInt(), int(i) + 1);
        // Time starts again with each Go.
        if (i > 0 && rows[i][0].toDouble() > rows[i - 1][0].toDouble()) {
            EXPECT_GE(rows[i][0].toDouble() - rows[i - 1][0].toDouble(), 0.2);
        }
        lastStatus = std::max(lastStatus, rows[i][1].toInt());
    }
    EXPECT_EQ(rows.front()[1].toInt(), 1);
    EXPECT_EQ(lastStatus, 2);
}

TEST(BarrierRun, AnOscillationSendsItsSpeedEverySecondSampleAndEndsAfterItsCycles) {
    EngineRig rig;
    rig.setPar(0, {{"CompType", 3},
                   {"TargetType", 3},
                   {"TargetFwd", 0.0},
                   {"Par1Fwd", 100.0},
                   {"Par2Fwd", 10.0},
                   {"Par3Fwd", 0.0},
                   {"NoOfCycles", 3}});
    rig.setBarrier(kBarrier0, 0);
    rig.go(0);
    rig.samples(4);
    ASSERT_EQ(rig.engine->Tr0.State, 21);
    rig.sample();
    ASSERT_EQ(rig.engine->Tr0.State, 22);
    EXPECT_EQ(rig.views().mainWindow.panels[kPanelTrough1], "Oscillating...");
    // On time, the position 10 mm either side of where the barrier stands.
    const GraphAxes& axes = rig.views().isoGraph[0].lastAxes;
    EXPECT_EQ(axes.xItem, kIsoTime_s);
    EXPECT_EQ(axes.y2Min, -10);
    EXPECT_EQ(axes.y2Max, 10);
    EXPECT_NEAR(rig.engine->Tr0.OscLength, 324, 1e-9);
    rig.sample(0);
    EXPECT_NEAR(rig.engine->Tr0.OscAmplitude, 16.2, 1e-9);
    std::vector<double> speeds = moves(rig, 0xA0);
    ASSERT_EQ(speeds.size(), 1u);
    EXPECT_NEAR(speeds[0], 0.0101788, 1e-7);

    rig.sample();
    EXPECT_EQ(moves(rig, 0xA0).size(), 1u);
    rig.sample();
    EXPECT_EQ(moves(rig, 0xA0).size(), 2u);

    int samples = 0;
    while (rig.engine->Tr0.Running && samples++ < 200)
        rig.sample();
    EXPECT_FALSE(rig.engine->Tr0.Running);
    EXPECT_GT(rig.engine->Tr0.OscElapsed, 30);
    EXPECT_LT(rig.engine->Tr0.OscElapsed, 31);
}

TEST(BarrierRun, OneCycleOscillatesUntilStop) {
    EngineRig rig;
    rig.setPar(0, {{"CompType", 3},
                   {"TargetType", 3},
                   {"TargetFwd", 0.0},
                   {"Par3Fwd", 0.0},
                   {"Par1Fwd", 100.0},
                   {"NoOfCycles", 1}});
    rig.setBarrier(kBarrier0, 0);
    rig.go(0);
    rig.samples(6);
    ASSERT_EQ(rig.engine->Tr0.State, 22);
    rig.samples(10, 10000);
    EXPECT_EQ(rig.engine->Tr0.State, 22);
    EXPECT_TRUE(rig.engine->Tr0.Running);
}

TEST(BarrierRun, TheRateRelativeToTheRemainingAreaStartsFromTheLivePosition) {
    EngineRig rig;
    rig.setPar(0, {{"CompType", 2}, {"TargetType", 3}, {"TargetFwd", 100.0}, {"RecType", 3}});
    rig.setBarrier(kBarrier0, 50);
    rig.go(0);
    rig.samples(4);
    ASSERT_EQ(rig.engine->Tr0.State, 12);
    EXPECT_FALSE(rig.engine->Tr0.RowsRecorded);
    // 10 % of (324 - 2 x 50) / 2 mm per minute.
    EXPECT_NEAR(double(*rig.engine->Barrier0Values.upperLimit), 11.2, 1e-9);
    rig.setBarrier(kBarrier0, 62);
    rig.sample();
    EXPECT_NEAR(double(*rig.engine->Barrier0Values.upperLimit), 10, 1e-9);
}

// Each balance's reading in its own column, and the trough's own barrier: its position (m) as
// Barrier, its speed (m/s) as Barrier_spd.
TEST(BarrierRun, RowsCarryTheBalancesTheirUsageGivesTheTrough) {
    struct Case {
        int usage;
        int trough;
        bool balance0;
        bool balance1;
    };
    const Case cases[] = {
        {0, 0, true, false}, {1, 0, true, true}, {1, 1, false, false}, {2, 1, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("usage %1 trough %2").arg(c.usage).arg(c.trough).toStdString());
        EngineRig rig;
        EngineRig::setRow(rig.dm->TblDev, {{"BalUsage", c.usage}, {"SampleInterval", 0}});
        rig.setPar(c.trough, {{"TargetType", 3}, {"TargetFwd", 50.0}, {"RecType", 1}});
        rig.setPressure(kBalance0, 5);
        rig.setPressure(kBalance1, 7);
        rig.setBarrier(kBarrier0, 20, 0.0001);
        rig.setBarrier(kBarrier1, 30, 0.0002);
        rig.go(c.trough, kGoHold);
        rig.samples(5);
        const auto rows =
            rig.rows(QStringLiteral("SELECT Balance0, Balance1, Barrier, Barrier_spd FROM %1")
                         .arg(c.trough == 0 ? "LBTr0Res" : "LBTr1Res"));
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(!rows[0][0].isNull(), c.balance0);
        EXPECT_EQ(!rows[0][1].isNull(), c.balance1);
        if (c.balance0) {
            EXPECT_NEAR(rows[0][0].toDouble(), -5 * 39.24e-6, 1e-12);
        }
        if (c.balance1) {
            EXPECT_NEAR(rows[0][1].toDouble(), -7 * kWettedLength1_mm * 1e-6, 1e-12);
        }
        EXPECT_NEAR(rows[0][2].toDouble(), c.trough == 0 ? 0.020 : 0.030, 1e-12);
        EXPECT_NEAR(rows[0][3].toDouble(), c.trough == 0 ? 0.0001 : 0.0002, 1e-12);
    }
}

// Between legs the wait after a compression is DelayFwd, after an expansion DelayBwd.
TEST(BarrierRun, TheWaitAfterACompressionIsDelayFwdAndAfterAnExpansionDelayBwd) {
    EngineRig rig;
    rig.setPar(0, {{"TargetType", 3},
                   {"TargetFwd", 50.0},
                   {"TargetBwd", 10.0},
                   {"NoOfCycles", 3},
                   {"DelayFwd", 2.0},
                   {"DelayBwd", 5.0}});
    rig.setBarrier(kBarrier0, 10);
    rig.go(0);
    std::vector<int> waits; // samples a second apart that ended in the wait, per wait
    int inWait = 0;
    for (int i = 0; i < 60 && rig.engine->Tr0.Running; ++i) {
        sampleAtLegTarget(rig, 50, 10, 1000);
        if (rig.engine->Tr0.State == 17) {
            ++inWait;
        } else if (inWait > 0) {
            waits.push_back(inWait);
            inWait = 0;
        }
    }
    EXPECT_EQ(waits, (std::vector<int>{2, 5}));
    EXPECT_FALSE(rig.engine->Tr0.Running);
}

// A linear compression drives the pressure from where it stood at the start at RateFwd mN/m a
// minute, at most Par1Fwd mm/min; a pause holds the ramp, which then goes on from where it
// stood, up to the target.
TEST(BarrierRun, ALinearCompressionRampsThePressureAndAPauseHoldsTheRamp) {
    EngineRig rig;
    rig.setPar(0, {{"CompType", 1},
                   {"TargetType", 0},
                   {"TargetFwd", 30.0},
                   {"RateFwd", 6.0},
                   {"Par1Fwd", 50.0}});
    rig.setPressure(kBalance0, 5);
    rig.go(0);
    rig.samples(3);
    ASSERT_EQ(rig.engine->Tr0.State, 12);
    const auto rampPressure = [&] {
        return double(*rig.engine->Barrier0Values.setPoint) / (-0.001 * 39.24);
    };
    struct Step {
        std::int64_t advance_ms;
        bool paused;
        double pressure; // mN/m
    };
    const Step steps[] = {
        {10000, false, 6}, {60000, true, 6}, {10000, false, 7}, {600000, false, 30}};
    for (const Step& s : steps) {
        rig.engine->Tr0.Paused = s.paused;
        rig.sample(s.advance_ms);
        EXPECT_NEAR(rampPressure(), s.pressure, 1e-3) << s.advance_ms;
        EXPECT_EQ(double(*rig.engine->Barrier0Values.upperLimit), 50);
    }
    EXPECT_EQ(rig.engine->Tr0.State, 12);
}

// The start scales the trough's own graph for its target from where its barrier stands: the
// molecular area (or the area without molecules) up to a tenth beyond the current value, the
// target's quantity from nine tenths of the target; a pressure target scales the pressure.
TEST(BarrierRun, TheStartScalesTheTroughsGraphForItsTarget) {
    struct Case {
        int trough;
        int targetType;
        bool molecules;
        int xItem;
        double xMin;
        double xMax;
        double yMax;
    };
    // Trough 1 at 50 mm: 16800 mm², 6.023e15 molecules; trough 2 at 30 mm: 19800 mm², twice
    // as many.
    const double mma0 = 1e14 * 16800 / 6.023e15;
    const double mma1 = 1e14 * 19800 / 1.2046e16;
    const Case cases[] = {
        {0, 0, true, kIsoMma_A2, 0, 1.1 * mma0, 1.1 * 40},
        {0, 0, false, kIsoArea_cm2, 0, 1.1 * 168, 1.1 * 40},
        {1, 0, true, kIsoMma_A2, 0, 1.1 * mma1, 1.1 * 40},
        {0, 1, true, kIsoMma_A2, 0.9 * 40, 1.1 * mma0, 75},
        {1, 1, true, kIsoMma_A2, 0.9 * 40, 1.1 * mma1, 75},
        {1, 2, true, kIsoArea_cm2, 0.9 * 40, 1.1 * 198, 75},
        {1, 3, true, kIsoBarrier_mm, 0, 1.1 * 40, 75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("trough %1 target %2").arg(c.trough).arg(c.targetType).toStdString());
        EngineRig rig;
        if (c.molecules)
            rig.spreadBothSubstances();
        rig.setPar(c.trough, {{"TargetType", c.targetType}, {"TargetFwd", 40.0}});
        rig.setBarrier(kBarrier0, 50);
        rig.setBarrier(kBarrier1, 30);
        rig.go(c.trough);
        rig.samples(3);
        ASSERT_EQ(rig.engine->trough(c.trough).State, 12);
        const GraphAxes& axes = rig.views().isoGraph[c.trough].lastAxes;
        EXPECT_TRUE(axes.clear);
        EXPECT_EQ(axes.xItem, c.xItem);
        EXPECT_NEAR(axes.xMin, c.xMin, 1e-9);
        EXPECT_NEAR(axes.xMax, c.xMax, 1e-9);
        EXPECT_EQ(axes.yItem, kIsoPressure);
        EXPECT_EQ(axes.yMin, -1);
        EXPECT_NEAR(axes.yMax, c.yMax, 1e-9);
        EXPECT_EQ(rig.views().isoGraph[1 - c.trough].lastAxes.xItem, -1);
    }
}

// What the remote control reads of trough 1: from its barrier's status and speed (not its
// position), its pause and the pressure around its target.
TEST(BarrierRun, TheRemoteStateOfTroughOneFollowsItsBarrierAndTarget) {
    EngineRig rig;
    rig.setPressure(kBalance0, 5);
    rig.go(0, kGoHold);
    rig.samples(4);
    ASSERT_EQ(rig.engine->Tr0.State, 12);
    struct Case {
        double position_mm;
        double speed_mps;
        int status;
        double pressure;
        bool paused;
        int state; // of the machine after the sample
        int code;
    };
    const Case cases[] = {
        {60, 1e-4, 0, 5, false, 12, 2},      // compressing
        {60, -1e-4, 0, 5, false, 12, 3},     // expanding, the barrier still forward of 0
        {-60, 1e-4, 0, 5, false, 12, 2},     // compressing behind 0
        {60, 1e-4, 0, 5, true, 12, 1},       // paused
        {60, 1e-4, 0, 20.05, false, 14, 4},  // within a tenth of the target
        {60, -1e-4, 0, 19.85, false, 14, 3}, // held, drifting off the target
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        rig.engine->Tr0.Paused = c.paused;
        rig.setBarrier(kBarrier0, c.position_mm, c.speed_mps, c.status);
        rig.setPressure(kBalance0, c.pressure);
        rig.sample();
        ASSERT_EQ(rig.engine->Tr0.State, c.state);
        EXPECT_EQ(rig.engine->Tr0BarrierState(), c.code);
    }
    rig.engine->Tr0.Paused = false;
    rig.engine->Tr0.Request = kRequestStop;
    rig.sample();
    ASSERT_EQ(rig.engine->Tr0.State, 0);
    EXPECT_EQ(rig.engine->Tr0BarrierState(), 0);
    rig.setBarrier(kBarrier0, 60, 0, 2);
    rig.sample();
    EXPECT_EQ(rig.engine->Tr0BarrierState(), 5);
}
