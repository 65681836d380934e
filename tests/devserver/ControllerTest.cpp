/*
 * Checks the controller steps that turn a source reading and a set point into a device output. The
 * regulatorStep table covers a filtered error using four coefficients, limits scaled by
 * limitScale, the unlimited output kept in y1, and the shift of the error history. The
 * temperatureStep tests cover an integral term that restarts when the set point changes, a feed
 * forward on the set point, the factor, and limits. Other tests check that only two
 * temperature-controller addresses step that controller through makeDevice, and the six-character
 * display text.
 */
#include "devserver/bus/Controller.h"
#include "devlink/BusCommand.h"
#include "devserver/bus/BusFrame.h"
#include "devserver/bus/QdxDev.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

using qdx::bus::ControllerRecord;
using qdx::devlink::WireDouble;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct RegulatorCase {
    const char* name;
    std::optional<double> setPoint;
    double source;
    double gain;
    double b[4];
    double e1, e2, y1;
    double limitScale;
    std::optional<double> upper, lower;
    double output;    // what the device is sent
    double unlimited; // what y1 keeps
    // Multiplies the set point before the error is taken, so 12000 × 0.001 becomes 12.
    double factor = 1.0;
};

void PrintTo(const RegulatorCase& c, std::ostream* os) {
    *os << c.name;
}

class Regulator : public ::testing::TestWithParam<RegulatorCase> {};

TEST_P(Regulator, FiltersTheErrorAndLimitsTheOutput) {
    const RegulatorCase& c = GetParam();
    WireDouble setPoint = c.setPoint.value_or(0.0);
    WireDouble source = c.source;
    WireDouble upper = c.upper.value_or(0.0);
    WireDouble lower = c.lower.value_or(0.0);
    ControllerRecord r;
    // A null pointer means the case has no set point. The lower and upper limits below follow the
    // same rule.
    r.setPoint = c.setPoint ? &setPoint : nullptr;
    r.source = &source;
    r.gain = c.gain;
    r.factor = c.factor;
    std::copy(std::begin(c.b), std::end(c.b), r.b);
    r.e1 = c.e1;
    r.e2 = c.e2;
    r.y1 = c.y1;
    r.limitScale = c.limitScale;
    r.upperLimit = c.upper ? &upper : nullptr;
    r.lowerLimit = c.lower ? &lower : nullptr;
    const double y = qdx::bus::regulatorStep(r);
    using ::testing::NanSensitiveDoubleEq;
    EXPECT_THAT(y, NanSensitiveDoubleEq(c.output));
    EXPECT_THAT(r.y1, NanSensitiveDoubleEq(c.unlimited));
    // History shifts by one step: e2 takes the e1 the case started with, and e1 takes the new e0.
    EXPECT_THAT(r.e2, NanSensitiveDoubleEq(c.e1));
    EXPECT_THAT(r.e1, NanSensitiveDoubleEq(r.e0));
}

// The error is the set point times factor minus the source. Proportional: 2 × 1 × (10 - 4) = 12.
// With history: 12 + 0.5 × 4 + 0.25 × 2 + 0.1 × 10 = 15.5. Limits are multiplied by limitScale and
// the lower limit is a magnitude, so 5 × 2 cuts 12 to 10 and 3 × 2 lifts -12 to -6, while y1 keeps
// 12 and -12. With factor 0.001, 12000 becomes 12, giving 2 × 8 = 16. A NaN output becomes the
// upper bound when one exists.
INSTANTIATE_TEST_SUITE_P(
    Table, Regulator,
    ::testing::Values(
        RegulatorCase{"proportional", 10, 4, 2, {1, 0, 0, 0}, 0, 0, 0, 1, {}, {}, 12, 12},
        RegulatorCase{
            "with history", 10, 4, 2, {1, 0.5, 0.25, 0.1}, 4, 2, 10, 1, {}, {}, 15.5, 15.5},
        RegulatorCase{"above the upper limit", 10, 4, 2, {1, 0, 0, 0}, 0, 0, 0, 2, 5, {}, 10, 12},
        RegulatorCase{"at the upper limit", 10, 4, 1, {1, 0, 0, 0}, 0, 0, 0, 2, 3, {}, 6, 6},
        RegulatorCase{"below the lower limit", 0, 6, 2, {1, 0, 0, 0}, 0, 0, 0, 2, {}, 3, -6, -12},
        RegulatorCase{"within both limits", 5, 4, 1, {1, 0, 0, 0}, 0, 0, 0, 1, 10, 10, 1, 1},
        RegulatorCase{
            "missing set point reads 0", {}, 3, 2, {1, 0, 0, 0}, 0, 0, 0, 1, {}, {}, -6, -6},
        RegulatorCase{"set point in its own unit",
                      12000,
                      4,
                      2,
                      {1, 0, 0, 0},
                      0,
                      0,
                      0,
                      1,
                      {},
                      {},
                      16,
                      16,
                      0.001},
        RegulatorCase{"NaN output takes the upper bound",
                      kNaN,
                      0,
                      1,
                      {1, 0, 0, 0},
                      0,
                      0,
                      0,
                      1,
                      4,
                      {},
                      4,
                      kNaN},
        RegulatorCase{"NaN output without limits stays NaN",
                      kNaN,
                      0,
                      1,
                      {1, 0, 0, 0},
                      0,
                      0,
                      0,
                      1,
                      {},
                      {},
                      kNaN,
                      kNaN}));

// The temperature controller of the integral tests, on the caller's set point and source.
ControllerRecord integralRecord(WireDouble& setPoint, WireDouble& source) {
    // The record points at the caller's values, so changing them between steps changes what the
    // next step reads. b3, limitScale and factor keep their defaults.
    ControllerRecord r;
    r.setPoint = &setPoint;
    r.source = &source;
    r.gain = 1.0;
    r.b[0] = 1.0;
    r.b[1] = 2.0;
    r.b[2] = 0.5;
    return r;
}

TEST(TemperatureController, IntegralRestartsWhenTheSetPointChanges) {
    WireDouble setPoint = 30.0;
    WireDouble source = 20.0;
    ControllerRecord r = integralRecord(setPoint, source);
    // e = 10: (1/11 x 2 + 1) x 10 + 10 x 1/101 x 0.5
    EXPECT_NEAR(qdx::bus::temperatureStep(r), 11.867686768676867, 1e-12);
    EXPECT_NEAR(r.e0, 0.04950495049504951, 1e-15);
    // After the step, e1 holds the set point, 30, and e0 holds the integral term 10 × 1/101 × 0.5.
    EXPECT_DOUBLE_EQ(r.e1, 30.0);
    source = 25.0;
    EXPECT_NEAR(qdx::bus::temperatureStep(r), 6.812325463315561, 1e-12);
    setPoint = 40.0;
    // These take effect only from the third step, so the first two expected values contain no feed
    // forward.
    r.limitScale = 0.1;
    r.b[3] = 2.0;
    // the integral starts again from e = 15; feed forward (40 + 2) x 0.1
    EXPECT_NEAR(qdx::bus::temperatureStep(r), 21.108185840707964, 1e-12);
}

TEST(TemperatureController, BothTemperatureControllersAndNoOtherDeviceStepIt) {
    struct Case {
        std::uint8_t address;
        bool temperature;
    };
    // Every address sends a move, but only 0xC0 and 0xC4 are expected to send 11.8676... as the
    // first value. 0xA0 and 0xC6 must differ from it.
    const Case cases[] = {{0xC0, true}, {0xC4, true}, {0xA0, false}, {0xC6, false}};
    for (const Case& c : cases) {
        WireDouble setPoint = 30.0;
        WireDouble source = 20.0;
        const ControllerRecord r = integralRecord(setPoint, source);
        auto device = qdx::bus::makeDevice(c.address, 1);
        ASSERT_EQ(device->InstallController(r), 0);
        device->ControllerStep();
        std::uint8_t part[qdx::bus::kMaxPartBytes];
        device->Encode(part);
        const qdx::bus::PendingCommand& sent = device->sentCommand();
        EXPECT_EQ(sent.code, qdx::devlink::bcMove) << int(c.address);
        // The first step of the temperature controller's own test.
        EXPECT_EQ(std::abs(sent.doubles[0] - 11.867686768676867) < 1e-12, c.temperature)
            << int(c.address);
    }
}

TEST(TemperatureController, TheSetPointFactorScalesOnlyTheError) {
    WireDouble setPoint = 60.0;
    WireDouble source = 20.0;
    ControllerRecord r = integralRecord(setPoint, source);
    r.factor = 0.5;
    r.limitScale = 0.1;
    r.b[3] = 2.0;
    // e = 0.5 x 60 - 20 = 10 as in the first step above; feed forward (60 + 2) x 0.1
    EXPECT_NEAR(qdx::bus::temperatureStep(r), 11.867686768676867 + 6.2, 1e-12);
    // e1 keeps the set point as given, 60, and not the 30 that the factor makes of it.
    EXPECT_DOUBLE_EQ(r.e1, 60.0);
}

// No source or gain is set here. With limitScale 1 the result is the upper limit of 5.
TEST(TemperatureController, OutputIsLimitedLikeTheRegulators) {
    WireDouble setPoint = 30.0;
    WireDouble upper = 5.0;
    ControllerRecord r;
    r.setPoint = &setPoint;
    r.upperLimit = &upper;
    r.limitScale = 1.0;
    r.b[0] = 1.0;
    EXPECT_DOUBLE_EQ(qdx::bus::temperatureStep(r), 5.0);
}

TEST(TemperatureController, WithoutB0NoErrorGivesTheFeedForwardAndNeverNaN) {
    WireDouble setPoint = 30.0;
    WireDouble source = 30.0;
    WireDouble upper = 100.0;
    ControllerRecord r;
    r.setPoint = &setPoint;
    r.source = &source;
    r.upperLimit = &upper;
    r.limitScale = 1.0;
    r.gain = 2.0;
    r.b[1] = 3.0;
    r.b[2] = 0.5;
    r.b[3] = 1.0;
    // e = 0: k1 = g = 0, nothing integrates; (30 + 1) x 1
    EXPECT_DOUBLE_EQ(qdx::bus::temperatureStep(r), 31.0);
    // With b0 at 0 and no error, the integral term stays 0 and not NaN.
    EXPECT_DOUBLE_EQ(r.e0, 0.0);
    source = 28.0;
    // e = 2: only the gain acts
    EXPECT_DOUBLE_EQ(qdx::bus::temperatureStep(r), 2.0 * 2.0 + 31.0);
}

struct DisplayCase {
    double value;
    int precision;
    const char* text;
};

class DisplayController : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayController, ShowsWhatFitsItsSixDigits) {
    EXPECT_EQ(qdx::bus::displayText(GetParam().value, GetParam().precision), GetParam().text)
        << GetParam().value << " with " << GetParam().precision;
}

// The rows agree with a limit of six characters besides the decimal point, counting the sign:
// -99999 fits and -999999 does not, 123.457 fits and 12345.68 does not. A precision of -1 and a
// NaN value also give six dashes.
INSTANTIATE_TEST_SUITE_P(
    Table, DisplayController,
    ::testing::Values(DisplayCase{42.0, 0, "42"}, DisplayCase{1.5, 1, "1.5"},
                      DisplayCase{-3.25, 2, "-3.25"}, DisplayCase{123.4567, 3, "123.457"},
                      DisplayCase{999999.0, 0, "999999"}, DisplayCase{-99999.0, 0, "-99999"},
                      DisplayCase{-999999.0, 0, "------"}, DisplayCase{12345.678, 2, "------"},
                      DisplayCase{0.1234567, 6, "------"}, DisplayCase{0.123456, 5, "0.12346"},
                      DisplayCase{1e6 + 1, 0, "------"}, DisplayCase{-2e6, 1, "------"},
                      DisplayCase{1.25, 7, "------"}, DisplayCase{1.25, -1, "------"},
                      DisplayCase{kNaN, 2, "------"}));

TEST(DisplayController, ShowsTheSourceTimesGainPlusOffset) {
    WireDouble source = 2.0;
    ControllerRecord r;
    r.source = &source;
    r.gain = 3.0;
    r.offset = 0.5;
    r.parameter = 1;
    // Source 2 times gain 3 plus offset 0.5 is 6.5.
    EXPECT_EQ(qdx::bus::displayStep(r), "6.5");
}

} // namespace
