#pragma once
// The measuring generator as the meter's controller sees it: every slot of the generator
// interface forwarded to the generator on its worker thread.

#include "plim/ThreadProxy.h"

#include <functional>
#include <mutex>

namespace qdx::plim {

// What the controller holds: the generator interface in front of the worker thread.
class TSpmGeneratorProxy : public TSignalGeneratorIntf {
public:
    explicit TSpmGeneratorProxy(TPersistentTable& settings);

    bool FillOutput(dsp::TSoundWriteIntf16Stereo& writer) override;
    bool ProcessInput(dsp::TSoundReadIntf16Stereo& reader) override;
    void Reset() override;
    void SetParam(const ParamValue& value, int index) override;
    ParamValue GetParam(int index) override;
    bool IsReady() override;
    void SetTitle(const QString& text) override;
    void SetAxisTitle(const QString& text) override;
    void Plot(const double* values, int count) override;
    void RecordSignals() override;
    void PlateStepResponse() override;
    void SignalStepResponse() override;
    int BlocksProcessed() override { return thread_.processed(); }
    int BlocksRejected() override { return thread_.rejected(); }

    // The worker lock, for reads that must not interleave with a block.
    std::recursive_mutex& workerLock() { return thread_.lock(); }
    // Where step responses are posted (kChartTitle, kChartAxisTitle, kChartPlot).
    void setChartWindow(QObject* window) { thread_.setChartWindow(window); }
    // See TSpmGeneratorThread::setHandOverWait.
    void setHandOverWait(std::chrono::milliseconds wait) { thread_.setHandOverWait(wait); }
    // Called on the thread that sets parameter 15.
    void setRelativeGainObserver(std::function<void(double)> observer);

private:
    TSpmGeneratorThread thread_;
};

} // namespace qdx::plim
