#pragma once
// The calculation of one resonance search on a thread of its own: the collected period becomes
// the impulse response, then its magnitude spectrum with the shaping undone, in place; then the
// controller window is told by WM_APP+400. One calculation runs at a time, and stopping waits
// for it, so the response buffer is never filled while it is being worked on.

#include "plim/dsp/Mls.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

class QObject;

namespace qdx::plim {

inline constexpr std::uint32_t kResonanceReady = 0x8000 + 400; // WM_APP+400

class TMLSCalc {
public:
    TMLSCalc() = default;
    // Waits for a calculation in progress.
    virtual ~TMLSCalc();
    TMLSCalc(const TMLSCalc&) = delete;
    TMLSCalc& operator=(const TMLSCalc&) = delete;

    // Starts the calculation over response (the sequence's length of values); false, and
    // nothing done, while one runs.
    bool start(QObject* target, double frameRate, double* response, dsp::MLSGen<double>& sequence);
    // Waits for the calculation; one stopped this way counts as not finished.
    void stop();
    bool running() const { return running_; }
    // The last calculation ran to its end and was not stopped: the spectrum is in the buffer.
    bool finished() const { return finished_; }
    double frameRate() const { return frameRate_; }

protected:
    // The work of the calculation's thread, before its report: tests hold a calculation here.
    // An override that waits must end its own calculation (stop()) in its destructor.
    virtual void transform(double* response, dsp::MLSGen<double>& sequence);
    // A stop has been asked for the calculation that runs.
    bool stopping() const { return cancelled_; }

private:
    void calculate(QObject* target, double* response, dsp::MLSGen<double>& sequence);

    // Kept from one search to the next: 2 MiB of fresh memory per search cost more than the
    // transform itself.
    std::unique_ptr<dsp::TFFTBuf> in_;
    std::unique_ptr<dsp::TFFTBuf> out_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> cancelled_{false};
    double frameRate_ = 0.0;
};

} // namespace qdx::plim
