#include "platform/chart/Thinning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>

using namespace qdx::chart;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A 1000 x 500 pixel view of x in [0, 1000] and y in [0, 500], y upwards.
const AxisMap kX{false, 0, 0, 1};
const AxisMap kY{false, 0, 500, -1};
const DrawView kView{0, 0, 1000, 500, 1, 0};

CurveData curve(const std::vector<double>& x, const std::vector<double>& y) {
    CurveData data;
    data.assign(x, y);
    return data;
}

TEST(Thinning, KeepsFirstLowestHighestAndLastOfEachColumnInRecordOrder) {
    // A noisy million-point line: every column holds a thousand points.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> noise(-40, 40);
    std::vector<double> x(1'000'000), y(1'000'000);
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = double(i) / 1000.0;
        y[i] = 250 + noise(random);
    }
    const CurveData data = curve(x, y);
    const std::vector<std::size_t> kept = pointsToDraw(data, kX, kY, kView).line;

    EXPECT_LE(kept.size(), 4u * 1001u);
    EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end()));
    EXPECT_EQ(std::adjacent_find(kept.begin(), kept.end()), kept.end());
    EXPECT_EQ(kept.front(), 0u);
    EXPECT_EQ(kept.back(), x.size() - 1);

    // Every column spans the same heights as the whole data: the line looks the same.
    std::map<long, std::pair<double, double>> all, drawn;
    auto widen = [](auto& columns, double px, double value) {
        auto [it, fresh] = columns.try_emplace(long(std::floor(px)), value, value);
        it->second.first = std::min(it->second.first, value);
        it->second.second = std::max(it->second.second, value);
    };
    for (std::size_t i = 0; i < x.size(); ++i)
        widen(all, x[i], y[i]);
    for (std::size_t i : kept)
        widen(drawn, x[i], y[i]);
    EXPECT_EQ(all, drawn);
}

TEST(Thinning, KeepsOneGapBetweenDrawnRunsAndNoneAtTheStart) {
    const CurveData data = curve({kNaN, 1, 2, kNaN, kNaN, 5, 6}, {1, kNaN, 2, 3, 4, kNaN, 6});
    // Points 0, 1, 3, 4, 5 are gaps (either coordinate); 2 and 6 are drawn, far apart.
    const std::vector<std::size_t> kept =
        pointsToDraw(data, AxisMap{false, 0, 0, 100}, AxisMap{false, 0, 500, -50}, kView).line;
    EXPECT_EQ(kept, (std::vector<std::size_t>{2, 3, 6}));
}

TEST(Thinning, KeepsOnlyTheEndsOfARunBeyondOneSideOfTheView) {
    std::vector<double> x, y;
    for (int i = 0; i < 100; ++i) {
        x.push_back(-50 - i); // left of the view
        y.push_back(i * 3);
    }
    x.push_back(500);
    y.push_back(250);
    const std::vector<std::size_t> kept = pointsToDraw(curve(x, y), kX, kY, kView).line;
    EXPECT_EQ(kept, (std::vector<std::size_t>{0, 99, 100}));
}

TEST(Thinning, KeepsOneMarkPerCellOfTheMarkGridAndNoneBeyondTheView) {
    // Two passes over the same ten marks, a mark a little beside each, one far outside.
    std::vector<double> x, y;
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 10; ++i) {
            x.push_back(100 + 10 * i);
            y.push_back(100);
        }
    }
    x.push_back(100.5);
    y.push_back(99.5);
    x.push_back(100 + 10 * 9 + 3);
    y.push_back(100);
    x.push_back(5000);
    y.push_back(100);
    DrawView marks = kView;
    marks.lineCell = 0;
    marks.markCell = 2;
    const PointsToDraw drawn = pointsToDraw(curve(x, y), kX, kY, marks);
    EXPECT_TRUE(drawn.line.empty());
    EXPECT_EQ(drawn.marks, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 21}));
}

TEST(Thinning, LeavesOutPointsALogAxisCannotShowWithoutBreakingTheLine) {
    const CurveData data = curve({1, 2, 3, 4}, {10, 0, -5, 100});
    const AxisMap logY{true, 0, 500, -100};
    DrawView both = kView;
    both.markCell = 1;
    const PointsToDraw drawn = pointsToDraw(data, AxisMap{false, 0, 0, 100}, logY, both);
    EXPECT_EQ(drawn.line, (std::vector<std::size_t>{0, 3}));
    EXPECT_EQ(drawn.marks, (std::vector<std::size_t>{0, 3}));
}

} // namespace

TEST(Thinning, AViewSqueezedBelowItsMarginsDrawsNothing) {
    // A plot smaller than its margins: its axis rectangle is inverted.
    const DrawView squeezed{100, 80, 40, 20, 1, 4};
    const CurveData data = curve({1, 2, 3}, {1, 2, 3});
    const PointsToDraw drawn = pointsToDraw(data, kX, kY, squeezed);
    EXPECT_TRUE(drawn.marks.empty());
}
