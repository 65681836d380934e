#include "plim/dsp/Fftw.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <stdexcept>

namespace qdx::dsp {

namespace {

struct Plans {
    fftw_plan forward;
    fftw_plan backward;
};

// The plans of every size used in the process, made once and kept to the end.
Plans plansFor(int size) {
    static std::mutex planner;
    static std::map<int, Plans> plans;
    std::lock_guard lock(planner);
    if (const auto it = plans.find(size); it != plans.end())
        return it->second;
    // New-array execution needs only the alignment of these arrays, which fftw_malloc gives
    // every buffer; they stay allocated with their plans.
    auto* in = fftw_alloc_complex(std::size_t(size));
    auto* out = fftw_alloc_complex(std::size_t(size));
    const Plans made{fftw_plan_dft_1d(size, in, out, FFTW_FORWARD, FFTW_ESTIMATE),
                     fftw_plan_dft_1d(size, in, out, FFTW_BACKWARD, FFTW_ESTIMATE)};
    plans.emplace(size, made);
    return made;
}

} // namespace

void TFFTBufOpGetAbs::apply(double re, double im) {
    *next_++ = std::sqrt(re * re + im * im);
}

TFFTBuf::TFFTBuf(int size)
    : data_(fftw_alloc_complex(std::size_t(std::max(size, 1)))), size_(size), remaining_(size) {
    std::fill_n(&data_[0][0], 2 * std::size_t(std::max(size, 1)), 0.0);
}

TFFTBuf::~TFFTBuf() {
    fftw_free(data_);
}

int TFFTBuf::apply(TFFTBufOp& op, int count) {
    const int n = std::clamp(count, 0, remaining_);
    for (int i = 0; i < n; ++i)
        op.apply(data_[consumed_ + i][0], data_[consumed_ + i][1]);
    consumed_ += n;
    remaining_ -= n;
    return n;
}

void TFFTBuf::rewind() {
    consumed_ = 0;
    remaining_ = size_;
}

Tfftw::Tfftw(int size) : size_(size) {
    const Plans plans = plansFor(size);
    forward_ = plans.forward;
    backward_ = plans.backward;
}

void Tfftw::check(TFFTBuf& in, TFFTBuf& out) const {
    if (in.size() < size_ || out.size() < size_)
        throw std::invalid_argument("FFT buffer size mismatch");
    if (&in == &out)
        throw std::invalid_argument("FFT buffers must differ");
}

void Tfftw::forward(TFFTBuf& in, TFFTBuf& out) const {
    check(in, out);
    fftw_execute_dft(forward_, in.data(), out.data());
}

void Tfftw::backward(TFFTBuf& in, TFFTBuf& out) const {
    check(in, out);
    fftw_execute_dft(backward_, in.data(), out.data());
}

} // namespace qdx::dsp
