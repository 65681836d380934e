/*
 * Runs a resonance search's spectrum calculation on a worker thread. start prepares the buffers
 * and flags and launches calculate, which transforms the response in place and posts
 * kResonanceReady to the target unless a stop was asked first. stop and the destructor join the
 * thread.
 */
#include "plim/Mlsthread.h"

#include "platform/events/MessageEvent.h"
#include "plim/dsp/ResponseSpectrum.h"

namespace qdx::plim {

TMLSCalc::~TMLSCalc() {
    stop();
}

bool TMLSCalc::start(QObject* target, double frameRate, double* response,
                     dsp::MLSGen<double>& sequence) {
    if (running_)
        return false;
    // A thread whose run has ended but which has not been joined is joined here, since assigning
    // to a joinable std::thread calls std::terminate.
    if (thread_.joinable())
        thread_.join();
    // Buffers are reallocated only when absent or shorter than the sequence; a shorter sequence
    // reuses the larger ones.
    if (!in_ || in_->size() < sequence.length()) {
        in_ = std::make_unique<dsp::TFFTBuf>(sequence.length());
        out_ = std::make_unique<dsp::TFFTBuf>(sequence.length());
    }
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

void TMLSCalc::transform(double* response, dsp::MLSGen<double>& sequence) {
    dsp::responseSpectrum(sequence, response, *in_, *out_);
}

void TMLSCalc::calculate(QObject* target, double* response, dsp::MLSGen<double>& sequence) {
    transform(response, sequence);
    // Done before the report goes out, so its receiver sees the search as over.
    const bool report = !cancelled_;
    finished_ = report;
    running_ = false;
    if (report && target)
        postMessage(target, kResonanceReady);
}

} // namespace qdx::plim
