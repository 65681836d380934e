#pragma once
// Maximum-length sequences for measuring the plate's response: the sequence of a Galois
// feedback register, its spectral shaping, and deconvolution of a recorded period by a fast
// Hadamard transform between two permutations. The permutations are slow to build, so they are
// kept in cache files "%d_%X_v0.FHP" (order, taps) in the current folder.

#include "plim/dsp/Fftw.h"

#include <QString>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace qdx::dsp {

// Order and taps that do not give a maximum-length sequence: a wrong declaration, not a
// run-time condition.
class MlsFeedbackError : public std::logic_error {
public:
    MlsFeedbackError() : std::logic_error("Feedback does not yield MLS") {}
};

// The feedback taps of each order 1..31 (0 where the table has none).
std::uint32_t mlsTaps(int order);

// Unnormalised in-place Walsh-Hadamard transform of 2^order values in natural order.
template <typename T> void HadamardTransform(int order, T* values);

template <typename T> class TFhtPermuter {
public:
    // Reads the cache file of order and taps, or builds the permutations from the +-1 sequence
    // and writes the cache file. A cache that is short or holds no permutations is rebuilt.
    void build(const std::vector<std::int16_t>& sequence, int order, std::uint32_t taps);

    const std::vector<std::uint32_t>& p1() const { return p1_; }
    const std::vector<std::uint32_t>& p2() const { return p2_; }
    const QString& cacheFileName() const { return cacheFile_; }
    bool fromCache() const { return fromCache_; }

private:
    bool readCache();
    void writeCache() const;
    void compute(const std::vector<std::int16_t>& sequence);

    std::vector<std::uint32_t> p1_;
    std::vector<std::uint32_t> p2_;
    int order_ = 0;
    std::uint32_t length_ = 0;
    QString cacheFile_;
    bool fromCache_ = false;
};

template <typename T> class MLSGen {
public:
    // Taps 0 take the table's taps of the order. Raises MlsFeedbackError.
    explicit MLSGen(int order, std::uint32_t taps = 0);

    int order() const { return order_; }
    int length() const { return length_; }
    std::uint32_t taps() const { return taps_; }
    bool shaped() const { return shaped_; }
    // +-1 after construction, the shaped sequence after MakeShapedSequence.
    const std::vector<std::int16_t>& sequence() const { return sequence_; }
    const TFhtPermuter<T>& permuter() const { return permuter_; }
    const Tfftw& fft() const { return fft_; }

    // Gives the sequence an amplitude spectrum falling as 1/sqrt(f), peak sample +-peak.
    void MakeShapedSequence(double peak);
    // Turns one recorded period (length() values) into the impulse response, in place.
    void deconvolve(T* response);

private:
    int order_;
    int length_;
    std::uint32_t taps_;
    bool shaped_ = false;
    std::vector<std::int16_t> sequence_;
    std::vector<T> work_;
    TFhtPermuter<T> permuter_;
    Tfftw fft_;
};

} // namespace qdx::dsp
