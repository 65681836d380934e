/*
 * Table-driven test of shownRange. Each case pairs a scale setting, an axis type and the data's
 * extent with the range the axis must show, checked to within 1e-9 at both ends.
 */
#include "platform/chart/AxisScale.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qdx::chart;

namespace {

// Builds an extent from its two ends by adding each as a data value.
Extent span(double min, double max) {
    Extent extent;
    extent.add(min);
    extent.add(max);
    return extent;
}

struct ScaleCase {
    const char* what;
    AxisScale scale;
    AxisType type;
    Extent data;
    Range expected;
};

class ShownRangeTest : public ::testing::TestWithParam<ScaleCase> {};

// c.what is printed on failure so that the failing case can be found in the table.
TEST_P(ShownRangeTest, FollowsTheScaleRules) {
    const ScaleCase& c = GetParam();
    const Range shown = shownRange(c.scale, c.type, c.data);
    EXPECT_NEAR(shown.lower, c.expected.lower, 1e-9) << c.what;
    EXPECT_NEAR(shown.upper, c.expected.upper, 1e-9) << c.what;
}

// On a log axis the margin is taken in decades. Data from 1 to 100 spans two decades, 2 % of that
// is 0.04 decade, so each end moves by a factor of 10^0.04.
const double kDecadeMargin = std::pow(10.0, 2 * 0.02); // 2 % of two decades

// Worked cases. Data 10 to 110 spans 100, so automatic ends move out by 2, giving 8 to 112. A
// manual minimum of 0 makes the span 110, so the top becomes 112.2. A manual maximum of 60 makes
// the span 50, so the bottom becomes 9. A single value of 100 first becomes 95 to 105, then gets
// 0.2 of margin at each end. With no data, the 0 to 10 range gets the same 2 %.
INSTANTIATE_TEST_SUITE_P(
    Rules, ShownRangeTest,
    ::testing::Values(
        ScaleCase{
            "automatic ends leave 2 % of the span", {}, AxisType::Linear, span(10, 110), {8, 112}},
        ScaleCase{"manual both shows exactly that",
                  {ScaleControl::ManualMinMax, 0, 50},
                  AxisType::Linear,
                  span(10, 110),
                  {0, 50}},
        ScaleCase{"manual minimum keeps the maximum automatic",
                  {ScaleControl::ManualMin, 0, 50},
                  AxisType::Linear,
                  span(10, 110),
                  {0, 112.2}},
        ScaleCase{"manual maximum keeps the minimum automatic",
                  {ScaleControl::ManualMax, 0, 60},
                  AxisType::Linear,
                  span(10, 110),
                  {9, 60}},
        ScaleCase{"a reversed manual range is put right",
                  {ScaleControl::ManualMinMax, 50, 0},
                  AxisType::Linear,
                  span(10, 110),
                  {0, 50}},
        ScaleCase{"a manual minimum above the data still gives an axis",
                  {ScaleControl::ManualMin, 200, 0},
                  AxisType::Linear,
                  span(10, 110),
                  {200, 201.02}},
        ScaleCase{"no data shows the stored range", {}, AxisType::Linear, Extent{}, {-0.2, 10.2}},
        ScaleCase{
            "one value gets a span around it", {}, AxisType::Linear, span(100, 100), {94.8, 105.2}},
        ScaleCase{"log ends leave 2 % of the decades",
                  {},
                  AxisType::Log,
                  span(1, 100),
                  {1 / kDecadeMargin, 100 * kDecadeMargin}},
        ScaleCase{"a log axis cannot take a manual minimum of 0",
                  {ScaleControl::ManualMin, 0, 10},
                  AxisType::Log,
                  span(1, 100),
                  {1 / kDecadeMargin, 100 * kDecadeMargin}},
        ScaleCase{"a log axis takes a positive manual range",
                  {ScaleControl::ManualMinMax, 0.1, 1000},
                  AxisType::Log,
                  span(1, 100),
                  {0.1, 1000}}));

} // namespace
