#pragma once
// One-dimensional complex FFTs of one size through FFTW: forward with the negative exponent,
// backward unnormalised. Plans are made once per size in estimate mode, under one lock since
// FFTW's planner is not thread-safe, and executed on buffers from fftw_malloc so that their
// alignment matches the plan's.

#include <fftw3.h>

#include <cstddef>

namespace qdx::dsp {

// An operation applied to the elements of a buffer, a piece at a time.
class TFFTBufOp {
public:
    virtual ~TFFTBufOp() = default;
    virtual void apply(double re, double im) = 0;
};

// Writes |z| of each element into an array of doubles, advancing through it.
class TFFTBufOpGetAbs : public TFFTBufOp {
public:
    explicit TFFTBufOpGetAbs(double* target) : next_(target) {}
    void apply(double re, double im) override;

private:
    double* next_;
};

class TFFTBuf {
public:
    explicit TFFTBuf(int size);
    ~TFFTBuf();
    TFFTBuf(const TFFTBuf&) = delete;
    TFFTBuf& operator=(const TFFTBuf&) = delete;

    int size() const { return size_; }
    fftw_complex* data() { return data_; }
    double& re(int i) { return data_[i][0]; }
    double& im(int i) { return data_[i][1]; }

    // Applies the operation to up to `count` further elements; returns how many.
    int apply(TFFTBufOp& op, int count);
    void rewind();
    int remaining() const { return remaining_; }
    int consumed() const { return consumed_; }

private:
    fftw_complex* data_;
    int size_;
    int remaining_;
    int consumed_ = 0;
};

class Tfftw {
public:
    explicit Tfftw(int size);

    int size() const { return size_; }
    // Both buffers must hold at least size() elements, else std::invalid_argument
    // "FFT buffer size mismatch"; they must be different buffers.
    void forward(TFFTBuf& in, TFFTBuf& out) const;
    void backward(TFFTBuf& in, TFFTBuf& out) const;

private:
    void check(TFFTBuf& in, TFFTBuf& out) const;

    int size_;
    fftw_plan forward_;
    fftw_plan backward_;
};

} // namespace qdx::dsp
