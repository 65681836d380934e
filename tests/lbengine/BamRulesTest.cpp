// The BAM's rules as the per-sample handler applies them: when it grabs by itself, what the
// lift's end switches ask for, and the lift's speed from the track bar.

#include "lbcontrol/engine/BamRules.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qdx::lbengine;

namespace {

// Minimum 1 mN/m, step 1 mN/m, interval 5 s; the trough records.
AutoGrabInputs recording(BamGrabOption option) {
    AutoGrabInputs in;
    in.option = option;
    in.autoGrabOn = true;
    in.troughRecording = true;
    in.startPressure = 1;
    in.pressureStep = 1;
    in.timeStep = 5;
    return in;
}

} // namespace

TEST(AutoGrab, ByPressureGrabsBeforeTheFirstRowThenOncePerStep) {
    AutoGrabInputs in = recording(BamGrabOption::ByPressure);
    const struct {
        double pressure;
        bool rowsRecorded;
        bool grab;
    } samples[] = {
        {0.5, false, false}, // not above the minimum
        {1.5, false, true},  // the first grab, before the first row
        {1.5, true, false},  {2.0, true, false},
        {2.6, true, true},   {std::nan(""), true, false}, // no pressure reads 0
        {3.5, true, false},  {3.6, true, true},
    };
    for (const auto& s : samples) {
        SCOPED_TRACE(s.pressure);
        in.pressure = s.pressure;
        in.rowsRecorded = s.rowsRecorded;
        in.now_s += 1;
        const AutoGrabStep step = autoGrabStep(in);
        EXPECT_TRUE(step.applies);
        EXPECT_EQ(step.grab, s.grab);
        in.lastPressure = step.lastPressure;
        in.lastTime = step.lastTime;
    }
}

// A trough without a pressure reads 0 mN/m: below a minimum of half a mN/m nothing is grabbed.
TEST(AutoGrab, NoPressureIsZero) {
    AutoGrabInputs in = recording(BamGrabOption::ByPressure);
    in.startPressure = 0.5;
    in.pressure = std::nan("");
    const AutoGrabStep step = autoGrabStep(in);
    EXPECT_TRUE(step.applies);
    EXPECT_EQ(step.pressure, 0);
    EXPECT_FALSE(step.grab);
}

TEST(AutoGrab, ByTimeGrabsOncePerInterval) {
    AutoGrabInputs in = recording(BamGrabOption::ByTime);
    in.pressure = 10;
    in.now_s = 1000;
    AutoGrabStep step = autoGrabStep(in);
    EXPECT_TRUE(step.grab);
    EXPECT_EQ(step.lastTime, 1000);
    in.lastTime = step.lastTime;
    in.lastPressure = step.lastPressure;
    in.rowsRecorded = true;
    for (double now : {1001.0, 1004.0}) {
        in.now_s = now;
        EXPECT_FALSE(autoGrabStep(in).grab) << now;
    }
    in.now_s = 1005;
    step = autoGrabStep(in);
    EXPECT_TRUE(step.grab);
    EXPECT_EQ(step.lastTime, 1005);
}

TEST(AutoGrab, OnlyWithAnAutomaticOptionSwitchedOnWhileTheTroughRecords) {
    AutoGrabInputs manual = recording(BamGrabOption::Manual);
    AutoGrabInputs off = recording(BamGrabOption::ByPressure);
    off.autoGrabOn = false;
    AutoGrabInputs idle = recording(BamGrabOption::ByTime);
    idle.troughRecording = false;
    for (AutoGrabInputs in : {manual, off, idle}) {
        in.pressure = 20;
        in.lastPressure = 7;
        const AutoGrabStep step = autoGrabStep(in);
        EXPECT_FALSE(step.applies);
        EXPECT_FALSE(step.grab);
        EXPECT_EQ(step.lastPressure, 7);
    }
}

TEST(LiftAction, TheSwitchAheadStopsAndTheSwitchBehindIsLeft) {
    const struct {
        int status;
        int direction;
        bool stopDown;
        bool pressStop;
        double move; // 0: none
    } cases[] = {
        {2, 1, false, true, 0},
        {2, 1, true, false, 0},
        {4, -1, false, true, 0},
        {2, -1, false, false, -0.001},
        {4, 1, false, false, 0.001},
        {6, 1, false, true, 0.001},
        {0, 1, false, false, 0},
        {2, 0, false, false, 0},
        {-1, 1, false, false, 0},
        {-1, -1, false, false, 0},
        // Bits beside the two switches are no switch.
        {1, 1, false, false, 0},
        {1, -1, false, false, 0},
        {8, 1, false, false, 0},
        {8, -1, false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.status << " " << c.direction);
        const LiftAction action = liftAction(c.status, c.direction, c.stopDown, 0.001);
        EXPECT_EQ(action.pressStop, c.pressStop);
        EXPECT_EQ(action.sendMove, c.move != 0);
        EXPECT_EQ(action.moveSpeed, c.move);
    }
}

TEST(LiftSpeed, IsATenthOfTheMaximumPerTrackBarStep) {
    EXPECT_DOUBLE_EQ(liftSpeed(1, 0.002), 0.0002);
    EXPECT_DOUBLE_EQ(liftSpeed(3, 0.002), 0.0006);
    EXPECT_DOUBLE_EQ(liftSpeed(10, 0.002), 0.002);
}
