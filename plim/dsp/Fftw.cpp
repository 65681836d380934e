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

// The plans of every size used in the process, made once and kept to the end of the process,
// when each is destroyed with the arrays it was planned on, and FFTW lets go of what it keeps.
class PlanCache {
public:
    PlanCache() = default;
    PlanCache(const PlanCache&) = delete;
    PlanCache& operator=(const PlanCache&) = delete;

    ~PlanCache() {
        for (auto& [size, made] : plans_) {
            fftw_destroy_plan(made.plans.forward);
            fftw_destroy_plan(made.plans.backward);
            fftw_free(made.in);
            fftw_free(made.out);
        }
        fftw_cleanup();
    }

    Plans plansFor(int size) {
        std::lock_guard lock(planner_);
        if (const auto it = plans_.find(size); it != plans_.end())
            return it->second.plans;
        // New-array execution needs only the alignment of these arrays, which fftw_malloc gives
        // every buffer; they stay allocated with their plans.
        Made made{{}, fftw_alloc_complex(std::size_t(size)), fftw_alloc_complex(std::size_t(size))};
        made.plans = {fftw_plan_dft_1d(size, made.in, made.out, FFTW_FORWARD, FFTW_ESTIMATE),
                      fftw_plan_dft_1d(size, made.in, made.out, FFTW_BACKWARD, FFTW_ESTIMATE)};
        plans_.emplace(size, made);
        return made.plans;
    }

private:
    struct Made {
        Plans plans;
        fftw_complex* in;
        fftw_complex* out;
    };

    std::mutex planner_;
    std::map<int, Made> plans_;
};

Plans plansFor(int size) {
    static PlanCache cache;
    return cache.plansFor(size);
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
