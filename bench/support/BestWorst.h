#pragma once
// The best and the worst of a few repeats of one timing.

#include <algorithm>

namespace qdx::bench {

struct BestWorst {
    double best = 1e300;
    double worst = 0;
    void add(double value) {
        best = std::min(best, value);
        worst = std::max(worst, value);
    }
};

} // namespace qdx::bench
