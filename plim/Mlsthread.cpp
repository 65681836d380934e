#include "plim/Mlsthread.h"

#include "platform/events/MessageEvent.h"

#include <cmath>

namespace qdx::plim {

TMLSCalc::~TMLSCalc() {
    stop();
}

bool TMLSCalc::start(QObject* target, double frameRate, double* response,
                     dsp::MLSGen<double>& sequence) {
    if (running_)
        return false;
    if (thread_.joinable())
        thread_.join();
    frameRate_ = frameRate;
    finished_ = false;
    cancelled_ = false;
    running_ = true;
    thread_ = std::thread([=, this, &sequence] { calculate(target, response, sequence); });
    return true;
}

void TMLSCalc::stop() {
    cancelled_ = true;
    if (thread_.joinable())
        thread_.join();
    finished_ = false;
}

void unshapeSpectrum(double* magnitudes, int length) {
    for (int k = 1; k <= length / 2 - 1; ++k)
        magnitudes[k] *= std::sqrt(double(k));
}

void TMLSCalc::calculate(QObject* target, double* response, dsp::MLSGen<double>& sequence) {
    const int L = sequence.length();
    sequence.deconvolve(response);
    dsp::TFFTBuf a(L), b(L);
    for (int i = 0; i < L; ++i)
        a.re(i) = response[i];
    sequence.fft().forward(a, b);
    dsp::TFFTBufOpGetAbs magnitude(response);
    b.apply(magnitude, L);
    if (sequence.shaped())
        unshapeSpectrum(response, L);
    // Done before the report goes out, so its receiver sees the search as over.
    const bool report = !cancelled_;
    finished_ = report;
    running_ = false;
    if (report && target)
        postMessage(target, kResonanceReady);
}

} // namespace qdx::plim
