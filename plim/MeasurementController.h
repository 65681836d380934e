#pragma once
// The controller of the measurement behind the meter's main window: it owns the sound card's
// output and input and the three generators, and its state machine, advanced by the two buffer
// handlers, takes the meter from a restart through the resonance search and an optional gain
// check to continuous operation, with calibration and zeroing. Everything runs on the thread
// that made it; the window only shows what it is told (MeasurementView).

#include "platform/audio/AudioStream.h"
#include "plim/Mlsthread.h"
#include "plim/Persistenttable.h"
#include "plim/SpmTarget.h"
#include "plim/TMLSGenerator.h"
#include "plim/TSpmGeneratorProxy.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

class QWidget;

namespace qdx::plim {

// The measuring state; no other value occurs.
enum TSpState : std::int8_t {
    Idle = 0,
    MlsPriming = 1,
    MlsCollecting = 2,
    GainCheckStart = 10,
    GainPhase1 = 11,
    GainPhase2 = 12,
    OperationStart = 13,
    Operational = 14,
    CalibrationRequested = 16,
    Calibrating = 17,
};

// Bits of the flags word.
inline constexpr std::uint32_t kResonanceFound = 0x1;
inline constexpr std::uint32_t kAudioStarted = 0x2;
inline constexpr std::uint32_t kLoopEnabled = 0x4;
inline constexpr std::uint32_t kFatalAudioFailure = 0x10000;
inline constexpr std::uint32_t kNoResonance = 0x200000;

// 1 exactly when the meter is operational: state 14, resonance found, audio started and loop
// on, and neither the fatal nor the no-resonance bit.
int spmStatus(int state, std::uint32_t flags);

// The frames of a measuring block: eight periods of the drive frequency, truncated.
int measuringBlockFrames(double frameRate, double resonance);

// What a progress bar of the window shows of a level: 0..32000 (a bar ignores values outside
// its range, and the most negative sample has no positive twin).
int levelBar(double level);

// What the controller shows through its window; each default does nothing.
class MeasurementView {
public:
    enum Panel { OutputPanel = 0, InputPanel = 1, StatePanel = 2, StatusPanel = 3 };

    virtual ~MeasurementView() = default;
    virtual void showPanel(Panel /*panel*/, const QString& /*text*/) {}
    virtual void showReading(const QString& /*text*/) {}
    virtual void showFrequency(const QString& /*text*/) {}
    virtual void showLevels(int /*plate*/, int /*signal*/) {}
    // The plate's frequency response of a resonance search, on the chart window.
    virtual void showResponse(const std::vector<std::pair<double, double>>& /*points*/) {}
    virtual void showCalibration() {}
    // Ends the program after the call in progress has been answered.
    virtual void closeProgram() {}
    // Lets pending events run while the audio winds down.
    virtual void processEvents();
};

class MeasurementController : public QObject, public SpmTarget {
    Q_OBJECT
public:
    static constexpr double kDriveAmplitude = 3000.0;
    static constexpr int kMeasuringBuffers = 4;
    static constexpr int kRequiredFrameRate = 48000;

    // The sound card of backend, or of the process when null.
    MeasurementController(TPersistentTable& settings, MeasurementView& view,
                          audio::AudioBackend* backend = nullptr, QObject* parent = nullptr);
    ~MeasurementController() override;

    // Where message boxes appear.
    void setPromptParent(QWidget* parent) { promptParent_ = parent; }

    // Stop the audio, reset and begin the resonance search; false when refused (a restart in
    // progress) or the sound card failed (the program then closes). Asked for while the audio is
    // being stopped, the restart waits until that has finished, and the answer is true.
    bool RestartMeasurement();
    bool StartAudio();
    // Stops the audio; a restart still waiting is dropped: the later stop wins. Asked for while
    // the audio is being stopped or set up again, the stop waits until that has finished.
    void PauseAudio();
    // The report of the resonance search's calculation; while the audio is being stopped it
    // waits until that has finished.
    void AnalyseResonance();
    void StartMeasuring();
    void Zero1Click();
    void Calibrate1Click();
    // The buffer handlers; false leaves the buffer out of the ring.
    bool AOutFillBuffer(std::int16_t* samples, int bytes);
    bool AInBufferFilled(const std::int16_t* samples, int bytes);

    // The calibration dialog's operations; each acts only while calibrating.
    void positiveReference();
    void negativeReference();
    void acceptCalibration(double plus, double minus);
    void cancelCalibration();

    // A step-response recording of the plate or the compensation loop; only while operational.
    bool requestStepResponse(bool plate);
    // The window closes: audio off at once, a search's calculation ended, flags cleared.
    void closeAudio();

    // The window's check boxes "System Gain Check" and "Peak Readings".
    void setGainCheck(bool on) { gainCheck_ = on; }
    bool gainCheck() const { return gainCheck_; }
    void setPeakReadings(bool on) { peakReadings_ = on; }

    int state() const { return state_; }
    std::uint32_t flags() const { return flags_; }
    double reading() const { return reading_; }
    double calibratedValue() const { return calibrated_; }
    double zeroOffset() const { return zero_; }
    double resonanceFrequency() const { return resonance_; }
    double blockDuration() const { return blockDuration_; }
    bool reallyClose() const { return reallyClose_; }
    void setReallyClose() { reallyClose_ = true; }
    // (x - OffsetCorrection) x GainCorrection + OffsetCorrection
    double calibrated(double compensation) const;

    TSpmGeneratorProxy& generator() { return proxy_; }
    TMLSGenerator& sequenceGenerator() { return mls_; }
    audio::AudioOut& audioOut() { return out_; }
    audio::AudioIn& audioIn() { return in_; }

    // ISpm
    int Restart() override;
    int Status() override;
    double SpmValue() override;
    void Stop() override;
    double Freq() override;
    void Zero() override;
    double PlateLevel() override;
    double SignalLevel() override;

protected:
    bool event(QEvent* event) override;

private:
    class Switching;

    bool restart();
    void pause();
    void startMeasuring();
    // Runs the restart or the report, then the stop, that waited for the audio to be stopped,
    // once no operation that stops it is running any more.
    void runWaiting();
    void dropWaiting();
    void fatalClose();
    bool startStream(audio::AudioStream& stream, const QString& caption);
    void message(const QString& caption, const QString& text);
    void showState();
    void showPeaks(const std::int16_t* samples, int frames);
    void measure(dsp::TSoundReadIntf16Stereo& reader);
    void runGainCheck(dsp::TSoundReadIntf16Stereo& reader);
    void setLevel(double level) { proxy_.setParam(CompensationLevel, level); }
    void setLoop(bool on) { proxy_.setParam(LoopEnable, on ? 1.0 : 0.0); }
    bool calibrating() const { return state_ == Calibrating; }

    MeasurementView& view_;
    QWidget* promptParent_ = nullptr;
    TRegistryDefinition& peakSearchLow_;
    TRegistryDefinition& peakSearchHigh_;
    TRegistryDefinition& calLevel_;
    TRegistryDefinition& offsetCorrection_;
    TRegistryDefinition& gainCorrection_;
    TRegistryDefinition& soundDevice_;

    TMLSGenerator mls_;
    TNullGenerator null_;
    TSpmGeneratorProxy proxy_;
    TMLSCalc calc_;
    audio::AudioOut out_;
    audio::AudioIn in_;

    std::uint32_t flags_ = 0;
    std::int8_t state_ = Idle;
    std::uint32_t outputBlocks_ = 0;
    std::uint32_t inputBlocks_ = 0;
    bool reallyClose_ = false;
    double zero_ = 0.0;
    double calibrated_ = 0.0;
    double reading_ = 0.0;
    double resonance_ = 0.0;
    double blockDuration_ = 0.0;
    double elapsed_ = 0.0;
    double firstGainSignal_ = 0.0;
    double secondGainSignal_ = 0.0;
    bool gainCheck_ = true;
    bool peakReadings_ = false;
    // A resonance search's calculation was started and its report not yet taken.
    bool searchPending_ = false;

    // Re-entry guards: boxes and PauseAudio run nested event loops, and bus calls arrive in
    // them.
    bool restarting_ = false;
    bool calibrateClicked_ = false;
    bool filling_ = false;
    bool receiving_ = false;
    // Depth of the operations that stop the audio and may set it up again (restart, pause, start
    // of measuring). Events run inside them, and whatever would start or stop the audio
    // meanwhile waits for the outermost to finish: started inside, the audio would be stopped
    // again under a state that claims a search or a measurement; stopped inside, it would be
    // started again although a client asked for it to stop.
    int switching_ = 0;
    bool restartWaiting_ = false;
    bool reportWaiting_ = false;
    bool stopWaiting_ = false;
};

} // namespace qdx::plim
