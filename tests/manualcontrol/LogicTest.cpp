// What the manual-control program decides without a window or a link: readout scales, speeds,
// end switches, the head's indicators, the wiring plans, the temperature and dispenser laws,
// the numbers read from edits and the parameter table.

#include "manualcontrol/logic/BalanceScale.h"
#include "manualcontrol/logic/DeviceWiring.h"
#include "manualcontrol/logic/DispenserControl.h"
#include "manualcontrol/logic/DriveRules.h"
#include "manualcontrol/logic/HeadIndicators.h"
#include "manualcontrol/logic/NumberText.h"
#include "manualcontrol/logic/TempControl.h"
#include "manualcontrol/logic/TempPar.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "tests/db/DbTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

using namespace qdx::manlogic;

namespace {
// Quiet NaN stands for "no value": an unreadable head state, an unreadable water temperature, or a
// dispenser target that is not set.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
} // namespace

TEST(Readouts, BalanceFactorsFollowThePlateAndTheUnitChosen) {
    // The factor -25484.1998... is -1000000 / 39.24, the same value the full-layout wiring case
    // builds as plate0, so a balance with a plate reads in mN/m with display unit 1.
    const BalanceScale pressure = balanceReadoutScale(false, 39.24);
    EXPECT_DOUBLE_EQ(pressure.factor, -25484.199796126399);
    EXPECT_EQ(pressure.caption, "[mN/m]");
    EXPECT_EQ(pressure.displayUnit, 1);
    // A perimeter of 0 switches the readout from pressure to force: a flat factor of -1000,
    // caption mN, display unit 2.
    const BalanceScale force = balanceReadoutScale(false, 0.0);
    EXPECT_EQ(force.factor, -1000.0);
    EXPECT_EQ(force.caption, "[mN]");
    EXPECT_EQ(force.displayUnit, 2);
    // In mass mode the perimeter does not matter: 0 and 39.24 both give factor 101937 and mg. The
    // display unit is not checked here.
    for (const double perimeter : {0.0, 39.24}) {
        const BalanceScale mass = balanceReadoutScale(true, perimeter);
        EXPECT_EQ(mass.factor, 101937.0);
        EXPECT_EQ(mass.caption, "[mg]");
    }
}

TEST(Readouts, SpeedsComeFromTheDriveLimitsAndTheTrackBar) {
    const auto scale = speedScale(10667, 10667, 3.2e6);
    ASSERT_TRUE(scale);
    // positive × 60000 = 200.00625 means positive is 0.0033334375, which is 10667 / 3.2e6 with
    // these arguments.
    EXPECT_DOUBLE_EQ(scale->positive * 60000.0, 200.00625);
    EXPECT_DOUBLE_EQ(scale->negative, -scale->positive);
    // A zero third argument gives no scale at all.
    EXPECT_FALSE(speedScale(10667, 10667, 0.0));
    // The slowest track position gives a tenth of the full scale in each direction. The fastest
    // gives the full scale exactly, so EXPECT_EQ is used instead of an approximate compare.
    const SpeedScale slowest = trackSpeeds(kTrackMin, *scale);
    EXPECT_DOUBLE_EQ(slowest.positive, 0.1 * scale->positive);
    EXPECT_DOUBLE_EQ(slowest.negative, 0.1 * scale->negative);
    const SpeedScale fastest = trackSpeeds(kTrackMax, *scale);
    EXPECT_EQ(fastest.positive, scale->positive);
    EXPECT_EQ(fastest.negative, scale->negative);
}

TEST(Readouts, AnEndSwitchStopsTheDriveRunningIntoItAndRepeatsTheMoveAwayFromIt) {
    struct Case {
        int status;
        int direction;
        bool stopDown;
        TravelAction action;
    };
    // Each row holds status bits, direction of travel, the stopDown flag and the expected action.
    // Moving into a flagged end stops the drive, and moving away from it repeats the move. With
    // stopDown set, the high end gives None where it would stop, while the low end still repeats a
    // positive move. Both flags set stop a positive move. A zero status, a zero direction, or a
    // status of 1 (which is not the low-end flag, since low end with -1 stops) give None.
    const Case cases[] = {
        {kAtHighEnd, 1, false, TravelAction::Stop},
        {kAtLowEnd, -1, false, TravelAction::Stop},
        {kAtHighEnd, 1, true, TravelAction::None},
        {kAtHighEnd, -1, false, TravelAction::MoveNegative},
        {kAtLowEnd, 1, false, TravelAction::MovePositive},
        {kAtLowEnd, 1, true, TravelAction::MovePositive},
        {kAtHighEnd | kAtLowEnd, 1, false, TravelAction::Stop},
        {0, 1, false, TravelAction::None},
        {kAtHighEnd, 0, false, TravelAction::None},
        {1, -1, false, TravelAction::None},
    };
    // The streamed fields name the failing row, because the loop runs every row under one test.
    for (const Case& c : cases)
        EXPECT_EQ(endOfTravel(c.status, c.direction, c.stopDown), c.action)
            << c.status << " " << c.direction << " " << c.stopDown;
}

TEST(Readouts, AHeadGroupPressedShowsNothingForSixTicksThenTheHeadsState) {
    HeadIndicators head;
    // The three groups decode to separate bits, and each group's shown value is its own bit or 0.
    const double value = 2 | 8 | 16; // at trough 2, upper clip closed, lower clip open
    // The first tick's result is not checked. Taken together, the checks show that a tick returns
    // the state passed on the tick before, so this call primes that state.
    head.tick(value);
    EXPECT_EQ(head.tick(value), (std::array<int, 3>{2, 8, 16}));
    // Pressing a group blanks only that group's indicator. The other two keep showing 2 and 16
    // through the six blanked ticks.
    head.pressed(HeadGroup::UpperClip);
    for (int tick = 0; tick < 6; ++tick)
        EXPECT_EQ(head.tick(value), (std::array<int, 3>{2, 0, 16})) << tick;
    EXPECT_EQ(head.tick(value), (std::array<int, 3>{2, 8, 16}));
    // Each group and value pick a button name. A value with no button, such as 0 for Turning,
    // gives a null pointer instead of an empty name.
    EXPECT_STREQ(headButtonFor(HeadGroup::Turning, 2), "BAltT2");
    EXPECT_STREQ(headButtonFor(HeadGroup::Turning, 3), "BAltC");
    EXPECT_STREQ(headButtonFor(HeadGroup::UpperClip, 8), "SBUClose");
    EXPECT_STREQ(headButtonFor(HeadGroup::LowerClip, 16), "SBLOpen");
    EXPECT_EQ(headButtonFor(HeadGroup::Turning, 0), nullptr);
    // The NaN tick still returns the previous 2, 8, 16. The tick after it returns all zeros,
    // because the value it reports is the unreadable one.
    EXPECT_EQ(head.tick(kNaN), (std::array<int, 3>{2, 8, 16})) << "the last value shows";
    EXPECT_EQ(head.tick(value), (std::array<int, 3>{0, 0, 0})) << "an unreadable one is none";
}

// ---- wiring

namespace {
// Builds a chain with the first `displays` display flags set, a 39.24 mm plate on balance 0 and a
// box version of 3.0 unless given. `displays` must not exceed the size of input.displays.
WiringInput chainOf(std::set<WiredDevice> present, int displays, bool altern,
                    double boxVersion = 3.0) {
    WiringInput input;
    input.present = std::move(present);
    for (int i = 0; i < displays; ++i)
        input.displays[std::size_t(i)] = true;
    input.altern = altern;
    input.perimeter0_mm = 39.24;
    input.boxVersion = boxVersion;
    return input;
}

// Reduces a display plan to (display, source) pairs, so whole plans compare in one expectation.
std::vector<std::pair<int, WiredDevice>> displaysOf(const WiringInput& input) {
    std::vector<std::pair<int, WiredDevice>> shown;
    for (const DisplayInstall& install : displayPlan(input))
        shown.emplace_back(install.display, install.source);
    return shown;
}

// Reduces a box plan to (device, channel) pairs. The fast and slow speeds are checked separately
// below.
std::vector<std::pair<WiredDevice, int>> channelsOf(const WiringInput& input) {
    std::vector<std::pair<WiredDevice, int>> links;
    for (const ChannelLink& link : boxPlan(input))
        links.emplace_back(link.device, link.channel);
    return links;
}

using W = WiredDevice;
} // namespace

TEST(Wiring, DisplaysTakeTheRowsOfTheLayoutWithTheCursorTheTableSets) {
    // With the temperature controllers and Spm absent, Ph0 lands on display 3: absent rows move no
    // display forward here.
    WiringInput input = chainOf({W::Balance0, W::Barrier0, W::Dipper0, W::Ph0}, 16, false);
    const std::vector<DisplayInstall> plan = displayPlan(input);
    ASSERT_EQ(plan.size(), 4u);
    EXPECT_EQ(plan[0].display, 0);
    EXPECT_NEAR(plan[0].gain, -25484.2, 1e-3);
    EXPECT_EQ(plan[0].precision, 2);
    EXPECT_EQ(plan[0].unit, 1);
    EXPECT_EQ(plan[1].gain, 1000.0);
    EXPECT_EQ(plan[1].unit, 5);
    EXPECT_EQ(plan[3].display, 3);
    EXPECT_EQ(plan[3].unit, 11);

    // A zero plate on balance 0 turns its row into a force readout, as balanceReadoutScale does on
    // its own.
    input.perimeter0_mm = 0.0;
    EXPECT_EQ(displayPlan(input)[0].gain, -1000.0);
    EXPECT_EQ(displayPlan(input)[0].unit, 2);

    // A missing device leaves its display to the next; the cursor is the table's.
    EXPECT_EQ(displaysOf(chainOf({W::Barrier0, W::Dipper0}, 16, false)),
              (std::vector<std::pair<int, W>>{{0, W::Barrier0}, {2, W::Dipper0}}));
    // With both controllers the next row takes the second one's display.
    EXPECT_EQ(displaysOf(chainOf({W::TempCtlA0, W::TempCtlB0, W::Spm0}, 16, false)),
              (std::vector<std::pair<int, W>>{{0, W::TempCtlA0}, {4, W::TempCtlB0}, {4, W::Spm0}}));
    // In the two cases above, Barrier0 takes display 0 when Balance0 is absent, and Dipper0 then
    // gets 2, not 1, so the display after a row comes from the layout and not from counting
    // devices. With altern here, Dipper1 is shown on 3, next after Barrier0.
    EXPECT_EQ(displaysOf(chainOf({W::Balance0, W::Balance1, W::Barrier0, W::Dipper1}, 16, true)),
              (std::vector<std::pair<int, W>>{
                  {0, W::Balance0}, {1, W::Balance1}, {2, W::Barrier0}, {3, W::Dipper1}}));
    // Only present displays are given a value; no displays, no requests.
    EXPECT_EQ(displaysOf(chainOf({W::Balance0, W::Barrier0}, 1, false)),
              (std::vector<std::pair<int, W>>{{0, W::Balance0}}));
    // With one display present, Barrier0 would need display 1 and is dropped from the plan. With
    // none present, the plan is empty.
    EXPECT_TRUE(displayPlan(chainOf({W::Balance0, W::Barrier0}, 0, false)).empty());
}

// Every device and every display present: each layout's rows whole, in their order, each with
// its own display, precision, gain and unit; each balance scaled by its own plate.
TEST(Wiring, EachLayoutIsSentWholeWithEveryDeviceAndDisplayPresent) {
    using Row = std::tuple<int, W, int, double, int>; // display, source, precision, gain, unit
    // Tuple equality compares gains exactly, so each plate gain must equal the division below to
    // the last bit.
    const auto rowsOf = [](const WiringInput& input) {
        std::vector<Row> rows;
        for (const DisplayInstall& install : displayPlan(input))
            rows.emplace_back(install.display, install.source, install.precision, install.gain,
                              install.unit);
        return rows;
    };
    // plate0 is about -25484.2 and plate1 is -40000, so each balance gets its own perimeter.
    const double plate0 = -1000000.0 / 39.24;
    const double plate1 = -1000000.0 / 25.0;
    // Without altern, Balance1, Barrier1 and Dipper1 are present but get no row. TempCtlB0 and
    // Spm0 share display 4.
    WiringInput without = chainOf({W::Balance0, W::Balance1, W::Barrier0, W::Barrier1, W::Dipper0,
                                   W::Dipper1, W::TempCtlA0, W::TempCtlB0, W::Spm0, W::Ph0},
                                  16, false);
    without.perimeter1_mm = 25.0;
    EXPECT_EQ(rowsOf(without), (std::vector<Row>{{0, W::Balance0, 2, plate0, 1},
                                                 {1, W::Barrier0, 2, 1000.0, 5},
                                                 {2, W::Dipper0, 2, 1000.0, 5},
                                                 {3, W::TempCtlA0, 1, 10.0, 10},
                                                 {4, W::TempCtlB0, 1, 1.0, 10},
                                                 {4, W::Spm0, 3, 1.0, 9},
                                                 {5, W::Ph0, 2, 1.0, 11}}));
    WiringInput with = without;
    with.altern = true;
    // Altern adds the second balance and barrier after the first ones, shifts the controllers, Spm
    // and pH one display on, and moves both dippers to the end on displays 7 and 8.
    EXPECT_EQ(rowsOf(with), (std::vector<Row>{{0, W::Balance0, 2, plate0, 1},
                                              {1, W::Balance1, 2, plate1, 1},
                                              {2, W::Barrier0, 2, 1000.0, 5},
                                              {3, W::Barrier1, 2, 1000.0, 5},
                                              {4, W::TempCtlA0, 1, 10.0, 10},
                                              {5, W::TempCtlB0, 1, 1.0, 10},
                                              {5, W::Spm0, 3, 1.0, 9},
                                              {6, W::Ph0, 2, 1.0, 11},
                                              {7, W::Dipper0, 2, 1000.0, 5},
                                              {8, W::Dipper1, 2, 1000.0, 5}}));
    // Without its plate the second balance shows force, the first still pressure.
    with.perimeter1_mm = 0.0;
    // Only Balance1's row changes to force (gain -1000, unit 2). Row 0 keeps plate0, so each
    // balance is scaled by its own perimeter.
    EXPECT_EQ(rowsOf(with)[1], (Row{1, W::Balance1, 2, -1000.0, 2}));
    EXPECT_EQ(rowsOf(with)[0], (Row{0, W::Balance0, 2, plate0, 1}));
}

TEST(Wiring, TheBoxChannelsDependOnTheLayoutAndTheBoxVersion) {
    const std::set<W> full = {W::Barrier0, W::Barrier1, W::Dipper0, W::Stirrer0, W::Elevator0};
    // At box version 3.0 without altern, Stirrer0 and Elevator0 get no channel because Barrier1
    // holds channel 6.
    EXPECT_EQ(
        channelsOf(chainOf(full, 0, false, 3.0)),
        (std::vector<std::pair<W, int>>{{W::Barrier0, 1}, {W::Barrier1, 6}, {W::Dipper0, 0}}));
    // With Barrier1 absent, Stirrer0 takes channel 6 instead.
    EXPECT_EQ(
        channelsOf(chainOf({W::Barrier0, W::Stirrer0, W::Dipper0}, 0, false, 3.0)),
        (std::vector<std::pair<W, int>>{{W::Barrier0, 1}, {W::Stirrer0, 6}, {W::Dipper0, 0}}));
    // Below version 3.0 Barrier1 gets no channel, and Elevator0 takes channels 2 to 5, one link
    // per channel, so one device can appear four times.
    EXPECT_EQ(channelsOf(chainOf(full, 0, false, 2.9)),
              (std::vector<std::pair<W, int>>{{W::Barrier0, 1},
                                              {W::Dipper0, 0},
                                              {W::Elevator0, 2},
                                              {W::Elevator0, 3},
                                              {W::Elevator0, 4},
                                              {W::Elevator0, 5}}));
    // With the full set at 3.0, altern gives the same three links as without it.
    EXPECT_EQ(
        channelsOf(chainOf(full, 0, true, 3.0)),
        (std::vector<std::pair<W, int>>{{W::Barrier0, 1}, {W::Barrier1, 6}, {W::Dipper0, 0}}));
    // With altern at version 2.0, Barrier1 moves to channel 0 and Dipper0 gets no link.
    EXPECT_EQ(channelsOf(chainOf({W::Barrier0, W::Barrier1, W::Dipper0}, 0, true, 2.0)),
              (std::vector<std::pair<W, int>>{{W::Barrier0, 1}, {W::Barrier1, 0}}));
    // With altern, Barrier0 and Dipper0 only, Dipper0 gets no channel.
    EXPECT_EQ(channelsOf(chainOf({W::Barrier0, W::Dipper0}, 0, true, 3.0)),
              (std::vector<std::pair<W, int>>{{W::Barrier0, 1}}));
    // At version 2.0 the elevator links carry speed 0 in both fields. Every other link carries
    // fast 0.99 and slow 0.25, compared exactly.
    for (const ChannelLink& link : boxPlan(chainOf(full, 0, false, 2.0))) {
        const double speed = link.device == W::Elevator0 ? 0.0 : 0.99;
        EXPECT_EQ(link.fast, speed);
        EXPECT_EQ(link.slow, link.device == W::Elevator0 ? 0.0 : 0.25);
    }
}

// ---- temperature

TEST(Temperature, GainsOfTheDefaultRowForTheServerAndForTheCirculator) {
    // A default TempPar gives both gain sets. The circulator's g1 and g2 are ten times the
    // server's, and its g4 is -0.28 against the server's -20.28.
    const TempPar par;
    const TempGains g = ComputeTempGains(par, false);
    EXPECT_DOUBLE_EQ(g.g1, 0.07);
    EXPECT_DOUBLE_EQ(g.g2, 0.231);
    EXPECT_NEAR(g.g3, 8.8889e-5, 1e-9);
    EXPECT_DOUBLE_EQ(g.g4, -20.28);
    EXPECT_EQ(g.g5, 1.0);
    const TempGains c = ComputeTempGains(par, true);
    EXPECT_DOUBLE_EQ(c.g1, 0.7);
    EXPECT_DOUBLE_EQ(c.g2, 2.31);
    EXPECT_DOUBLE_EQ(c.g4, -0.28);
    // The integral band: |0.25 x g4|, but at least 1.
    TempPar wide;
    // T_loss is divided by (T_tgt − T_amb), so T_loss × (T_tgt − T_amb) is 2 here and 8 below. The
    // bands checked are 1 and 2.
    wide.T_loss = 2.0 / (wide.T_tgt - wide.T_amb);
    EXPECT_EQ(ComputeTempGains(wide, false).g5, 1.0);
    wide.T_loss = 8.0 / (wide.T_tgt - wide.T_amb);
    EXPECT_DOUBLE_EQ(ComputeTempGains(wide, false).g5, 2.0);
}

TEST(Temperature, TheCirculatorLawOfTheDefaultRowAndItsLimits) {
    const TempPar par;
    TempRegulator regulator;
    regulator.setUp(ComputeTempGains(par, true));
    // The lower limit is passed negated. With water at 18 and target 20 the default row asks for
    // 22.660355... degrees.
    const double u = regulator.RegulatorOutput(-par.T_min, par.T_max, 18.0, 20.0);
    EXPECT_DOUBLE_EQ(u, 22.660355555555554);
    // The command rounds to one decimal, so 22.6604 is sent as 22.7 with a carriage return.
    EXPECT_EQ("out_sp_00 " + formatFixed(u, 1) + "\r", "out_sp_00 22.7\r");
    // Far below the target the output is cut to T_max, and far above it to T_min. The negated
    // lower argument still yields the positive T_min.
    EXPECT_EQ(regulator.RegulatorOutput(-par.T_min, par.T_max, -100.0, 20.0), par.T_max);
    EXPECT_EQ(regulator.RegulatorOutput(-par.T_min, par.T_max, 100.0, 20.0), par.T_min);
}

TEST(Temperature, TheLimitsKeepTheirOrderAndTheTargetBetweenThem) {
    // The fields read min, target, max, since 5, 20, 70 passes unchanged. A minimum of 30 above a
    // maximum of 20 puts all three at their midpoint 25. A target below the minimum is raised to
    // it, and a target above the maximum is lowered to it.
    EXPECT_EQ(CheckTempLimits({30.0, 20.0, 20.0}), (TempLimits{25.0, 25.0, 25.0}));
    EXPECT_EQ(CheckTempLimits({5.0, 2.0, 70.0}), (TempLimits{5.0, 5.0, 70.0}));
    EXPECT_EQ(CheckTempLimits({5.0, 80.0, 70.0}), (TempLimits{5.0, 70.0, 70.0}));
    EXPECT_EQ(CheckTempLimits({5.0, 20.0, 70.0}), (TempLimits{5.0, 20.0, 70.0}));
}

TEST(Temperature, RoundToTenthRoundsHalvesAwayFromZero) {
    // 1.25 and -1.25 are exact in binary, so these two rows test true halves and show both going
    // away from zero.
    const std::pair<double, double> cases[] = {
        {-1.24, -1.2}, {-1.26, -1.3}, {1.24, 1.2}, {1.26, 1.3},
        {1.25, 1.3},   {-1.25, -1.3}, {0.04, 0.0}, {22.0, 22.0},
    };
    for (const auto& [value, rounded] : cases)
        EXPECT_DOUBLE_EQ(RoundToTenth(value), rounded) << value;
}

TEST(Temperature, ParametersWithoutASoundLawAreNamed) {
    // tempParProblem returns an empty optional for the default row, and otherwise the message
    // naming the first bad field.
    EXPECT_FALSE(tempParProblem(TempPar{}));
    TempPar par;
    par.Tg = 0.0;
    EXPECT_EQ(tempParProblem(par), QStringLiteral("Tg must not be 0."));
    // Each reset to defaults leaves exactly one field bad, so each message belongs to that field
    // alone.
    par = {};
    par.Tc = 0.0;
    EXPECT_EQ(tempParProblem(par), QStringLiteral("Tc must not be 0."));
    par = {};
    par.Tc = -450.0;
    EXPECT_EQ(tempParProblem(par), QStringLiteral("Tc must not be below 0."));
    par = {};
    par.CycleTime = -5.0;
    EXPECT_EQ(tempParProblem(par), QStringLiteral("CycleTime must not be below 0."));
    par = {};
    par.T_loss = std::numeric_limits<double>::infinity();
    EXPECT_EQ(tempParProblem(par), QStringLiteral("T_loss must be a number."));
    par = {};
    // A NaN T0 must give some message. Its wording is not fixed here.
    par.T0 = kNaN;
    EXPECT_TRUE(tempParProblem(par));
}

namespace {
// A temperature controller that notes what it is told.
class FakeTempDevice : public TempDevice {
public:
    // The log is held by reference and shared by both fakes, so the order of calls across two
    // controllers is checked in one vector. The log must outlive the fakes.
    explicit FakeTempDevice(std::string name, std::vector<std::string>& log)
        : name_(std::move(name)), log_(log) {}
    // `water` is what measured() returns. Tests change it between steps to move the reading.
    double water = 20.0;
    double setPoint = 0.0, upper = 0.0, lower = 0.0;
    // Holds the seven installRegulator arguments in call order, so one vector compare checks them
    // all.
    std::vector<double> regulator;

    double measured() const override { return water; }
    void writeSetValues(double sp, double up, double lo) override {
        setPoint = sp;
        upper = up;
        lower = lo;
    }
    void installRegulator(double gain, double factor, double limitScale, double b0, double b1,
                          double b2, double b3) override {
        regulator = {gain, factor, limitScale, b0, b1, b2, b3};
        log_.push_back(name_ + " install");
    }
    void hold() override { log_.push_back(name_ + " hold"); }
    // Six significant digits log an output of 0.5 as "0.5" and 0 as "0".
    void move(double output) override {
        log_.push_back(name_ + " move " + formatGeneral(output, 6));
    }

private:
    std::string name_;
    std::vector<std::string>& log_;
};
} // namespace

TEST(Temperature, ControlWithoutTheCirculatorInstallsTheServersRegulatorOnTheFirstController) {
    std::vector<std::string> log;
    FakeTempDevice a("A", log), b("B", log);
    TempPar par;
    par.T_tgt = 25.0;
    TempControl control;
    // A request takes effect on the next step. Nothing is sent to a device before step runs.
    control.request(TempControl::kControl);
    control.step(par, false, {&a, &b});
    EXPECT_EQ(log, (std::vector<std::string>{"A install"}));
    const TempGains g = ComputeTempGains(par, false);
    // The first controller's regulator gets factor 0.1, and the second's gets 1.0 further down.
    // The other six values are the gains and Tg in this order.
    EXPECT_EQ(a.regulator, (std::vector<double>{g.g1, 0.1, par.Tg, g.g5, g.g2, g.g3, g.g4}));
    EXPECT_EQ(a.setPoint, 25.0);
    // With T_tgt at 25 the upper and lower set values written are 50 and 15.
    EXPECT_EQ(a.upper, 50.0);
    EXPECT_EQ(a.lower, 15.0);
    EXPECT_EQ(b.setPoint, 25.0) << "the second one's values are written, no regulator";
    // A second step with unchanged parameters installs nothing again, so the log stays at one
    // entry.
    control.step(par, false, {&a, &b});
    EXPECT_EQ(log.size(), 1u);
    // A new target holds the device; the next step installs again.
    par.T_tgt = 26.0;
    log.clear();
    // A null entry marks an absent second controller, and the steps skip it.
    control.step(par, false, {&a, nullptr});
    control.step(par, false, {&a, nullptr});
    EXPECT_EQ(log, (std::vector<std::string>{"A hold", "A install"}));
    EXPECT_EQ(a.setPoint, 26.0);

    // The second controller alone reads whole degrees: its regulator's factor is 1.
    control.request(TempControl::kStop);
    // The Stop request is carried out by this step before kControl is requested again.
    control.step(par, false, {&a, nullptr});
    log.clear();
    control.request(TempControl::kControl);
    // With only the second controller present, it receives the regulator instead.
    control.step(par, false, {nullptr, &b});
    EXPECT_EQ(log, (std::vector<std::string>{"B install"}));
    const TempGains g26 = ComputeTempGains(par, false);
    EXPECT_EQ(b.regulator,
              (std::vector<double>{g26.g1, 1.0, par.Tg, g26.g5, g26.g2, g26.g3, g26.g4}));
    EXPECT_EQ(b.setPoint, 26.0);
}

TEST(Temperature, BathDrivesTheControllerStraightToItsTargetsOutput) {
    std::vector<std::string> log;
    FakeTempDevice a("A", log);
    TempPar par;
    par.T_tgt = 25.0;
    TempControl control;
    control.request(TempControl::kBath);
    // Three steps log two moves: 0.5 while the target is 25, and 0 once the target is 20.
    control.step(par, false, {&a, nullptr});
    control.step(par, false, {&a, nullptr});
    par.T_tgt = 20.0; // T0: output 0
    control.step(par, false, {&a, nullptr});
    EXPECT_EQ(log, (std::vector<std::string>{"A move 0.5", "A move 0"}));
}

TEST(Temperature, StopHoldsEveryControllerTheRunDroveWhicheverVariantRunsThen) {
    std::vector<std::string> log;
    FakeTempDevice a("A", log), b("B", log);
    TempPar par;
    TempControl control;
    // Control without the circulator, then the circulator switched on, then Stop.
    control.request(TempControl::kControl);
    // The circulator flag may change between steps of one run. Stop still holds A, which the run
    // installed before the flag changed.
    control.step(par, false, {&a, nullptr});
    control.step(par, true, {&a, nullptr});
    control.request(TempControl::kStop);
    control.step(par, true, {&a, nullptr});
    // After Stop's step the state is back to kIdle.
    EXPECT_EQ(log, (std::vector<std::string>{"A install", "A hold"}));
    EXPECT_EQ(control.state(), TempControl::kIdle);

    // Bath on both, circulator on, Stop: the circulator's variant holds B, the run held A too.
    log.clear();
    control.request(TempControl::kBath);
    // The bath step moves only A, yet Stop holds B first and then A.
    control.step(par, false, {&a, &b});
    control.request(TempControl::kStop);
    control.step(par, true, {&a, &b});
    EXPECT_EQ(log, (std::vector<std::string>{"A move 0", "B hold", "A hold"}));

    // A run that drove nothing holds only what its variant always held.
    log.clear();
    control.request(TempControl::kControl);
    // A control run with the circulator installs nothing on the chain, so Stop has nothing to
    // hold.
    control.step(par, true, {&a, nullptr});
    control.request(TempControl::kStop);
    control.step(par, true, {&a, nullptr});
    EXPECT_TRUE(log.empty());
}

TEST(Temperature, TheCirculatorsSetPointIsTheLawsOutputAndNeverANonNumber) {
    std::vector<std::string> log;
    FakeTempDevice a("A", log);
    TempPar par;
    TempControl control;
    // Until a mode runs, the set point is NaN, which callers can test with isnan.
    EXPECT_TRUE(std::isnan(control.circulatorSetPoint())) << "nothing to send before a mode";
    control.request(TempControl::kControl);
    a.water = 18.0;
    control.step(par, true, {&a, nullptr});
    // The second circulator step yields the same 22.660355... as the direct RegulatorOutput call
    // with water 18 and target 20.
    control.step(par, true, {&a, nullptr});
    EXPECT_DOUBLE_EQ(control.circulatorSetPoint(), 22.660355555555554);
    a.water = kNaN;
    // A NaN reading keeps the last set point instead of passing NaN on.
    control.step(par, true, {&a, nullptr});
    EXPECT_DOUBLE_EQ(control.circulatorSetPoint(), 22.660355555555554);
    EXPECT_TRUE(log.empty()) << "the circulator's law sends nothing to the chain";

    control.request(TempControl::kBath);
    par.T_tgt = 31.0;
    // In bath mode the circulator's set point is the target itself, 31.
    control.step(par, true, {&a, nullptr});
    EXPECT_EQ(control.circulatorSetPoint(), 31.0);
}

TEST(Temperature, ACirculatorOpenedDuringControlSetsItsOwnLawUpBeforeUsingIt) {
    std::vector<std::string> log;
    FakeTempDevice a("A", log);
    TempPar par;
    TempControl control;
    control.request(TempControl::kControl);
    // The first step runs control without the circulator, so the circulator's regulator has not
    // been set up yet.
    control.step(par, false, {&a, nullptr});
    a.water = 18.0;
    // For two steps after the circulator is switched on, the set point stays NaN. Sending an
    // output computed with zero gains would ask for 0 degrees.
    for (int setUp = 0; setUp < 2; ++setUp) {
        control.step(par, true, {&a, nullptr});
        EXPECT_TRUE(std::isnan(control.circulatorSetPoint())) << "not a law of zeros: 0 degrees";
    }
    // On the third step the circulator's law gives the same 22.660355... as in the direct case.
    control.step(par, true, {&a, nullptr});
    EXPECT_DOUBLE_EQ(control.circulatorSetPoint(), 22.660355555555554);
}

TEST(TempParTable, TheFileIsCreatedWithItsDefaultRowOnlyWhereNoneIsAndKeptOtherwise) {
    // Each TempParTable case opens kTempParFile in the scratch directory through its own Database
    // and Table.
    const QString file = QString::fromStdString((qdx::test::scratchDir() / kTempParFile).string());
    {
        qdx::db::Database database(QStringLiteral("TempPar"), file);
        qdx::db::Table table(database, tempParTableDef());
        // openTempPar adds the default row when the table has none. The reopen below shows it adds
        // no second row.
        openTempPar(database, table);
        ASSERT_EQ(table.recordCount(), 1);
        const TempPar par = readTempPar(table);
        EXPECT_EQ(par.T_min, 5.0);
        EXPECT_EQ(par.T_tgt, 20.0);
        EXPECT_EQ(par.CycleTime, 0.1);
        EXPECT_FALSE(par.RS232);
        // Each change is wrapped in edit() and post(), and post() writes the row to the file.
        table.edit();
        table.setValue(QStringLiteral("T_tgt"), 33.0);
        table.setValue(QStringLiteral("RS232"), true);
        table.post();
        table.edit();
        // Setting Tc to a null QVariant makes post() throw, and cancel() then drops the pending
        // edit so the table is usable again.
        table.setValue(QStringLiteral("Tc"), QVariant());
        EXPECT_ANY_THROW(table.post()) << "the numbers are required";
        table.cancel();
    }
    // Reopening after the first Database and Table go out of scope shows the posted values were
    // stored and the row count is still 1.
    qdx::db::Database database(QStringLiteral("TempPar"), file);
    qdx::db::Table table(database, tempParTableDef());
    openTempPar(database, table);
    EXPECT_EQ(table.recordCount(), 1);
    EXPECT_EQ(readTempPar(table).T_tgt, 33.0);
    EXPECT_TRUE(readTempPar(table).RS232);
    // T_tgt is displayed with one decimal, so 33 shows as "33.0".
    EXPECT_EQ(table.fieldByName(QStringLiteral("T_tgt")).displayText(), "33.0");
}

// "TempPar.abs" as another program reads it: one row, each parameter its own default, the
// columns in their order.
TEST(TempParTable, TheNewFilesRowHoldsEachParametersOwnDefault) {
    // The inner scope closes the Database before rawQuery reads the file directly.
    const QString file = QString::fromStdString((qdx::test::scratchDir() / kTempParFile).string());
    {
        qdx::db::Database database(QStringLiteral("TempPar"), file);
        qdx::db::Table table(database, tempParTableDef());
        openTempPar(database, table);
    }
    const auto rows = qdx::db::testing::rawQuery(file, QStringLiteral("SELECT * FROM TempPar"));
    ASSERT_EQ(rows.size(), 1u);
    // The raw row holds the ten values in column order. RS232 is stored as the integer 0.
    EXPECT_EQ(rows[0], (QVariantList{5.0, 20.0, 70.0, 20.0, 0.1, 22.0, 0.14, 450.0, 0.1, 0}));
    const auto columns = qdx::db::testing::rawQuery(
        file, QStringLiteral("SELECT name, \"notnull\" FROM pragma_table_info('TempPar')"));
    std::vector<std::pair<QString, bool>> named;
    for (const QVariantList& column : columns)
        named.emplace_back(column[0].toString(), column[1].toBool());
    // Every numeric column is declared NOT NULL, and only RS232 may be null.
    const std::vector<std::pair<QString, bool>> expected = {
        {"T_min", true}, {"T_tgt", true},  {"T_max", true}, {"T0", true},        {"Tg", true},
        {"T_amb", true}, {"T_loss", true}, {"Tc", true},    {"CycleTime", true}, {"RS232", false}};
    EXPECT_EQ(named, expected);
}

TEST(TempParTable, AFileThatIsNoDatabaseIsNeverReplaced) {
    const QString file = QString::fromStdString((qdx::test::scratchDir() / kTempParFile).string());
    {
        QFile broken(file);
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        // The file is filled with text that is not a database before openTempPar sees it.
        broken.write("not a database, but somebody's file");
    }
    qdx::db::Database database(QStringLiteral("TempPar"), file);
    qdx::db::Table table(database, tempParTableDef());
    // Opening it throws, and the bytes read back afterwards are the same as those written.
    EXPECT_ANY_THROW(openTempPar(database, table));
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "not a database, but somebody's file");
}

// ---- numbers and the dispenser

TEST(Numbers, ParseNumberTakesOneNumberWithPointOrComma) {
    // A comma works as the decimal point, leading spaces and a plus sign are accepted, trailing
    // text after the number is ignored, and an underflow such as 1e-999 gives 0.
    const std::pair<const char*, double> cases[] = {
        {"1,5", 1.5},      {"1.5", 1.5},   {" -2.25", -2.25}, {"+3", 3.0},
        {"100 ul", 100.0}, {"1e-3", 1e-3}, {"1e-999", 0.0},
    };
    // Values are compared exactly, so "1,5" must give the same double as "1.5".
    for (const auto& [text, value] : cases)
        EXPECT_EQ(ParseNumber(QString::fromLatin1(text)), value) << text;
    // A number that is not finite is no number to an edit, though "%lf" scans it.
    for (const char* text :
         {"", "abc", "-", "+-1", ",", " ", "inf", "-Infinity", "nan", "1e999", "-1,5e400"})
        EXPECT_TRUE(std::isnan(ParseNumber(QString::fromLatin1(text)))) << text;
    // scanDouble returns infinities for overflow and for "inf" text, so ParseNumber's NaN for
    // these comes from its own finiteness check.
    EXPECT_TRUE(std::isinf(*scanDouble("1e999")));
    EXPECT_TRUE(std::isinf(*scanDouble("-inf")));
}

TEST(Numbers, WireAndReadoutTextsIgnoreADecimalCommaLocale) {
    // The current locale is saved as a string, because the pointer setlocale returns may be
    // overwritten by the next call.
    const char* old = std::setlocale(LC_ALL, nullptr);
    const std::string saved = old ? old : "C";
    // If setlocale fails, the locale was never changed, so skipping needs no restore.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "no de_DE.UTF-8 locale";
    // Under a locale whose decimal mark is a comma, each formatter and parser must still use a
    // point.
    EXPECT_EQ(formatFixed(22.66, 1), "22.7");
    EXPECT_EQ(formatGeneral(600.0, 15), "600");
    EXPECT_EQ(readoutText(-25.5, 2), "-25.50");
    EXPECT_EQ(ParseNumber(QStringLiteral("2.5")), 2.5);
    EXPECT_EQ(scanDouble("21.50\r"), 21.5);
    // The saved locale is restored at the end. EXPECT failures do not return early, so the restore
    // always runs.
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(Dispenser, RateAndTargetReadFromTheirEdits) {
    // The edit is in microlitres per minute: 100 becomes 1.6666...e-6, which is 100 / 6e7. It
    // counts as changed against a previous 0, and shownText is empty because the edit text stays
    // as typed.
    EditRead rate = ReadRate(QStringLiteral("100"), 0.0, 1e-5);
    EXPECT_EQ(rate.value, 1.6666666666666667e-6);
    EXPECT_TRUE(rate.changed);
    EXPECT_FALSE(rate.shownText);
    // A rate equal to the previous one is not changed, so callers can skip resending it.
    EXPECT_FALSE(ReadRate(QStringLiteral("100"), rate.value, 1e-5).changed);
    // 5000 is above the cap of 600 × kMicrolitresPerMinute, so the value is cut to the cap and the
    // edit is given "600" to show.
    rate = ReadRate(QStringLiteral("5000"), 0.0, 600 * kMicrolitresPerMinute);
    EXPECT_EQ(rate.value, 600 * kMicrolitresPerMinute);
    EXPECT_EQ(rate.shownText, QStringLiteral("600"));
    // Unreadable text gives rate 0 and an engaged but empty shownText, which clears the edit.
    rate = ReadRate(QStringLiteral("x"), 1e-6, 1e-5);
    EXPECT_EQ(rate.value, 0.0);
    EXPECT_EQ(rate.shownText, QString());

    // The target edit is in microlitres: 5 becomes 5e-6. Against a NaN previous it counts as
    // changed.
    EditRead target = ReadTarget(QStringLiteral("5"), kNaN);
    EXPECT_DOUBLE_EQ(target.value, 5e-6);
    EXPECT_TRUE(target.changed);
    // Equal targets are not changed.
    EXPECT_FALSE(ReadTarget(QStringLiteral("5"), target.value).changed);
    target = ReadTarget(QString(), 5e-6);
    EXPECT_TRUE(std::isnan(target.value));
    EXPECT_TRUE(target.changed);
    // NaN after NaN also counts as not changed, which a plain != would call changed, so an empty
    // edit is not reported over and over.
    EXPECT_FALSE(ReadTarget(QString(), kNaN).changed);
}

TEST(Dispenser, ApproachSpeedTruncatesTheRampStepsIn80Bits) {
    // The right-hand numbers are the ramp step counts n, pinned exactly. 2.5e-5 gets 4 like 2e-5,
    // and 1e-4 gets 19.
    const std::pair<double, double> steps[] = {
        {5e-6, 1}, {1e-5, 2}, {2e-5, 4}, {2.5e-5, 4}, {1e-4, 19},
    };
    for (const auto& [b, n] : steps) {
        // The divisor's 1.7000000000000002 is written to its full double so the expected value
        // matches bit for bit. With 1e-3 as the first argument, e stays above b, and the result is
        // their average.
        const double e = (7.0 * 1e-3 + n * 2.5e-6) / (n + 1.7000000000000002);
        EXPECT_EQ(DispenserApproachSpeed(1e-3, b), (e + b) / 2.0) << b;
    }
    // Close to the target e falls below the present speed and is the result.
    const double e = (7.0 * 1e-7 + 4 * 2.5e-6) / (4 + 1.7000000000000002);
    // Here e is about 2.03e-6, below the speed 2e-5, so it is returned on its own instead of
    // averaged.
    EXPECT_EQ(DispenserApproachSpeed(1e-7, 2e-5), e);
}

namespace {
// The dispenser's side: the position moves by the speed the control allows each tick.
class FakeDispenser : public DispenserPort {
public:
    // setPoint starts as NaN so a missing write stays visible. The counters record how often each
    // port call happened.
    double setPoint = kNaN, limit = 0.0;
    int installs = 0, holds = 0, stopsShown = 0;

    void writeSetValues(double sp, double l) override {
        setPoint = sp;
        limit = l;
    }
    void installRegulator() override { ++installs; }
    void hold() override { ++holds; }
    void showStopped() override { ++stopsShown; }
};
} // namespace

TEST(Dispenser, ARunRampsUpSlowsBeforeItsTargetAndStopsAfterThreeStillTicks) {
    FakeDispenser pump;
    DispenserControl control;
    // An idle step shows Stop each time and neither installs nor holds.
    control.step(0.0, pump);
    EXPECT_EQ(pump.stopsShown, 1) << "Stop is put down on every idle tick";
    EXPECT_EQ(pump.installs + pump.holds, 0);

    const double target = 100e-6;
    // Starting from position 0 with rate 1e-5 toward 100e-6 is accepted.
    ASSERT_TRUE(control.StartDispenseUntil(1e-5, target, 0.0));
    double position = 0.0;
    std::vector<double> speeds;
    // Each tick moves the simulated position by half the allowed limit, capped at the set point.
    // The loop ends at the first hold or after 400 ticks.
    for (int tick = 0; tick < 400 && pump.holds == 0; ++tick) {
        control.step(position, pump);
        speeds.push_back(control.speed());
        // The regulator moves at most the limit, and not past the set point.
        position = std::min(pump.setPoint, position + pump.limit * 0.5);
    }
    EXPECT_EQ(pump.installs, 1);
    EXPECT_EQ(pump.holds, 1);
    EXPECT_EQ(pump.setPoint, target);
    EXPECT_NEAR(position, target, 1e-9);
    ASSERT_GE(speeds.size(), 10u);
    // The ramp starts at half the wanted rate, 5e-6, and reaches the full 1e-5 on the second tick.
    EXPECT_DOUBLE_EQ(speeds[0], 5e-6) << "ramp";
    EXPECT_DOUBLE_EQ(speeds[1], 1e-5);
    const double fastest = *std::max_element(speeds.begin(), speeds.end());
    // The speed one tick before the hold is below a tenth of the top speed, so the approach slowed
    // down.
    EXPECT_LT(speeds[speeds.size() - 2], fastest / 10) << "slower before the target";
    // A start whose target equals the present position is refused.
    EXPECT_FALSE(control.StartDispenseUntil(1e-5, target, position)) << "already there";
}

TEST(Dispenser, StartsThatCannotRunGiveRateZeroAndFillHasItsOwnRate) {
    DispenserControl control;
    // Zero and negative rates are refused. So are a NaN target and a zero rate with a target.
    EXPECT_FALSE(control.StartDispense(0.0));
    EXPECT_FALSE(control.StartDispense(-1e-6));
    EXPECT_TRUE(control.StartDispense(1e-6));
    EXPECT_FALSE(control.StartDispenseUntil(1e-6, kNaN, 0.0));
    EXPECT_FALSE(control.StartDispenseUntil(0.0, 1e-6, 0.0));
    // A fill with rate 0 uses -3e-6. A given fill rate is used with its sign turned negative.
    control.StartFill(0.0);
    EXPECT_EQ(control.wantedRate(), -3e-6);
    control.StartFill(2e-6);
    EXPECT_EQ(control.wantedRate(), -2e-6);

    FakeDispenser pump;
    // Without a target the set point is put one litre past the position, backwards for a fill. The
    // limit is the fill rate's magnitude, 2e-6, already on the first step.
    control.step(25e-6, pump);
    EXPECT_EQ(pump.setPoint, 25e-6 - 1.0) << "without a target: a litre beyond, backwards";
    EXPECT_EQ(pump.limit, 2e-6);
    // release() holds the regulator that this step installed.
    control.release(pump);
    EXPECT_EQ(pump.holds, 1) << "closing holds the installed regulator";
    // A dispense without a target sets the point one litre ahead and limits the speed to its rate
    // of 1e-6.
    ASSERT_TRUE(control.StartDispense(1e-6));
    control.step(40e-6, pump);
    EXPECT_EQ(pump.setPoint, 40e-6 + 1.0) << "forwards, a litre beyond where it stands";
    EXPECT_EQ(pump.limit, 1e-6);
}
