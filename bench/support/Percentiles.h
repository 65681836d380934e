#pragma once
// Median, 99th percentile and largest of a run's measured values, in their own unit.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace qdx::bench {

struct Percentiles {
    double median = 0;
    double p99 = 0;
    double max = 0;
    std::size_t count = 0;
};

inline Percentiles percentiles(std::vector<double> values) {
    Percentiles f;
    f.count = values.size();
    if (values.empty())
        return f;
    std::sort(values.begin(), values.end());
    f.median = values[values.size() / 2];
    f.p99 = values[std::min(values.size() - 1, values.size() * 99 / 100)];
    f.max = values.back();
    return f;
}

} // namespace qdx::bench
