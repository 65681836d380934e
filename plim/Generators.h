#pragma once
// The interface through which the meter's controller drives every signal generator, one audio
// block at a time, and the silent generator.

#include "plim/dsp/SoundBlock.h"

#include <QString>

namespace qdx::plim {

// What SetParam takes and GetParam returns.
struct ParamValue {
    double value = 0.0;
    bool valid = false;
};

// Parameter numbers of the measuring generator; the ones GetParam answers under another
// number carry "Value".
enum TSpmParam : int {
    DriveFrequency = 0,
    FrameRate = 1,
    DriveAmplitude = 2,
    CompensationLevel = 3,
    LoopEnable = 4,
    BlockFrames = 5,
    Spare = 6,
    SignalLevel = 7,
    PlateAmplitude = 8,
    DriveAmplitudeValue = 9,
    CompensationOutput = 10,
    PlateError = 11,
    LoopEnableValue = 12,
    CompensationLevelValue = 13,
    SignalValue = 14,
    RelativeGainInput = 15,
    RelativeGain = 16,
};

class TSignalGeneratorIntf {
public:
    virtual ~TSignalGeneratorIntf() = default;

    // Fills one stereo output block.
    virtual bool FillOutput(dsp::TSoundWriteIntf16Stereo& writer) = 0;
    // Consumes one stereo input block; false means "done".
    virtual bool ProcessInput(dsp::TSoundReadIntf16Stereo& reader) = 0;
    virtual void Reset() {}
    virtual void SetParam(const ParamValue& /*value*/, int /*index*/) {}
    virtual ParamValue GetParam(int /*index*/) { return {0.0, true}; }
    virtual bool IsReady() { return true; }
    // Chart output of a recorded response.
    virtual void SetTitle(const QString& /*text*/) {}
    virtual void SetAxisTitle(const QString& /*text*/) {}
    virtual void Plot(const double* /*values*/, int /*count*/) {}
    virtual void RecordSignals() {}
    // Ask for a step-response recording.
    virtual void PlateStepResponse() {}
    virtual void SignalStepResponse() {}
    virtual int BlocksProcessed() { return 0; }
    virtual int BlocksRejected() { return 0; }

    void setParam(int index, double value) { SetParam({value, true}, index); }
    double param(int index) { return GetParam(index).value; }
};

class TNullGenerator : public TSignalGeneratorIntf {
public:
    bool FillOutput(dsp::TSoundWriteIntf16Stereo& writer) override;
    bool ProcessInput(dsp::TSoundReadIntf16Stereo&) override { return true; }
};

} // namespace qdx::plim
