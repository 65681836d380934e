/*
 * Checks the dipping formulas on their own, with no rig. It covers the layer fraction, immersed
 * length and depth for a dipper position, and which way the first stroke goes. It also covers the
 * alternate head's target positions from its geometry and the hex texts sent for head moves and
 * clips. Each test feeds fixed inputs and compares them with worked values.
 */
#include "lbcontrol/engine/DipFormulas.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qdx::lbengine;

TEST(LayerQuantities, StrokeFractionLengthAndDepthFollowTheDirection) {
    struct Case {
        const char* name;
        LayerInputs in;
        LayerQuantities expected;
    };
    // dip and alt are the base inputs; every other input copies one of them and changes one or two
    // fields, so each case isolates that change.
    LayerInputs dip;
    dip.expKind = 1;
    dip.upperLimit_mm = -2;
    dip.lowerLimit_mm = -20;
    dip.p0_mm = -11;
    LayerInputs up = dip;
    up.up = true;
    up.layerCount = 1;
    LayerInputs above = dip;
    above.upperLimit_mm = 5;
    LayerInputs halfAbove = dip;
    halfAbove.upperLimit_mm = 0.5;
    LayerInputs aboveUp = above;
    aboveUp.up = true;
    aboveUp.layerCount = 1;
    LayerInputs alt;
    alt.expKind = 2;
    alt.geometry.h = 50;
    alt.p0_mm = -60;
    alt.p1_mm = -73;
    LayerInputs noStroke = dip;
    noStroke.lowerLimit_mm = -2;
    LayerInputs noHeight = alt;
    noHeight.geometry.h = 0;
    LayerInputs negativeHeight = alt;
    negativeHeight.geometry.h = -5;
    // Worked for "down": the stroke runs from -2 to -20, 18 mm long, and the dipper at -11 is 9 mm
    // past its top, giving 9/18 = 0.5. Going up with one layer done adds that layer: 1 + 9/18 =
    // 1.5. An upper limit above the surface counts from 0, so 11/20 = 0.55.
    const Case cases[] = {
        {"down", dip, {0.5, 11, 11}},
        {"up", up, {1.5, 9, 11}},
        {"upper limit above the surface counts from 0", above, {0.55, 11, 11}},
        {"and up", aboveUp, {1.45, 9, 11}},
        {"half a mm above the surface too", halfAbove, {0.55, 11, 11}},
        {"alternate, half immersed", alt, {0.5, 25, 25}},
        {"a stroke without length", noStroke, {0, 11, 11}},
        {"a substrate without height", noHeight, {0, 0, 0}},
        {"a negative height", negativeHeight, {0, 0, 0}},
    };
    // Every case must also give no NaN, including a zero-length stroke and a zero or negative
    // height.
    for (const Case& c : cases) {
        const LayerQuantities q = layerQuantities(c.in);
        EXPECT_NEAR(q.layer, c.expected.layer, 1e-12) << c.name;
        EXPECT_NEAR(q.layer_mm, c.expected.layer_mm, 1e-12) << c.name;
        EXPECT_NEAR(q.depth_mm, c.expected.depth_mm, 1e-12) << c.name;
        EXPECT_FALSE(std::isnan(q.layer)) << c.name;
    }
}

// The depth clamps to 0 above the surface and to the 50 mm height below it, and the fraction then
// stays at 1.
TEST(LayerQuantities, TheImmersedLengthStaysWithinTheSubstrate) {
    LayerInputs above;
    above.p0_mm = 4;
    above.lowerLimit_mm = -20;
    EXPECT_EQ(layerQuantities(above).depth_mm, 0);
    LayerInputs alt;
    alt.expKind = 2;
    alt.geometry.h = 50;
    alt.p0_mm = -100;
    alt.p1_mm = -100;
    EXPECT_EQ(layerQuantities(alt).depth_mm, 50);
    EXPECT_EQ(layerQuantities(alt).layer, 1);
}

// At -18 the dipper is 2 mm from the lower limit and 18 from the surface, so only that case goes
// up.
TEST(FirstStroke, GoesUpOnlyFromBelowTheSurfaceNearerTheLowerLimit) {
    EXPECT_FALSE(firstStrokeUp(10, 0, -20));
    EXPECT_FALSE(firstStrokeUp(0, 0, -20));
    EXPECT_TRUE(firstStrokeUp(-18, 0, -20));
    EXPECT_FALSE(firstStrokeUp(-5, 0, -20));
}

TEST(AltTargets, DefaultGeometryWithASubstrateOf50mm) {
    AltGeometry g;
    g.h = 50;
    const AltTargets start = altTargets(g, 0);
    EXPECT_EQ(start.dipper0Parked, -52);
    EXPECT_EQ(start.dipper1Parked, -21);
    EXPECT_EQ(start.dipper0AboveBath, -85);
    EXPECT_EQ(start.dipper0AtSurface, -87);
    EXPECT_EQ(start.dipper0HandOver, -127);
    // Passing 0.5 shifts the dipper 0 targets by 0.5 mm, while dipper1Parked stays at -21.
    const AltTargets later = altTargets(g, 0.5);
    EXPECT_EQ(later.dipper0AboveBath, -84.5);
    EXPECT_EQ(later.dipper0HandOver, -126.5);
    EXPECT_EQ(later.dipper1AtSurface, -31);
    EXPECT_EQ(later.dipper1BelowBath, -33.5);
    EXPECT_EQ(later.dipper1Bottom, -46);
    EXPECT_EQ(later.dipper1Parked, -21);
    EXPECT_EQ(later.dipper0AtSurface, -86.5);
    EXPECT_EQ(later.dipper0Parked, -51.5);
    EXPECT_EQ(later.dipper0TurnClear, -101.5);
}

TEST(HeadCommands, HeadTextIsTheSpeedCodePlusThePositionInHex) {
    // 192 is 0xC0, so speed code 1 gives C1. Codes 3 and -1 are out of range and give an empty
    // text.
    EXPECT_EQ(headText(1, 192), "C1");
    EXPECT_EQ(headText(1, 0), "1");
    EXPECT_EQ(headText(2, 64), "42");
    EXPECT_EQ(headText(0, 0), "3");
    EXPECT_TRUE(headText(3, 0).isEmpty());
    EXPECT_TRUE(headText(-1, 192).isEmpty());
}

TEST(HeadCommands, ClipTextIsTheWantedStateInHex) {
    EXPECT_EQ(clipText(4), "4");
    EXPECT_EQ(clipText(8), "8");
    EXPECT_EQ(clipText(16), "10");
    EXPECT_EQ(clipText(32), "20");
    // Only the single values 4, 8, 16 and 32 are accepted; 0, and 12 (4 | 8 combined), give
    // nothing.
    EXPECT_TRUE(clipText(0).isEmpty());
    EXPECT_TRUE(clipText(12).isEmpty());
}
