/*
 * Tests fitLine's least-squares fit and criticalArea on hand-worked points, on points holding the
 * null value, and on inputs that leave too few points, equal x values or a flat line.
 */
#include "analysis/data/LineFit.h"

#include <gtest/gtest.h>

using namespace qdx::analysisdata;

// Worked by hand: (1, 2), (2, 3), (4, 7): Sx 7, Sy 12, Sxy 36, Sxx 21, n 3;
// d = 21 - 49/3 = 14/3; slope = (36 - 28) / (14/3) = 12/7; intercept = (12 - 12) / 3 = 0.
TEST(LineFit, FitsTheLeastSquaresLineWorkedByHand) {
    const LineFit fit = fitLine({1, 2, 4}, {2, 3, 7}, 2, 0);
    ASSERT_EQ(fit.status, LineFit::Status::Fitted);
    EXPECT_DOUBLE_EQ(fit.slope, 12.0 / 7);
    EXPECT_NEAR(fit.intercept, 0, 1e-12);
    EXPECT_EQ(fit.points, 3);
    EXPECT_NEAR(criticalArea(fit).toDouble(), 0, 1e-12);
}

TEST(LineFit, NullPointsAreLeftOutAndTooFewOrEqualXFitNothing) {
    const double null = -99999;
    // The null point is left out, leaving (1, 1) and (3, 3): slope (3 - 1) / (3 - 1) = 1.
    EXPECT_EQ(fitLine({1, null, 3}, {1, 5, 3}, 0, 2).slope, 1);
    // Only (1, 1) has both values, so one point is too few to fit.
    EXPECT_EQ(fitLine({1, null, 3}, {1, 5, null}, 0, 2).status, LineFit::Status::TooFewPoints);
    EXPECT_EQ(fitLine({2, 2, 2}, {1, 2, 3}, 0, 2).status, LineFit::Status::EqualX);
    // Constant y fits with slope 0, and criticalArea of that fit is null.
    EXPECT_TRUE(criticalArea(fitLine({1, 2, 3}, {4, 4, 4}, 0, 2)).isNull());
}
