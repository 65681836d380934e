#include "plim/TSpmGenerator.h"

#include "plim/Persistdata.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace qdx::plim {

namespace {

constexpr double kLoopLimit = 30000.0;

double clamp(double value, double low, double high) {
    return value > high ? high : value < low ? low : value;
}

// Every conversion to a sample holds the value to the 16-bit range first.
std::int16_t toSample(double value) {
    if (!(value == value))
        return 0;
    return std::int16_t(clamp(value, -32768.0, 32767.0));
}

} // namespace

TSpmGenerator::TSpmGenerator(TPersistentTable& settings)
    : twoPi_(8.0 * std::atan(1.0)), sine_(8192), square_(8192), left_(2048), right_(2048),
      plateLevel_(persistentEntry(settings, "PlateLevel")),
      plateGain_(persistentEntry(settings, "PlateGain")),
      plateI_(persistentEntry(settings, "PlateI")), plateP_(persistentEntry(settings, "PlateP")),
      plateSign_(persistentEntry(settings, "PlateSign")),
      signalGain_(persistentEntry(settings, "SignalGain")),
      signalI_(persistentEntry(settings, "SignalI")),
      signalP_(persistentEntry(settings, "SignalP")),
      signalSign_(persistentEntry(settings, "SignalSign")),
      heightCompensation_(persistentEntry(settings, "HeightCompensation")) {
    window_.resize(2048);
    const int n = int(window_.size());
    for (int i = 0; i < n; ++i)
        window_[i] = 0.42 - 0.5 * std::cos(twoPi_ * i / (n - 1)) +
                     0.08 * std::cos(2.0 * twoPi_ * i / (n - 1));
    detector_.design(166.0, 48000.0);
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
        sine_[i] = toSample(std::nearbyint(s));
        square_[i] = s > 0 ? level_ : s < 0 ? toSample(-double(level_)) : 0;
        phase_ += phaseIncrement_;
    }
    while (phase_ > twoPi_)
        phase_ -= twoPi_;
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
    dsp::TSoundReadDoubleSplitAdapter split(left_.data(), right_.data());
    reader.handBlock(split, n);

    double s = 0.0;
    double c = 0.0;
    for (int i = 0; i < n; ++i) {
        const double l = leftResonator_.step(left_[i]);
        const double r = rightResonator_.step(right_[i]);
        const auto [re, im] = detector_.step(l);
        s += re * re + im * im;
        c += window_[i] * im * r;
    }

    if (stepRequested_) {
        stepRequested_ = false;
        stepRecording_ = true;
        stepPosition_ = 0;
        if (plateStep_)
            plateIntegrator_ = 0.0;
        else
            compensationIntegrator_ -= 1000.0;
    }

    const double rms = std::sqrt(s / n);
    // A silent plate channel has no amplitude to normalise by: report no signal.
    const double rawSignal = rms > 0.0 ? c / (n * rms) : 0.0;
    const double signal = rawSignal - heightCompensation_.value();
    const double plate = plateFilter_.step(rms);

    spare_ = 0.0;
    signalLevel_ = signal;
    plateAmplitude_ = plate;
    signalValue_ = rawSignal;
    const double previousOutput = compensationOutput_;

    const double e = 3.0 * plateGain_.value() * plateSign_.value() * (plateLevel_.value() - plate);
    plateError_ = std::abs(std::trunc(e)) / plateLevel_.value();
    plateIntegrator_ = clamp(plateIntegrator_ + plateI_.value() * e, -kLoopLimit, kLoopLimit);
    SetParam({clamp(plateP_.value() * e * 2.5 + plateIntegrator_, 0.0, kLoopLimit), true},
             DriveAmplitude);

    double output = previousOutput;
    if (loopEnable_) {
        const double g = gain_ != 0.0 ? gain_ : 1.0;
        const double kI = signalSign_.value() * signalGain_.value() * signalI_.value() / g;
        const double kP = signalSign_.value() * signalGain_.value() * signalP_.value() / g;
        compensationIntegrator_ += kI * signal * 1.2;
        const double p = kP * signal * 9.6;
        lastSignal_ = signal;
        compensationIntegrator_ = clamp(compensationIntegrator_, -kLoopLimit, kLoopLimit);
        output = clamp(compensationIntegrator_ + p, -kLoopLimit, kLoopLimit);
        SetParam({output, true}, CompensationLevel);
        compensationOutput_ = compensationFilter_.step(output);
    }

    if (stepRecording_) {
        stepValues_[stepPosition_++] = plateStep_ ? amplitude_ : output;
        if (stepPosition_ >= kStepValues) {
            stepRecording_ = false;
            stepRequested_ = false;
            stepPosition_ = 0;
            SetTitle(plateStep_ ? "Plate Controller Step Response"
                                : "Spm Compensation Step Response");
            SetAxisTitle("Time [s]");
            Plot(stepValues_.data(), kStepValues);
        }
    }
    return true;
}

void TSpmGenerator::Reset() {
    plateIntegrator_ = 0.0;
    compensationIntegrator_ = 0.0;
    compensationOutput_ = 0.0;
    plateFilter_.reset();
    compensationFilter_.reset();
    lastSignal_ = 0.0;
    loopEnable_ = false;
    plateError_ = 3000.0;
}

void TSpmGenerator::retune() {
    if (frameRate_ == 0.0)
        throw std::runtime_error("SpmGen: Frame rate unknown");
    phaseIncrement_ = twoPi_ * frequency_ / frameRate_;
    // A design for 0 Hz never converges: the filters keep their tuning until a frequency comes.
    if (frequency_ != 0.0) {
        detector_.design(frequency_, frameRate_);
        leftResonator_.design(frequency_, frameRate_, dsp::kResonatorQ);
        rightResonator_.design(frequency_, frameRate_, dsp::kResonatorQ);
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
        level_ = toSample(std::trunc(v));
        break;
    case LoopEnable:
        loopEnable_ = v > 0.5;
        break;
    case BlockFrames: {
        const int n = std::max(int(clamp(std::trunc(v), 0.0, 1 << 24)), 0);
        if (std::size_t(n) != window_.size()) {
            window_.resize(n);
            const double span = std::max(n - 1, 1);
            for (int i = 0; i < n; ++i)
                window_[i] = 0.42 - 0.5 * std::cos(twoPi_ * i / span) +
                             0.08 * std::cos(2.0 * twoPi_ * i / span);
        }
        if (left_.size() < std::size_t(n)) {
            left_.resize(n);
            right_.resize(n);
        }
        break;
    }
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
        gain_ = v < 20.0 ? 0.0 : v / 600.0;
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
