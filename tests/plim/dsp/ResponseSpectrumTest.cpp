/*
 * Tests for unshapeSpectrum and for responseSpectrum, which turns a recorded period into a
 * spectrum using an MLS generator and two FFT buffers that the caller keeps.
 */
#include "plim/dsp/ResponseSpectrum.h"
#include "tests/plim/PlimTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace qdx::dsp;
using qdx::test::raised;
using qdx::test::ScratchFolder;

TEST(ResponseSpectrum, UnshapingRaisesEachLowerBinBySqrtOfItsIndex) {
    std::vector<double> m(15, 1.0);
    // On 15 ones, bins 1 to 6 become sqrt(k), while bins 0, 7, 8 and 14 stay at 1.
    unshapeSpectrum(m.data(), 15);
    for (int k = 1; k <= 6; ++k)
        EXPECT_DOUBLE_EQ(m[k], std::sqrt(k));
    for (const int k : {0, 7, 8, 14})
        EXPECT_EQ(m[k], 1.0);
}

// The calculation thread keeps its buffers between searches: what an earlier search left in
// them must not reach the next spectrum.
TEST(ResponseSpectrum, BuffersKeptFromAnEarlierSearchGiveTheSpectrumOfFreshOnes) {
    ScratchFolder folder;
    MLSGen<double> mls(8);
    mls.MakeShapedSequence(30000);
    const int L = mls.length();
    // The shaped sequence times a ripple that repeats every 7 samples, so the recording differs
    // from the sequence itself.
    std::vector<double> recorded(static_cast<std::size_t>(L));
    for (int i = 0; i < L; ++i)
        recorded[std::size_t(i)] = mls.sequence()[std::size_t(i)] * (1.0 + 0.01 * (i % 7));

    std::vector<double> fresh = recorded;
    TFFTBuf freshIn(L), freshOut(L);
    responseSpectrum(mls, fresh.data(), freshIn, freshOut);

    TFFTBuf keptIn(L), keptOut(L);
    // NaN goes in parts of the kept buffers; any NaN that reached the result would make the exact
    // comparison fail.
    for (int i = 0; i < L; ++i)
        keptIn.im(i) = keptOut.re(i) = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> earlier(std::size_t(L), 1.0);
    // An earlier search on all ones leaves its own values in the kept buffers.
    responseSpectrum(mls, earlier.data(), keptIn, keptOut);
    std::vector<double> kept = recorded;
    responseSpectrum(mls, kept.data(), keptIn, keptOut);
    // The kept buffers must yield, bit for bit, the spectrum of fresh ones.
    EXPECT_EQ(kept, fresh);
}

TEST(ResponseSpectrum, BuffersShorterThanThePeriodAreRefused) {
    ScratchFolder folder;
    MLSGen<double> mls(8);
    std::vector<double> response(std::size_t(mls.length()), 0.0);
    // One element short, used as either the input or the output buffer.
    TFFTBuf in(mls.length()), small(mls.length() - 1);
    EXPECT_EQ(raised([&] { responseSpectrum(mls, response.data(), in, small); }),
              "FFT buffer size mismatch");
    EXPECT_EQ(raised([&] { responseSpectrum(mls, response.data(), small, in); }),
              "FFT buffer size mismatch");
}
