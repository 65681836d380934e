#include "plim/dsp/ResponseSpectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace qdx::dsp;

TEST(ResponseSpectrum, UnshapingRaisesEachLowerBinBySqrtOfItsIndex) {
    std::vector<double> m(15, 1.0);
    unshapeSpectrum(m.data(), 15);
    for (int k = 1; k <= 6; ++k)
        EXPECT_DOUBLE_EQ(m[k], std::sqrt(k));
    for (const int k : {0, 7, 8, 14})
        EXPECT_EQ(m[k], 1.0);
}
