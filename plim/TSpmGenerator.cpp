#include "plim/TSpmGenerator.h"

#include "plim/Persistdata.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace qdx::plim {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Buffer capacities at start; the buffers grow when a block needs more.
constexpr int kOutputCapacity = 8192; // sine and square samples
constexpr int kInputCapacity = 2048;  // samples per input channel, and window points
// Larger than any block of a sound card: a block-frames parameter beyond it is held to it.
constexpr int kMaxBlockFrames = 1 << 24;

// The start: the detector's design frequency until a drive frequency comes, the frame rate and
// the drive amplitude until the controller sets its own, and the plate error until the plate
// loop has run.
constexpr double kDetectorStartFrequency = 166.0; // Hz
constexpr double kStartFrameRate = 48000.0;       // frames/s
constexpr double kStartDriveAmplitude = 3000.0;
constexpr double kPlateErrorAtReset = 3000.0;

// The loop factors. Plate loop: error e = kPlateErrorGain * PlateGain * PlateSign *
// (PlateLevel - plate); drive A = PlateP * e * kPlateProportionalFactor + integral. Compensation
// loop, with k = SignalSign * SignalGain / g: integral += k * SignalI * signal *
// kCompensationIntegralFactor; level = integral + k * SignalP * signal *
// kCompensationProportionalFactor. A signal step response starts with the compensation integral
// kSignalStep lower. Integrals, drive and level stay within kLoopLimit.
constexpr double kPlateErrorGain = 3.0;
constexpr double kPlateProportionalFactor = 2.5;
constexpr double kCompensationIntegralFactor = 1.2;
constexpr double kCompensationProportionalFactor = 9.6;
constexpr double kSignalStep = 1000.0;
constexpr double kLoopLimit = 30000.0;

// The relative gain from the gain check's change of the signal for a compensation step of
// 1000: a change under kGainCheckMinimumChange is no response (gain 0), a change of
// kGainCheckUnitChange is gain 1.
constexpr double kGainCheckMinimumChange = 20.0;
constexpr double kGainCheckUnitChange = 600.0;

// A block length from its parameter: truncated, held to 0..kMaxBlockFrames.
int toBlockFrames(double value) {
    if (std::isnan(value))
        return 0;
    return int(std::clamp(std::trunc(value), 0.0, double(kMaxBlockFrames)));
}

// w[i] = 0.42 - 0.5 cos(2 pi i / (n - 1)) + 0.08 cos(4 pi i / (n - 1)), weighting the probe
// signal over one block.
std::vector<double> blackmanWindow(int n) {
    std::vector<double> window(static_cast<std::size_t>(n));
    const double span = std::max(n - 1, 1);
    for (int i = 0; i < n; ++i)
        window[i] =
            0.42 - 0.5 * std::cos(kTwoPi * i / span) + 0.08 * std::cos(2.0 * kTwoPi * i / span);
    return window;
}

} // namespace

TSpmGenerator::TSpmGenerator(TPersistentTable& settings)
    : frameRate_(kStartFrameRate), amplitude_(kStartDriveAmplitude), sine_(kOutputCapacity),
      square_(kOutputCapacity), window_(blackmanWindow(kInputCapacity)), left_(kInputCapacity),
      right_(kInputCapacity), detector_(kDetectorStartFrequency, kStartFrameRate),
      plateLevel_(persistentEntry(settings, "PlateLevel")),
      plateGain_(persistentEntry(settings, "PlateGain")),
      plateI_(persistentEntry(settings, "PlateI")), plateP_(persistentEntry(settings, "PlateP")),
      plateSign_(persistentEntry(settings, "PlateSign")),
      signalGain_(persistentEntry(settings, "SignalGain")),
      signalI_(persistentEntry(settings, "SignalI")),
      signalP_(persistentEntry(settings, "SignalP")),
      signalSign_(persistentEntry(settings, "SignalSign")),
      heightCompensation_(persistentEntry(settings, "HeightCompensation")) {
    TSpmGenerator::Reset();
}

bool TSpmGenerator::FillOutput(dsp::TSoundWriteIntf16Stereo& writer) {
    const int n = writer.framesLeft();
    if (std::size_t(n) > sine_.size()) {
        sine_.resize(n);
        square_.resize(n);
    }
    for (int i = 0; i < n; ++i) {
        const double s = amplitude_ * std::sin(phase_);
        sine_[i] = dsp::toSample(std::nearbyint(s));
        square_[i] = s > 0 ? level_ : s < 0 ? dsp::toSample(-double(level_)) : 0;
        phase_ += phaseIncrement_;
    }
    while (phase_ > kTwoPi)
        phase_ -= kTwoPi;
    writer.rewind();
    writer.writeChannel(0, sine_.data(), n);
    writer.rewind();
    writer.writeChannel(1, square_.data(), n);
    return true;
}

bool TSpmGenerator::ProcessInput(dsp::TSoundReadIntf16Stereo& reader) {
    const int n = reader.totalFrames();
    if (n < 1)
        return true;
    SetParam({double(n), true}, BlockFrames);
    const Detection detection = detect(reader, n);
    armStepRecording();

    const double signal = detection.signal - heightCompensation_.value();
    const double plate = plateFilter_.step(detection.plateRms);
    spare_ = 0.0;
    signalLevel_ = signal;
    plateAmplitude_ = plate;
    signalValue_ = detection.signal;
    const double heldOutput = compensationOutput_;

    runPlateLoop(plate);
    recordStep(loopEnable_ ? runCompensationLoop(signal) : heldOutput);
    return true;
}

TSpmGenerator::Detection TSpmGenerator::detect(dsp::TSoundReadIntf16Stereo& reader, int n) {
    dsp::TSoundReadDoubleSplitAdapter split(left_.data(), right_.data());
    reader.handBlock(split, n);
    double power = 0.0;
    double correlation = 0.0;
    for (int i = 0; i < n; ++i) {
        const double l = leftResonator_.step(left_[i]);
        const double r = rightResonator_.step(right_[i]);
        const auto [re, im] = detector_.step(l);
        power += re * re + im * im;
        correlation += window_[i] * im * r;
    }
    const double rms = std::sqrt(power / n);
    // A silent plate channel has no amplitude to normalise by: report no signal.
    return {rms, rms > 0.0 ? correlation / (n * rms) : 0.0};
}

// A requested step starts here: the plate loop from a zero integral, or the compensation loop
// from an integral one step lower.
void TSpmGenerator::armStepRecording() {
    if (!stepRequested_)
        return;
    stepRequested_ = false;
    stepRecording_ = true;
    stepPosition_ = 0;
    if (plateStep_)
        plateIntegrator_ = 0.0;
    else
        compensationIntegrator_ -= kSignalStep;
}

// Holds the plate amplitude at PlateLevel through the drive amplitude.
void TSpmGenerator::runPlateLoop(double plate) {
    const double e =
        kPlateErrorGain * plateGain_.value() * plateSign_.value() * (plateLevel_.value() - plate);
    plateError_ = std::abs(std::trunc(e)) / plateLevel_.value();
    plateIntegrator_ = std::clamp(plateIntegrator_ + plateI_.value() * e, -kLoopLimit, kLoopLimit);
    const double drive = plateP_.value() * e * kPlateProportionalFactor + plateIntegrator_;
    SetParam({std::clamp(drive, 0.0, kLoopLimit), true}, DriveAmplitude);
}

// Moves the compensation level until the probe signal vanishes; returns the new level.
double TSpmGenerator::runCompensationLoop(double signal) {
    // A gain check that saw no response leaves g at 0: the loop then runs at unit gain.
    const double g = gain_ != 0.0 ? gain_ : 1.0;
    const double loopGain = signalSign_.value() * signalGain_.value();
    const double integralGain = loopGain * signalI_.value() / g;
    const double proportionalGain = loopGain * signalP_.value() / g;
    compensationIntegrator_ += integralGain * signal * kCompensationIntegralFactor;
    const double p = proportionalGain * signal * kCompensationProportionalFactor;
    lastSignal_ = signal;
    compensationIntegrator_ = std::clamp(compensationIntegrator_, -kLoopLimit, kLoopLimit);
    const double output = std::clamp(compensationIntegrator_ + p, -kLoopLimit, kLoopLimit);
    SetParam({output, true}, CompensationLevel);
    compensationOutput_ = compensationFilter_.step(output);
    return output;
}

// Keeps the drive amplitude (plate step) or the compensation level (signal step) of each
// block; after the last one the chart gets them.
void TSpmGenerator::recordStep(double output) {
    if (!stepRecording_)
        return;
    stepValues_[stepPosition_++] = plateStep_ ? amplitude_ : output;
    if (stepPosition_ < kStepValues)
        return;
    stepRecording_ = false;
    stepRequested_ = false;
    stepPosition_ = 0;
    SetTitle(plateStep_ ? "Plate Controller Step Response" : "Spm Compensation Step Response");
    SetAxisTitle("Time [s]");
    Plot(stepValues_.data(), kStepValues);
}

void TSpmGenerator::Reset() {
    plateIntegrator_ = 0.0;
    compensationIntegrator_ = 0.0;
    compensationOutput_ = 0.0;
    plateFilter_.reset();
    compensationFilter_.reset();
    lastSignal_ = 0.0;
    loopEnable_ = false;
    plateError_ = kPlateErrorAtReset;
}

void TSpmGenerator::retune() {
    if (frameRate_ == 0.0)
        throw std::runtime_error("SpmGen: Frame rate unknown");
    phaseIncrement_ = kTwoPi * frequency_ / frameRate_;
    // A design for 0 Hz never converges: the filters keep their tuning until a frequency comes.
    if (frequency_ != 0.0) {
        detector_.design(frequency_, frameRate_);
        leftResonator_.design(frequency_, frameRate_, dsp::kResonatorQ);
        rightResonator_.design(frequency_, frameRate_, dsp::kResonatorQ);
    }
}

// The window follows the block length; the input buffers only grow.
void TSpmGenerator::resizeBlock(int frames) {
    if (std::size_t(frames) != window_.size())
        window_ = blackmanWindow(frames);
    if (left_.size() < std::size_t(frames)) {
        left_.resize(frames);
        right_.resize(frames);
    }
}

void TSpmGenerator::SetParam(const ParamValue& param, int index) {
    const double v = param.value;
    switch (index) {
    case DriveFrequency:
        if (frameRate_ == 0.0)
            throw std::runtime_error("SpmGen: Frame rate unknown");
        frequency_ = v;
        retune();
        break;
    case FrameRate:
        frameRate_ = v;
        retune();
        break;
    case DriveAmplitude:
        amplitude_ = v;
        break;
    case CompensationLevel:
        level_ = dsp::toSample(std::trunc(v));
        break;
    case LoopEnable:
        loopEnable_ = v > 0.5;
        break;
    case BlockFrames:
        resizeBlock(toBlockFrames(v));
        break;
    case Spare:
        spare_ = v;
        break;
    case SignalLevel:
        signalLevel_ = v;
        break;
    case PlateAmplitude:
        plateAmplitude_ = v;
        break;
    case SignalValue:
        signalValue_ = v;
        break;
    case RelativeGainInput:
        gain_ = v < kGainCheckMinimumChange ? 0.0 : v / kGainCheckUnitChange;
        if (relativeGainObserver_)
            relativeGainObserver_(gain_);
        break;
    default:
        throw std::runtime_error("SetParam: Bad parameter");
    }
}

ParamValue TSpmGenerator::GetParam(int index) {
    switch (index) {
    case Spare:
        return {spare_, true};
    case SignalLevel:
        return {signalLevel_, true};
    case PlateAmplitude:
        return {plateAmplitude_, true};
    case DriveAmplitudeValue:
        return {amplitude_, true};
    case CompensationOutput:
        return {compensationOutput_, true};
    case PlateError:
        return {plateError_, true};
    case LoopEnableValue:
        return {loopEnable_ ? 1.0 : 0.0, true};
    case CompensationLevelValue:
        return {double(level_), true};
    case SignalValue:
        return {signalValue_, true};
    case RelativeGain:
        return {gain_, true};
    default:
        throw std::runtime_error("SetParam: Bad parameter");
    }
}

void TSpmGenerator::requestStep(bool plate) {
    if (stepRequested_ || stepRecording_ || stepPosition_ != 0)
        return;
    plateStep_ = plate;
    stepRequested_ = true;
}

void TSpmGenerator::PlateStepResponse() {
    requestStep(true);
}

void TSpmGenerator::SignalStepResponse() {
    requestStep(false);
}

} // namespace qdx::plim
