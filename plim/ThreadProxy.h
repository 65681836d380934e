#pragma once
// The measuring generator on a worker thread, so that the audio handlers of the main thread
// never wait for its arithmetic. The input handler hands a copy of each block over and returns;
// the worker processes it and then computes the next output block, which the output handler
// copies. An input block that arrives while the worker is still busy is dropped and counted.

#include "plim/AutoResetEvent.h"
#include "plim/TSpmGenerator.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class QObject;

namespace qdx::plim {

// Messages to the chart window: lParam points at the generator's text (a QString) or values
// (doubles, wParam of them); they stay valid until the next step recording.
inline constexpr std::uint32_t kChartTitle = 0x0400 + 256;     // WM_USER+256
inline constexpr std::uint32_t kChartAxisTitle = 0x0400 + 257; // WM_USER+257
inline constexpr std::uint32_t kChartPlot = 0x0400 + 258;      // WM_USER+258

// A scoped hold on the worker lock.
class TCritGate {
public:
    explicit TCritGate(std::recursive_mutex& lock) : guard_(lock) {}

private:
    std::lock_guard<std::recursive_mutex> guard_;
};

class TSpmGeneratorThread;

// The measuring generator with its parameter access under the worker lock and its chart output
// posted to the main thread.
class TMTSpmGenerator : public TSpmGenerator {
public:
    TMTSpmGenerator(TSpmGeneratorThread& thread, TPersistentTable& settings);

    void SetParam(const ParamValue& value, int index) override;
    ParamValue GetParam(int index) override;
    void SetTitle(const QString& text) override;
    void SetAxisTitle(const QString& text) override;
    void Plot(const double* values, int count) override;

private:
    TSpmGeneratorThread& thread_;
    QString title_;
    QString axisTitle_;
};

class TSpmGeneratorThread {
public:
    explicit TSpmGeneratorThread(TPersistentTable& settings);
    // Ends the worker after the block in progress.
    ~TSpmGeneratorThread();
    TSpmGeneratorThread(const TSpmGeneratorThread&) = delete;
    TSpmGeneratorThread& operator=(const TSpmGeneratorThread&) = delete;

    std::recursive_mutex& lock() { return lock_; }
    TMTSpmGenerator& generator() { return generator_; }
    void setChartWindow(QObject* window) { chartWindow_ = window; }
    QObject* chartWindow() const { return chartWindow_; }

    // Main thread: hands a block over when the worker is idle, else counts it as rejected.
    void handOver(const dsp::TSoundReadIntf16Stereo& reader);
    // How long a hand-over waits for a busy worker: none, as the audio handlers never wait,
    // unless a test needs every block processed whatever the scheduling.
    void setHandOverWait(std::chrono::milliseconds wait) { handOverWait_ = wait; }
    // Main thread: copies the latest output block, computing it first when the size changed.
    void copyOutput(dsp::TSoundWriteIntf16Stereo& writer);

    int processed() const { return processed_; }
    int rejected() const { return rejected_; }

private:
    void execute();

    std::recursive_mutex lock_;
    AutoResetEvent ready_;
    AutoResetEvent work_;
    std::chrono::milliseconds handOverWait_{0};
    std::vector<std::int16_t> input_;
    int inputFrames_ = 0;
    std::vector<std::int16_t> output_;
    int outputFrames_ = 0;
    std::atomic<std::int32_t> rejected_{0};
    std::atomic<std::int32_t> processed_{0};
    std::atomic<QObject*> chartWindow_{nullptr};
    std::atomic<bool> terminated_{false};
    TMTSpmGenerator generator_;
    std::thread thread_;
};

} // namespace qdx::plim
