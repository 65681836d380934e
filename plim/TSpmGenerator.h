#pragma once
// The measuring generator: per audio block it drives the plate with a sine at the resonance on
// the left output and puts the compensation level out as a square wave in step on the right;
// it detects the plate amplitude on the left input and the synchronous probe signal on the
// right, and runs two PI loops: one holds the plate amplitude at PlateLevel through the drive
// amplitude, the other moves the compensation level until the probe signal vanishes. The
// smoothed compensation output is the surface potential.

#include "plim/Generators.h"
#include "plim/Persistenttable.h"
#include "plim/dsp/Filter120_180.h"
#include "plim/dsp/QuadratureDetector.h"
#include "plim/dsp/SmoothingFilter.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace qdx::plim {

class TSpmGenerator : public TSignalGeneratorIntf {
public:
    // The loop settings are entries of the settings table, read afresh on every block.
    explicit TSpmGenerator(TPersistentTable& settings);

    bool FillOutput(dsp::TSoundWriteIntf16Stereo& writer) override;
    bool ProcessInput(dsp::TSoundReadIntf16Stereo& reader) override;
    void Reset() override;
    // Raise "SetParam: Bad parameter" for a number outside the table, and
    // "SpmGen: Frame rate unknown" for the frequency or frame rate while the rate is 0.
    void SetParam(const ParamValue& value, int index) override;
    ParamValue GetParam(int index) override;
    void PlateStepResponse() override;
    void SignalStepResponse() override;

    // Told the detected relative gain whenever parameter 15 arrives (the settings dialog
    // shows it).
    void setRelativeGainObserver(std::function<void(double)> observer) {
        relativeGainObserver_ = std::move(observer);
    }

    static constexpr int kStepValues = 256;

private:
    // What the detector makes of one block: the plate amplitude (the rms of its output) and
    // the probe signal in step with the drive, before height compensation.
    struct Detection {
        double plateRms;
        double signal;
    };

    void retune();
    void resizeBlock(int frames);
    Detection detect(dsp::TSoundReadIntf16Stereo& reader, int frames);
    void armStepRecording();
    void runPlateLoop(double plate);
    double runCompensationLoop(double signal);
    void recordStep(double output);
    void requestStep(bool plate);

    double phaseIncrement_ = 0.0;
    double frequency_ = 0.0;
    double frameRate_;
    double gain_ = 1.0;      // relative loop gain g
    double amplitude_;       // drive amplitude A
    std::int16_t level_ = 0; // compensation level L
    double phase_ = 0.0;

    std::vector<std::int16_t> sine_;
    std::vector<std::int16_t> square_;
    std::vector<double> window_;
    std::vector<double> left_;
    std::vector<double> right_;
    dsp::Resonator leftResonator_;
    dsp::Resonator rightResonator_;
    dsp::QuadratureDetector detector_;

    double spare_ = 0.0;
    double signalLevel_ = 0.0;
    double plateAmplitude_ = 0.0;
    double signalValue_ = 0.0;
    double plateIntegrator_ = 0.0;
    double compensationIntegrator_ = 0.0;
    double lastSignal_ = 0.0;
    double plateError_ = 0.0;
    bool loopEnable_ = false;
    dsp::SmoothingFilter compensationFilter_;
    dsp::SmoothingFilter plateFilter_;
    double compensationOutput_ = 0.0;

    const TRegistryDefinition& plateLevel_;
    const TRegistryDefinition& plateGain_;
    const TRegistryDefinition& plateI_;
    const TRegistryDefinition& plateP_;
    const TRegistryDefinition& plateSign_;
    const TRegistryDefinition& signalGain_;
    const TRegistryDefinition& signalI_;
    const TRegistryDefinition& signalP_;
    const TRegistryDefinition& signalSign_;
    const TRegistryDefinition& heightCompensation_;

    // Step-response recorder: idle, requested, recording for 256 blocks, idle.
    bool stepRequested_ = false;
    bool stepRecording_ = false;
    bool plateStep_ = false;
    std::array<double, kStepValues> stepValues_{};
    int stepPosition_ = 0;

    std::function<void(double)> relativeGainObserver_;
};

} // namespace qdx::plim
