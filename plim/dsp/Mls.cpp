/*
 * Generates a maximum-length sequence from a Galois register, builds the two index permutations
 * that go with it, and uses them to deconvolve a recorded period. MLSGen's constructor steps the
 * register, then has TFhtPermuter build P1 and P2 from the ±1 signs, reading or writing a cache
 * file in the current folder named by order and taps. MakeShapedSequence later replaces the
 * sequence in place through the shared Tfftw. deconvolve gathers the period into work_ through P1,
 * runs the Hadamard transform and scatters the result back through P2. Both permutations carry a
 * dummy entry 0, so their useful indices run 1..L.
 */
#include "plim/dsp/Mls.h"

#include "plim/dsp/SoundBlock.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace qdx::dsp {

namespace {

// Indexed by order. Entry 1 is 0, so MLSGen(1) without taps of its own raises MlsFeedbackError;
// entry 0 is never read because mlsTaps takes only orders 1..31.
constexpr std::uint32_t kTaps[32] = {
    0,     0x0, 0x1,  0x1,  0x1, 0x2, 0x1, 0x1,  0xE, 0x8, 0x4,  0x2,  0x29, 0xD, 0x15, 0x1,
    0xE4E, 0x4, 0x13, 0x13, 0x4, 0x2, 0x1, 0x10, 0xD, 0x4, 0x23, 0x13, 0x4,  0x2, 0x29, 0x4,
};

// Entry 0 is 0 and the rest are 0..length-1, each once.
bool isPermutation(const std::vector<std::uint32_t>& p, std::uint32_t length) {
    // Size L + 1 with slot 0 fixed at 0, the layout both compute and readCache produce.
    if (p.size() != std::size_t(length) + 1 || p[0] != 0)
        return false;
    std::vector<bool> seen(length, false);
    // A repeated index or one at or beyond L fails, so L distinct entries must cover 0..L-1
    // exactly.
    for (std::size_t j = 1; j < p.size(); ++j) {
        if (p[j] >= length || seen[p[j]])
            return false;
        seen[p[j]] = true;
    }
    return true;
}

// Indices 0..n-1 in ascending order of their keys; ties keep index order.
std::vector<std::uint32_t> orderBy(const std::vector<std::uint32_t>& keys) {
    std::vector<std::uint32_t> order(keys.size());
    std::iota(order.begin(), order.end(), 0u);
    // stable_sort keeps equal keys in index order, so each build gives the same permutation and
    // the same cache file.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
    return order;
}

} // namespace

std::uint32_t mlsTaps(int order) {
    return order > 0 && order < 32 ? kTaps[order] : 0;
}

template <typename T> void HadamardTransform(int order, T* values) {
    const std::size_t n = std::size_t(1) << order;
    // Butterfly stages of width h = 1, 2, 4, …; each pair (j, j+h) becomes its sum and difference.
    // For order 1, {3, 1} becomes {4, 2}.
    for (std::size_t h = 1; h < n; h *= 2)
        for (std::size_t g = 0; g < n; g += 2 * h)
            for (std::size_t j = g; j < g + h; ++j) {
                const T a = values[j];
                const T b = values[j + h];
                values[j] = a + b;
                values[j + h] = a - b;
            }
}

template <typename T>
void TFhtPermuter<T>::build(const std::vector<std::int16_t>& sequence, int order,
                            std::uint32_t taps) {
    order_ = order;
    length_ = std::uint32_t(sequence.size());
    // Taps in upper-case hex, e.g. order 12 with taps 0x1d gives "12_1D_v0.FHP".
    cacheFile_ = QString("%1_%2_v0.FHP").arg(order).arg(QString::number(taps, 16).toUpper());
    // Taps 0 neither reads nor writes a cache. A failed read falls through to compute, whose
    // result then replaces the file.
    fromCache_ = taps != 0 && readCache();
    if (fromCache_)
        return;
    compute(sequence);
    if (taps != 0)
        writeCache();
}

template <typename T> void TFhtPermuter<T>::compute(const std::vector<std::int16_t>& sequence) {
    const std::uint32_t L = length_;
    // b[1..L] is the sequence reversed behind its first element, true where it is -1.
    std::vector<bool> b(std::size_t(L) + 1, false);
    // Element 0 goes to b[1] and element i > 0 to b[L+1-i]. With L = 7, element 1 lands in b[7]
    // and element 6 in b[2].
    for (std::uint32_t i = 0; i < L; ++i)
        b[i == 0 ? 1 : L + 1 - i] = sequence[i] < 0;
    auto bit = [&](std::int64_t a, std::int64_t i) {
        // The mod is made non-negative by adding L before a second %, and b is 1-based. With L =
        // 7, a = 1, i = 3: ((-3) % 7 + 7) % 7 = 4, read from b[5].
        const std::int64_t m = ((a - i - 1) % L + L) % L;
        return b[std::size_t(m) + 1];
    };

    std::vector<std::uint32_t> key1(L);
    // key1[i] packs bit(m, i) for m = 1..order into bit m-1, an order-bit code per column. P1
    // lists the columns by ascending code after the leading 0.
    for (std::uint32_t i = 0; i < L; ++i)
        for (int m = 1; m <= order_; ++m)
            key1[i] |= std::uint32_t(bit(m, i)) << (m - 1);
    p1_.assign(1, 0);
    for (const std::uint32_t i : orderBy(key1))
        p1_.push_back(i);

    std::vector<std::uint32_t> key2(L);
    // key2 for row k packs its bits at the columns P1 holds at positions 1, 2, 4, …, 2^(order-1),
    // all within 1..L.
    for (std::uint32_t k = 1; k <= L; ++k)
        for (int m = 0; m < order_; ++m)
            key2[k - 1] |= std::uint32_t(bit(k, p1_[std::size_t(1) << m])) << m;
    p2_.assign(1, 0);
    for (const std::uint32_t k : orderBy(key2))
        p2_.push_back(k); // k - 1 for the k of 1..L
}

// The file: count of P1, P1, count of P2, P2, each a little-endian 32-bit unsigned number.
template <typename T> bool TFhtPermuter<T>::readCache() {
    QFile file(cacheFile_);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const std::size_t entries = std::size_t(length_) + 1;
    const QByteArray data = file.readAll();
    // Exactly 4 × (2 + 2(L + 1)) bytes or it is a miss; e.g. L = 7 needs 72 bytes.
    if (std::size_t(data.size()) != 4 * (2 + 2 * entries))
        return false;
    std::vector<std::uint32_t> words(data.size() / 4);
    std::memcpy(words.data(), data.constData(), std::size_t(data.size()));
    if (words[0] != entries || words[1 + entries] != entries)
        return false;
    p1_.assign(words.begin() + 1, words.begin() + 1 + std::ptrdiff_t(entries));
    p2_.assign(words.begin() + 2 + std::ptrdiff_t(entries), words.end());
    // A file that passes the size checks but holds no valid permutation leaves both vectors empty,
    // so build computes afresh.
    if (isPermutation(p1_, length_) && isPermutation(p2_, length_))
        return true;
    p1_.clear();
    p2_.clear();
    return false;
}

template <typename T> void TFhtPermuter<T>::writeCache() const {
    std::vector<std::uint32_t> words;
    words.reserve(2 + p1_.size() + p2_.size());
    words.push_back(std::uint32_t(p1_.size()));
    words.insert(words.end(), p1_.begin(), p1_.end());
    words.push_back(std::uint32_t(p2_.size()));
    words.insert(words.end(), p2_.begin(), p2_.end());
    // Written aside and renamed, so a reader never sees half a file.
    QSaveFile file(cacheFile_);
    if (!file.open(QIODevice::WriteOnly))
        return; // without a cache the next start only builds again
    file.write(reinterpret_cast<const char*>(words.data()), qint64(words.size() * 4));
    // Only commit replaces the file; if writing or committing fails, any earlier file stays as it
    // was.
    file.commit();
}

template <typename T>
MLSGen<T>::MLSGen(int order, std::uint32_t taps)
    : order_(order), length_(order > 0 && order < 32 ? int((1u << order) - 1) : 0),
      taps_(taps != 0 ? taps : mlsTaps(order)), fft_(std::max(length_, 1)) {
    if (taps_ == 0 || length_ == 0)
        throw MlsFeedbackError();
    const std::uint32_t top = 1u << (order - 1);
    const std::uint32_t mask = (1u << order) - 1;
    std::vector<bool> seen(std::size_t(mask) + 1, false);
    sequence_.resize(std::size_t(length_));
    std::uint32_t state = 1;
    // Starting from 1, a set top bit gives -1 and an XOR with the taps, a shift and a 1 in the low
    // bit; otherwise +1 and a plain shift. Order 2 with taps 1 visits 1, 2, 3 and gives +1, -1,
    // -1. A repeat within L steps means a shorter period.
    for (int i = 0; i < length_; ++i) {
        // Only the low `order` bits are the register; the rest is shifted-out history.
        if (seen[state & mask])
            throw MlsFeedbackError();
        seen[state & mask] = true;
        if (state & top) {
            sequence_[std::size_t(i)] = -1;
            state = ((state ^ taps_) << 1) | 1;
        } else {
            sequence_[std::size_t(i)] = 1;
            state <<= 1;
        }
    }
    // L + 1 = 2^order values, the size the Hadamard transform needs.
    work_.resize(std::size_t(length_) + 1);
    // Built from the ±1 sequence before any shaping; compute reads only the signs.
    permuter_.build(sequence_, order, taps_);
}

template <typename T> void MLSGen<T>::MakeShapedSequence(double peak) {
    const int L = length_;
    TFFTBuf a(L), b(L);
    for (int i = 0; i < L; ++i)
        a.re(i) = sequence_[std::size_t(i)];
    fft_.forward(a, b);
    const int half = L / 2;
    // For L = 7, half is 3: bins 1, 6, 2 and 5 are divided by √k, bin 3 by √3.5, and bins 0 and 4
    // are left.
    for (int k = 1; k <= half - 1; ++k) {
        const double s = std::sqrt(double(k));
        for (int j : {k, L - k}) {
            b.re(j) /= s;
            b.im(j) /= s;
        }
    }
    // Bin L/2 rounded down is divided, its mirror L - L/2 is not: the played sequence has
    // always been made so.
    const double s = std::sqrt(L / 2.0);
    b.re(half) /= s;
    b.im(half) /= s;
    // backward is unnormalised, but the division by largest below removes any overall scale.
    fft_.backward(b, a);
    double largest = 0.0;
    for (int i = 0; i < L; ++i)
        largest = std::max(largest, std::abs(a.re(i)));
    // Puts the largest magnitude at ±peak before toSample clamps and truncates.
    for (int i = 0; i < L; ++i)
        sequence_[std::size_t(i)] = toSample(a.re(i) * peak / largest);
    // Tells responseSpectrum to undo the shaping on the spectrum.
    shaped_ = true;
}

template <typename T> void MLSGen<T>::deconvolve(T* response) {
    const std::size_t L = std::size_t(length_);
    T mean = 0;
    for (std::size_t i = 0; i < L; ++i)
        mean += response[i];
    mean /= T(L);
    // Subtracting the mean removes the period's DC level before the transform.
    for (std::size_t i = 0; i < L; ++i)
        response[i] -= mean;
    const auto& p1 = permuter_.p1();
    const auto& p2 = permuter_.p2();
    // Slot 0 is a zero input, and its output is never copied back. Since P2 is a permutation, each
    // index 0..L-1 of response is written once.
    work_[0] = 0;
    for (std::size_t j = 1; j <= L; ++j)
        work_[j] = response[p1[j]];
    HadamardTransform(order_, work_.data());
    for (std::size_t j = 1; j <= L; ++j)
        response[p2[j]] = work_[j];
}

// Only double is instantiated here, so any other T fails at link time.
template void HadamardTransform<double>(int, double*);
template class TFhtPermuter<double>;
template class MLSGen<double>;

} // namespace qdx::dsp
