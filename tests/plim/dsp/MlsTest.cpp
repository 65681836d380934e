/*
 * Tests for the maximum length sequence generator MLSGen and its helpers: the feedback tap table,
 * the ±1 sequence, refusal of feedback that repeats early, the Hadamard transform, and
 * deconvolution of a recording into its impulse response. They also cover the cached permutations,
 * spectral shaping and the Tfftw wrapper. Each test that builds an MLSGen runs in a ScratchFolder,
 * because building one reads or writes its permutation cache file there.
 */
#include "plim/dsp/Mls.h"
#include "tests/plim/PlimTestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <complex>
#include <cstring>
#include <numbers>

using namespace qdx::dsp;
using qdx::test::ScratchFolder;

using qdx::test::raised;

namespace {

// Reads the bytes as native 32-bit words; a trailing remainder of fewer than 4 bytes is ignored.
std::vector<std::uint32_t> words(const QByteArray& bytes) {
    std::vector<std::uint32_t> w(std::size_t(bytes.size()) / 4);
    std::memcpy(w.data(), bytes.constData(), w.size() * 4);
    return w;
}

// The reverse of words: the words' raw bytes in native order.
QByteArray bytes(const std::vector<std::uint32_t>& w) {
    return QByteArray(reinterpret_cast<const char*>(w.data()), qsizetype(w.size() * 4));
}

// A direct DFT of bin k, summing x[i]·e^(-2πi·k·i/n); it costs O(n) per bin, which is enough for
// the 15-point sequence below.
std::complex<double> dft(const std::vector<std::int16_t>& x, int k) {
    std::complex<double> sum;
    const double n = double(x.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        sum += double(x[i]) * std::polar(1.0, -2 * std::numbers::pi * double(k) * double(i) / n);
    return sum;
}

} // namespace

// Orders outside the table, here 0, 1 and 32, give 0 taps.
TEST(Mls, TheTapTableGivesEveryOrderItsFeedback) {
    EXPECT_EQ(mlsTaps(16), 0xE4Eu);
    EXPECT_EQ(mlsTaps(8), 0xEu);
    EXPECT_EQ(mlsTaps(12), 0x29u);
    EXPECT_EQ(mlsTaps(31), 0x4u);
    EXPECT_EQ(mlsTaps(1), 0u);
    EXPECT_EQ(mlsTaps(0), 0u);
    EXPECT_EQ(mlsTaps(32), 0u);
}

TEST(Mls, TheOrder16SequenceHasOneMoreMinusThanPlus) {
    ScratchFolder folder;
    const MLSGen<double> mls(16);
    EXPECT_EQ(mls.taps(), 0xE4Eu);
    EXPECT_EQ(mls.length(), 65535);
    ASSERT_EQ(mls.sequence().size(), 65535u);
    // Order 16 gives 2^16 - 1 = 65535 entries: 32768 of them -1 and 32767 of them +1.
    EXPECT_EQ(std::count(mls.sequence().begin(), mls.sequence().end(), -1), 32768);
    EXPECT_EQ(std::count(mls.sequence().begin(), mls.sequence().end(), 1), 32767);
    EXPECT_FALSE(mls.shaped());
    // Cache files written by earlier runs hold the permutations of this very sequence.
    QString start;
    // The first 48 entries, written as + and -, pin the exact sequence.
    for (std::size_t i = 0; i < 48; ++i)
        start += mls.sequence()[i] > 0 ? '+' : '-';
    EXPECT_EQ(start, "+++++++++++++++-+++---+---+-+--+++---+++---+-+-+");
}

TEST(Mls, FeedbackThatRepeatsEarlyIsRefused) {
    ScratchFolder folder;
    const std::string text = "Feedback does not yield MLS";
    EXPECT_EQ(raised([] { MLSGen<double>(1); }), text); // the table has no taps for order 1
    EXPECT_EQ(raised([] { MLSGen<double>(0); }), text);
    // x^4 + x^2 + 1 cycles after 6 states; only the register's own bits show it.
    EXPECT_EQ(raised([] { MLSGen<double>(4, 0x2); }), text);
    // The same order with other taps passes the check.
    EXPECT_NO_THROW(MLSGen<double>(4, 0x4));
}

// Worked example for [1,2,3,4]: 1+2+3+4 = 10, 1-2+3-4 = -2, 1+2-3-4 = -4 and 1-2-3+4 = 0. A second
// pass returns each value times the length 4.
TEST(Mls, TheHadamardTransformIsItsOwnInverseUpToTheLength) {
    double v[4] = {1, 2, 3, 4};
    HadamardTransform(2, v);
    EXPECT_EQ(std::vector<double>(v, v + 4), (std::vector<double>{10, -2, -4, 0}));
    HadamardTransform(2, v);
    EXPECT_EQ(std::vector<double>(v, v + 4), (std::vector<double>{4, 8, 12, 16}));
}

TEST(Mls, AnOrder8RecordingDeconvolvesToItsImpulseResponse) {
    ScratchFolder folder;
    MLSGen<double> mls(8);
    const int L = mls.length();
    std::vector<double> h(std::size_t(L), 0.0);
    // Order 8 gives L = 255; h has four taps summing to 1.0, and the rest are zero.
    h[0] = 0.5;
    h[3] = 1.0;
    h[10] = -0.7;
    h[40] = 0.2;
    // One period of the steady response: the sequence played round and round through h.
    std::vector<double> y(std::size_t(L), 0.0);
    // Circular convolution over one period: L² = 65025 products.
    for (int n = 0; n < L; ++n)
        for (int k = 0; k < L; ++k)
            y[n] += h[k] * mls.sequence()[std::size_t(((n - k) % L + L) % L)];
    // deconvolve works in place and replaces the recording with the scaled response.
    mls.deconvolve(y.data());
    // The sequence's autocorrelation is L at lag 0 and -1 elsewhere: the result is L + 1
    // times the response less its mean.
    const double mean = 1.0 / L;
    // Because the taps sum to 1.0, their mean over L bins is 1/L.
    for (int k = 0; k < L; ++k)
        EXPECT_NEAR(y[k] / (L + 1), h[k] - mean, 1e-12) << k;
    // The cache name carries the order and the taps in hex, as the order 16 name does too.
    EXPECT_EQ(mls.permuter().cacheFileName(), "8_E_v0.FHP");
}

TEST(Mls, ThePermutationsAreCachedReusedAndRebuiltWhenCorrupt) {
    ScratchFolder folder;
    const QString cache = "16_E4E_v0.FHP";
    const MLSGen<double> built(16);
    EXPECT_FALSE(built.permuter().fromCache());
    EXPECT_EQ(built.permuter().cacheFileName(), cache);
    const QByteArray original = qdx::test::readFile(cache);
    // 524296 bytes = 2 × (1 + 65536) words × 4: a count word followed by 65536 indices, once for
    // each permutation.
    ASSERT_EQ(original.size(), 524296);
    const auto w = words(original);
    EXPECT_EQ(w[0], 65536u);
    EXPECT_EQ(w[1], 0u);
    EXPECT_EQ(w[1 + 65536], 65536u);
    // Words 1 to 65536 are the first permutation.
    EXPECT_EQ(std::vector<std::uint32_t>(w.begin() + 1, w.begin() + 65537), built.permuter().p1());
    // Written aside and renamed: nothing else is left in the folder.
    EXPECT_EQ(QDir(QString::fromStdString(folder.path().string())).entryList(QDir::Files),
              QStringList({cache}));

    const MLSGen<double> again(16);
    EXPECT_TRUE(again.permuter().fromCache());
    EXPECT_EQ(again.permuter().p1(), built.permuter().p1());
    EXPECT_EQ(again.permuter().p2(), built.permuter().p2());

    // The file is taken as it is whenever it holds two permutations.
    auto swapped = w;
    // Swapping entries 1 and 2 of p1 keeps it a permutation, so the file is loaded as found and
    // p1[1] is then the original word 3.
    std::swap(swapped[2], swapped[3]);
    ASSERT_TRUE(qdx::test::writeFile(cache, bytes(swapped)));
    const MLSGen<double> fromFile(16);
    EXPECT_TRUE(fromFile.permuter().fromCache());
    EXPECT_EQ(fromFile.permuter().p1()[1], w[3]);

    auto repeated = w;
    // Two equal entries mean p1 is no longer a permutation.
    repeated[6] = repeated[7];
    // Entry 0 off 0, with an index far beyond the response behind it.
    auto offZero = w;
    offZero[1] = 1;
    offZero[2] = 0xFFFFFFFFu;
    // The list also holds a file cut to 1000 bytes and one with a single extra byte.
    const QByteArray corrupt[] = {bytes(repeated), bytes(offZero), original.left(1000),
                                  original + "x"};
    for (const QByteArray& bad : corrupt) {
        ASSERT_TRUE(qdx::test::writeFile(cache, bad));
        const MLSGen<double> rebuilt(16);
        // Each bad file is refused: the rebuilt permutation equals the first build's, and the file
        // on disk is rewritten byte for byte.
        EXPECT_FALSE(rebuilt.permuter().fromCache());
        EXPECT_EQ(rebuilt.permuter().p1(), built.permuter().p1());
        EXPECT_EQ(qdx::test::readFile(cache), original);
    }
}

TEST(Mls, ShapingDividesEachBinBySqrtOfItsIndexButLeavesTheUpperMiddleBin) {
    ScratchFolder folder;
    MLSGen<double> mls(4); // L = 15: bins 1..6 and 9..14 by sqrt(k), 7 by sqrt(7.5), 8 not
    const auto plain = mls.sequence();
    mls.MakeShapedSequence(30000);
    EXPECT_TRUE(mls.shaped());
    const auto& shaped = mls.sequence();
    const int largest = std::abs(*std::max_element(
        shaped.begin(), shaped.end(), [](int a, int b) { return std::abs(a) < std::abs(b); }));
    // The peak lands at 30000 or 29999, allowing for truncation of the scaled value.
    EXPECT_GE(largest, 29999);
    EXPECT_LE(largest, 30000);
    auto gain = [&](int k) {
        return std::abs(dft(shaped, k)) / std::abs(dft(plain, k));
    };
    // Bin 0 is not divided, so its gain is the overall scale that shaping applied.
    const double scale = gain(0);
    for (int k = 1; k <= 6; ++k) {
        EXPECT_NEAR(gain(k) * std::sqrt(k) / scale, 1.0, 1e-3) << k;
        EXPECT_NEAR(gain(15 - k) * std::sqrt(k) / scale, 1.0, 1e-3) << k;
    }
    // The played sequence is the real part, so the two middle bins share the average of a
    // divided and an undivided bin.
    const double middle = (1.0 / std::sqrt(7.5) + 1.0) / 2.0;
    EXPECT_NEAR(gain(7) / scale, middle, 1e-3);
    EXPECT_NEAR(gain(8) / scale, middle, 1e-3);
}

TEST(Fftw, TransformsWithTheNegativeExponentForwardAndUnnormalisedBack) {
    const Tfftw fft(16);
    TFFTBuf a(16), b(16), c(16), small(8);
    a.re(1) = 1.0;
    // An impulse at index 1 transforms to e^(-2πik/16), so bin 1 is cos(π/8) - i·sin(π/8).
    fft.forward(a, b);
    EXPECT_NEAR(b.re(1), std::cos(2 * std::numbers::pi / 16), 1e-15);
    EXPECT_NEAR(b.im(1), -std::sin(2 * std::numbers::pi / 16), 1e-15);
    // The backward transform does not divide by 16, so the impulse comes back as 16 at index 1 and
    // zero elsewhere.
    fft.backward(b, c);
    EXPECT_NEAR(c.re(1), 16.0, 1e-12);
    EXPECT_NEAR(c.re(0), 0.0, 1e-12);

    std::vector<double> abs(16, -1);
    TFFTBufOpGetAbs op(abs.data());
    // apply runs the op over at most the given count of remaining entries and returns how many it
    // took: first 5, then the other 11 of 16 although 100 were asked for.
    EXPECT_EQ(b.apply(op, 5), 5);
    EXPECT_EQ(b.apply(op, 100), 11);
    EXPECT_EQ(b.remaining(), 0);
    EXPECT_EQ(b.consumed(), 16);
    // Every bin of an impulse's transform has magnitude 1.
    EXPECT_NEAR(abs[15], 1.0, 1e-15);

    // Buffers of mismatched sizes, 16 and 8 here, throw std::invalid_argument.
    try {
        fft.forward(a, small);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "FFT buffer size mismatch");
    }
}
