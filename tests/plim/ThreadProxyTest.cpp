/*
 * Tests for TSpmGeneratorProxy, which hands input blocks to a worker thread and returns output
 * blocks to the audio callback. The helpers build interleaved 16-bit stereo blocks and run them
 * through any TSignalGeneratorIntf. They also tune the proxy and a plain generator identically, so
 * their output can be compared sample for sample. A fixture gives each test fresh settings and a
 * tuned proxy. The tests check that output follows processed input, that blocks arriving while the
 * worker is busy are dropped and counted or waited for, that observers and chart messages reach
 * the caller's thread, and that destroying a proxy ends its worker.
 */
#include "plim/ThreadProxy.h"
#include "platform/events/MessageEvent.h"
#include "plim/TSpmGeneratorProxy.h"
#include "tests/audio/AudioWait.h"
#include "tests/plim/FreshSettings.h"
#include "tests/support/Eventually.h"

#include <QThread>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <numbers>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace qdx::plim;
using namespace qdx::dsp;
using qdx::test::eventually;
using qdx::test::runUntil;

namespace {

// Interleaved stereo samples, two per frame: frame i has its left sample at index 2i and its right
// at 2i+1, so frames() halves the sample count.
struct Block {
    explicit Block(int frames) : samples(2 * std::size_t(frames)) {}
    std::vector<std::int16_t> samples;
    int frames() const { return int(samples.size() / 2); }
};

// A 160 Hz tone at 48000 frames per second: a sine of amplitude 2000 on the left and a cosine of
// amplitude -300 on the right. At 300 frames per cycle, a 2400-frame block holds exactly 8 cycles.
Block plateBlock(int frames) {
    Block block(frames);
    for (int i = 0; i < frames; ++i) {
        const double phase = 2 * std::numbers::pi * 160.0 * i / 48000.0;
        block.samples[2 * i] = std::int16_t(2000 * std::sin(phase));
        block.samples[2 * i + 1] = std::int16_t(-300 * std::cos(phase));
    }
    return block;
}

// Fills a fresh block through the generator's output path and fails the test if FillOutput reports
// false.
Block output(TSignalGeneratorIntf& g, int frames) {
    Block block(frames);
    TSoundWriteIntf16Stereo writer(block.samples.data(), frames);
    EXPECT_TRUE(g.FillOutput(writer));
    return block;
}

// Feeds the block through ProcessInput and returns its answer, which is true even when the proxy
// later counts the block as rejected.
bool input(TSignalGeneratorIntf& g, const Block& block) {
    TSoundReadIntf16Stereo reader(block.samples.data(), block.frames());
    return g.ProcessInput(reader);
}

// Sets the same frame rate, drive frequency and drive amplitude on every generator, so the plain
// generator and the proxy start from identical parameters.
void tune(TSignalGeneratorIntf& g) {
    g.setParam(FrameRate, 48000);
    g.setParam(DriveFrequency, 160);
    g.setParam(DriveAmplitude, 3000);
}

// settings is declared before proxy, so it is built first and outlives the proxy that is built
// over the dereferenced table.
struct ProxyTest : ::testing::Test {
    std::unique_ptr<TPersistentTable> settings = qdx::test::freshSettings();
    TSpmGeneratorProxy proxy{*settings};
    void SetUp() override { tune(proxy); }
};

} // namespace

TEST_F(ProxyTest, TheFirstOutputBlockAfterASizeChangeIsComputedInTheCallback) {
    TSpmGenerator plain(*settings);
    tune(plain);
    // The plain generator's first 2400-frame block is the reference the proxy must reproduce.
    const Block expected = output(plain, 2400);
    EXPECT_EQ(output(proxy, 2400).samples, expected.samples);
    // Without a processed input block the same block is played again.
    EXPECT_EQ(output(proxy, 2400).samples, expected.samples);
    // Asking for 1200 frames is a size change, so the proxy again computes the block in the
    // callback and must match the plain generator's next block.
    EXPECT_EQ(output(proxy, 1200).samples, output(plain, 1200).samples);
}

TEST_F(ProxyTest, EachProcessedInputBlockBringsTheNextOutputBlock) {
    const Block first = output(proxy, 2400);
    EXPECT_TRUE(input(proxy, plateBlock(2400)));
    // Polled because the worker runs on its own thread: after one accepted input the next output
    // block eventually differs from the first.
    EXPECT_TRUE(eventually([&] { return output(proxy, 2400).samples != first.samples; }));
    EXPECT_EQ(proxy.BlocksProcessed(), 1);
    EXPECT_EQ(proxy.BlocksRejected(), 0);
}

TEST_F(ProxyTest, ABlockArrivingWhileTheWorkerIsBusyIsDroppedAndCounted) {
    {
        // Holding the worker lock keeps the worker inside its block.
        TCritGate gate(proxy.workerLock());
        // The processed count rises while the lock is still held, so it counts a block the worker
        // has taken, not one it has finished.
        EXPECT_TRUE(input(proxy, plateBlock(2400)));
        ASSERT_TRUE(eventually([&] { return proxy.BlocksProcessed() == 1; }));
        // With the worker stuck on the first block and no hand-over wait set, this block is
        // dropped at once.
        EXPECT_TRUE(input(proxy, plateBlock(2400)));
        EXPECT_EQ(proxy.BlocksRejected(), 1);
        // The whole block runs under the lock: none of it has happened yet.
        EXPECT_EQ(proxy.param(SignalValue), 0.0);
    }
    // Once the gate goes out of scope, the worker finishes the first block and SignalValue
    // changes.
    ASSERT_TRUE(eventually([&] { return proxy.param(SignalValue) != 0.0; }));
    // Input is retried inside the loop because a block that arrives before the worker is idle is
    // dropped again.
    ASSERT_TRUE(eventually([&] {
        input(proxy, plateBlock(2400));
        return proxy.BlocksProcessed() >= 2;
    }));
}

TEST_F(ProxyTest, AHandOverWaitsForABusyWorkerAsLongAsItIsToldBeforeTheBlockIsDropped) {
    // From here on, a hand-over waits up to 200 ms for the worker before the block is dropped.
    proxy.setHandOverWait(std::chrono::milliseconds(200));
    {
        TCritGate gate(proxy.workerLock());
        EXPECT_TRUE(input(proxy, plateBlock(2400)));
        ASSERT_TRUE(eventually([&] { return proxy.BlocksProcessed() == 1; }));
        const auto handedAt = std::chrono::steady_clock::now();
        EXPECT_TRUE(input(proxy, plateBlock(2400)));
        // Timed from just before the call: while the lock is held, input must block for the whole
        // wait and then drop the block.
        EXPECT_GE(std::chrono::steady_clock::now() - handedAt, std::chrono::milliseconds(200));
        EXPECT_EQ(proxy.BlocksRejected(), 1);
    }
    // A worker that ends its block within the wait takes the next one.
    proxy.setHandOverWait(std::chrono::seconds(10));
    // With the lock released and a 10 s wait, this hand-over is taken, so the rejected count stays
    // at 1.
    EXPECT_TRUE(input(proxy, plateBlock(2400)));
    EXPECT_EQ(proxy.BlocksRejected(), 1);
    EXPECT_TRUE(eventually([&] { return proxy.BlocksProcessed() == 2; }));
}

TEST_F(ProxyTest, TheRelativeGainIsToldOnTheCallersThread) {
    std::thread::id shownOn;
    double shown = -1;
    proxy.setRelativeGainObserver([&](double g) {
        shown = g;
        shownOn = std::this_thread::get_id();
    });
    // The observer runs before setParam returns and on the test's own thread; an input of 300 is
    // reported as 0.5.
    proxy.setParam(RelativeGainInput, 300);
    EXPECT_EQ(shown, 0.5);
    EXPECT_EQ(shownOn, std::this_thread::get_id());
}

namespace {
// Receives the proxy's chart messages as posted Qt events. lParam points to a QString for the
// titles, or to an array of doubles whose length is wParam for the plot. The values are copied out
// while the event is handled.
class ChartWindow : public QObject {
public:
    bool event(QEvent* e) override {
        const auto message = qdx::postedMessage(e);
        // Events that are not posted messages go to the base handler.
        if (!message)
            return QObject::event(e);
        const auto* m = static_cast<qdx::MessageEvent*>(e);
        // Posted messages must be delivered on the thread the window lives on, not on the worker.
        EXPECT_EQ(QThread::currentThread(), thread());
        if (message == kChartTitle)
            title = *reinterpret_cast<const QString*>(m->lParam());
        else if (message == kChartAxisTitle)
            axis = *reinterpret_cast<const QString*>(m->lParam());
        else if (message == kChartPlot)
            values.assign(reinterpret_cast<const double*>(m->lParam()),
                          reinterpret_cast<const double*>(m->lParam()) + m->wParam());
        return true;
    }
    QString title, axis;
    std::vector<double> values;
};
} // namespace

TEST_F(ProxyTest, AStepResponseIsPostedToTheChartWindow) {
    ChartWindow chart;
    proxy.setChartWindow(&chart);
    // One output call comes first, so the proxy has a block size before the step response starts.
    output(proxy, 2400);
    proxy.SignalStepResponse();
    // Each block waits for the worker to be done with the one before: none is dropped.
    proxy.setHandOverWait(std::chrono::seconds(10));
    const Block block = plateBlock(2400);
    // The worker wakes a waiting hand-over as soon as it is idle: none sits out its bound.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The 256 blocks share a 20 s deadline, so a hand-over that sat out its 10 s bound would
    // quickly break it.
    for (int i = 0; i < 256; ++i) {
        input(proxy, block);
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "hand-over " << i;
    }
    EXPECT_EQ(proxy.BlocksRejected(), 0);
    // Waits through runUntil until the posted plot has been handled by the chart.
    ASSERT_TRUE(runUntil([&] { return !chart.values.empty(); }));
    EXPECT_EQ(chart.title, "Spm Compensation Step Response");
    EXPECT_EQ(chart.axis, "Time [s]");
    EXPECT_EQ(chart.values.size(), 256u);
}

// The ids of this process's threads, as the kernel lists them.
std::set<std::string> threadIds() {
    // Each entry of /proc/self/task is named by a thread id, so this works only on Linux.
    std::set<std::string> ids;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ids.insert(task.path().filename().string());
    return ids;
}

// Three rounds share one settings table; each must show exactly one new thread, which then
// disappears.
TEST(ThreadProxy, DestroyingTheProxyEndsItsWorker) {
    auto settings = qdx::test::freshSettings();
    for (int i = 0; i < 3; ++i) {
        std::vector<std::string> started;
        {
            // Threads that ended before (an earlier proxy's worker) may still be listed: only
            // the ids that are new count.
            const std::set<std::string> before = threadIds();
            TSpmGeneratorProxy proxy(*settings);
            tune(proxy);
            // The test expects the new worker to be listed once this input returns.
            input(proxy, plateBlock(2400));
            // Both std::set ranges are sorted, as set_difference needs; the ids that are new since
            // before go to started.
            std::ranges::set_difference(threadIds(), before, std::back_inserter(started));
            ASSERT_EQ(started.size(), 1u);
        }
        // A joined thread can stay listed in /proc for a moment while the kernel reaps it.
        const std::filesystem::path worker = "/proc/self/task/" + started[0];
        // Polls until the worker's task entry is gone after the proxy's destructor has run.
        EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(worker); }))
            << "a worker outlived its proxy";
    }
}
