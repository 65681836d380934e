#pragma once
// The generator of the resonance search: plays the shaped order-16 sequence on the drive
// channel, one whole period per output buffer, and collects one period of the plate pick-up.

#include "plim/Generators.h"
#include "plim/dsp/Mls.h"

#include <vector>

namespace qdx::plim {

class TMLSGenerator : public TSignalGeneratorIntf {
public:
    static constexpr int kOrder = 16;

    // With shaping the sequence is made with a peak of 30000 and played at level 1; without,
    // the +-1 sequence is played at level 30000.
    explicit TMLSGenerator(bool shaped = true);

    // The buffer must hold exactly one period, else "Internal error in Outbuffer size".
    bool FillOutput(dsp::TSoundWriteIntf16Stereo& writer) override;
    // False once a whole period is collected.
    bool ProcessInput(dsp::TSoundReadIntf16Stereo& reader) override;
    void Reset() override;
    // 0: the level, 1: the period in frames, else 0.
    ParamValue GetParam(int index) override;

    dsp::MLSGen<double>& sequence() { return mls_; }
    // One period of the pick-up; the calculation turns it into the magnitude spectrum.
    double* response() { return response_.data(); }

private:
    dsp::MLSGen<double> mls_;
    double level_ = 30000.0;
    std::vector<std::int16_t> played_;
    std::vector<double> response_;
    int position_ = 0;
    int remaining_ = 0;
};

} // namespace qdx::plim
