#include "lbcontrol/data/LBCalc.h"
#include "platform/clock/Clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace qdx::lbdata;

TEST(LBCalc, MoleculeCountNeedsConcentrationVolumeAndForMassAWeightAboveOne) {
    struct Case {
        int type;
        double conc, mw, volume, expected;
    } cases[] = {
        {1, 1.0, 0, 100, 6.023e16}, {1, 0.5, 900, 20, 6.023e15}, {2, 1.0, 500, 100, 1.2046e17},
        {2, 1.0, 1.0, 100, 0},                             // MW must exceed 1
        {2, 1.0, 0.5, 100, 0},      {0, 1.0, 500, 100, 0}, // type unknown
        {3, 1.0, 500, 100, 0},      {1, 0, 500, 100, 0},         {1, -1, 500, 100, 0},
        {1, 1.0, 500, 0, 0},        {2, 1.0, 500, -5, 0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(moleculeCount(c.type, c.conc, c.mw, c.volume), c.expected, c.expected * 1e-12)
            << c.type << " " << c.conc << " " << c.mw << " " << c.volume;
    }
}

TEST(LBCalc, CoatedAreaOfEachShapeAndItsZeroCases) {
    const double pi = std::numbers::pi;
    struct Case {
        Substrate s;
        double depth;
        double vertical;
    } cases[] = {
        {{0, 25, 1, 40}, 10, 520}, // rectangle: 2 (w + t) x
        {{0, 25, 1, 40}, 0, 0},    // not immersed
        {{0, 25, 1, 40}, -5, 0},
        {{1, 20, 1, 0}, 10, 110 * pi},      // disk half immersed: theta = pi
        {{1, 20, 1, 0}, 30, 220 * pi},      // deeper than the disk: the whole disk
        {{1, 0, 1, 0}, 10, 0},              // no diameter
        {{2, 12, 0, 0}, 5, 60},             // rod by perimeter
        {{3, 4, 0, 0}, 5, 4 * 5 * 3.1416},  // round rod, the system's pi
        {{4, 10, 1, 0}, 5, 5 * 6.2832 * 9}, // cylinder
        {{5, 10, 1, 0}, 5, 0},              // no such shape
        {{-1, 10, 1, 0}, 5, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(coatedAreaVertical(c.s, c.depth), c.vertical, 1e-9)
            << c.s.shape << " " << c.depth;

    struct Face {
        Substrate s;
        double area;
    } faces[] = {
        {{0, 25, 1, 40}, 1000},          {{1, 20, 1, 0}, 400 * 0.785398},
        {{2, 20, 0, 0}, 400 * 0.785398}, {{3, 20, 0, 0}, 400 * 0.785398},
        {{4, 10, 1, 0}, 9 * 3.14159},    {{7, 10, 1, 0}, 0},
    };
    for (const Face& f : faces)
        EXPECT_NEAR(coatedAreaHorizontal(f.s), f.area, 1e-9) << f.s.shape;
}

TEST(LBCalc, BarrierAtDepthInterpolatesBetweenTheRowsAroundTheAveragedDepth) {
    const std::vector<DataToCalc> rows = {
        {0, 0.060, 0.20}, {4, 0.058, 0.18}, {8, 0.055, 0.16}, {12, 0.050, 0.14}};
    struct Case {
        int trough;
        double averaging, layer, expected;
    } cases[] = {
        {1, 2, 12, 52.5},                // y = 10 between rows 8 and 12
        {2, 2, 12, 150},                 // the second barrier's values
        {1, 0, 6, 56.5},                 // y = 6 between rows 4 and 8
        {0, 2, 12, 0},                   // no trough
        {3, 2, 12, 0},    {1, 2, 16, 0}, // y beyond the last row: no row after it
        {1, 2, 5, 0},                    // y in the first interval: the search ends at row 0
        {1, 2, 1, 0},                    // y before every row
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(barrierAtDepth(rows, c.trough, c.averaging, c.layer), c.expected, 1e-9)
            << c.trough << " " << c.averaging << " " << c.layer;
    }
    EXPECT_EQ(barrierAtDepth({rows[0]}, 1, 0, 2), 0); // fewer than two rows
}

TEST(LBCalc, TimeStampIdIsTheDateToTheMillisecond) {
    const QDateTime when(QDate(2024, 1, 31), QTime(23, 59, 59, 123));
    EXPECT_EQ(TimeStampId(when), "20240131235959123");
    const double days = qdx::toDays(when);
    EXPECT_EQ(TimeStampId(days), "20240131235959123");
    EXPECT_EQ(TimeStampId(days + 0.0004 / 86400), "20240131235959123"); // rounded, not cut
    EXPECT_EQ(TimeStampId(days + 0.0006 / 86400), "20240131235959124");
    EXPECT_EQ(TimeStampId(qdx::toDays(QDateTime(QDate(2023, 2, 3), QTime(4, 5, 6, 7)))),
              "20230203040506007");
}
