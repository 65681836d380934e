#include "platform/events/MessageEvent.h"
#include "plim/Mlsthread.h"
#include "plim/TMLSGenerator.h"
#include "tests/audio/AudioWait.h"
#include "tests/plim/PlimTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

using namespace qdx::plim;
using namespace qdx::dsp;
using qdx::test::runUntil;

namespace {
class Window : public QObject {
public:
    bool event(QEvent* e) override {
        if (const auto message = qdx::postedMessage(e)) {
            messages.push_back(message);
            return true;
        }
        return QObject::event(e);
    }
    std::vector<std::uint32_t> messages;
};

// A calculation held at a gate before its transform, so that it runs for as long as the test
// needs: the test opens the gate, or a stop does (asked while the calculation is held, it comes
// before the calculation's end whatever the scheduling). The hold has a bound, so a broken stop
// fails the test instead of hanging it.
class GatedCalc : public TMLSCalc {
public:
    enum class Opener { Test, Stop };
    explicit GatedCalc(Opener opener) : opener_(opener) {}
    ~GatedCalc() override {
        open();
        stop();
    }
    void open() {
        const std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // The transform of the last calculation has ended.
    bool transformed() const { return transformed_; }

protected:
    void transform(double* response, MLSGen<double>& sequence) override {
        transformed_ = false;
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        {
            std::unique_lock lock(mutex_);
            // A stop sets no condition variable: it is looked for every millisecond.
            while (!open_ && !(opener_ == Opener::Stop && stopping()) &&
                   std::chrono::steady_clock::now() < bound)
                changed_.wait_for(lock, std::chrono::milliseconds(1));
        }
        TMLSCalc::transform(response, sequence);
        transformed_ = true;
    }

private:
    const Opener opener_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    std::atomic<bool> transformed_{false};
};
} // namespace

TEST(MlsCalc, OneSearchRunsAtATimeAndReportsWhenReady) {
    qdx::test::ScratchFolder folder;
    TMLSGenerator mls;
    Window window;
    GatedCalc calc(GatedCalc::Opener::Test);
    // A recording of the played sequence itself, as through a plate of one tap: once the
    // shaping is undone the spectrum is flat.
    const auto& s = mls.sequence().sequence();
    for (std::size_t i = 0; i < s.size(); ++i)
        mls.response()[i] = s[i];
    ASSERT_TRUE(calc.start(&window, 48000, mls.response(), mls.sequence()));
    // Held at the gate, the first search still runs.
    EXPECT_FALSE(calc.start(&window, 48000, mls.response(), mls.sequence()));
    EXPECT_TRUE(calc.running());
    EXPECT_FALSE(calc.finished());
    calc.open();
    ASSERT_TRUE(runUntil([&] { return !window.messages.empty(); }));
    EXPECT_EQ(window.messages, std::vector<std::uint32_t>{kResonanceReady});
    EXPECT_TRUE(calc.finished());
    EXPECT_FALSE(calc.running());
    EXPECT_EQ(calc.frameRate(), 48000);
    const double* m = mls.response();
    EXPECT_GT(m[100], 0.0);
    EXPECT_NEAR(m[400] / m[100], 1.0, 0.2);
    calc.stop();
    EXPECT_FALSE(calc.finished());
    EXPECT_TRUE(calc.start(&window, 48000, mls.response(), mls.sequence()));
}

TEST(MlsCalc, StoppingWaitsForTheCalculationAndItsReportIsDropped) {
    qdx::test::ScratchFolder folder;
    TMLSGenerator mls;
    Window window;
    GatedCalc calc(GatedCalc::Opener::Stop);
    ASSERT_TRUE(calc.start(&window, 48000, mls.response(), mls.sequence()));
    calc.stop();
    EXPECT_TRUE(calc.transformed());
    EXPECT_FALSE(calc.running());
    EXPECT_FALSE(calc.finished());
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(window.messages.empty());
}

TEST(MlsGenerator, PlaysOnePeriodPerBufferAndCollectsOnePeriod) {
    qdx::test::ScratchFolder folder;
    TMLSGenerator mls;
    EXPECT_EQ(mls.param(0), 1.0);
    EXPECT_EQ(mls.param(1), 65535.0);
    EXPECT_EQ(mls.param(7), 0.0);
    std::vector<std::int16_t> samples(2 * 65535);
    TSoundWriteIntf16Stereo writer(samples.data(), 65535);
    EXPECT_TRUE(mls.FillOutput(writer));
    EXPECT_EQ(samples[0], mls.sequence().sequence()[0]);
    EXPECT_EQ(samples[1], 0);
    std::vector<std::int16_t> wrong(2 * 4800);
    TSoundWriteIntf16Stereo small(wrong.data(), 4800);
    try {
        mls.FillOutput(small);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Internal error in Outbuffer size");
    }

    for (int i = 0; i < 65535; ++i)
        samples[2 * i] = std::int16_t(i % 1000);
    TSoundReadIntf16Stereo part(samples.data(), 40000);
    EXPECT_TRUE(mls.ProcessInput(part));
    TSoundReadIntf16Stereo rest(samples.data(), 65535);
    EXPECT_FALSE(mls.ProcessInput(rest)); // takes the 25535 still missing
    EXPECT_EQ(mls.response()[39999], 999);
    EXPECT_EQ(mls.response()[40000], 0);
    EXPECT_EQ(mls.response()[65534], 25534 % 1000);
    mls.Reset();
    TSoundReadIntf16Stereo again(samples.data(), 65535);
    EXPECT_FALSE(mls.ProcessInput(again));
}

TEST(MlsGenerator, WithoutShapingThePlainSequenceIsPlayedAtFullLevel) {
    qdx::test::ScratchFolder folder;
    TMLSGenerator mls(false);
    EXPECT_EQ(mls.param(0), 30000.0);
    std::vector<std::int16_t> samples(2 * 65535);
    TSoundWriteIntf16Stereo writer(samples.data(), 65535);
    mls.FillOutput(writer);
    EXPECT_EQ(std::abs(samples[0]), 30000);
}
