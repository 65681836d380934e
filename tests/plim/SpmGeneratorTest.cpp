#include "plim/TSpmGenerator.h"
#include "tests/plim/FreshSettings.h"
#include "tests/plim/PlimTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

using namespace qdx::plim;
using namespace qdx::dsp;

using qdx::test::raised;

namespace {

// A generator that keeps what it would show on the chart.
class RecordingGenerator : public TSpmGenerator {
public:
    using TSpmGenerator::TSpmGenerator;
    void SetTitle(const QString& text) override { title = text; }
    void SetAxisTitle(const QString& text) override { axis = text; }
    void Plot(const double* values, int count) override { plotted.assign(values, values + count); }
    QString title, axis;
    std::vector<double> plotted;
};

struct Block {
    explicit Block(int frames) : samples(2 * std::size_t(frames)) {}
    std::vector<std::int16_t> samples;
    int frames() const { return int(samples.size() / 2); }
    TSoundWriteIntf16Stereo writer() { return {samples.data(), frames()}; }
    TSoundReadIntf16Stereo reader() const { return {samples.data(), frames()}; }
};

std::vector<std::int16_t> fill(TSpmGenerator& g, int frames) {
    Block block(frames);
    auto w = block.writer();
    g.FillOutput(w);
    return block.samples;
}

// The plate at the drive frequency and a probe signal a quarter period behind it.
Block plateBlock(int frames, double plate, double probe, double hz = 160.0) {
    Block block(frames);
    for (int i = 0; i < frames; ++i) {
        const double phase = 2 * std::numbers::pi * hz * i / 48000.0;
        block.samples[2 * i] = std::int16_t(plate * std::sin(phase));
        block.samples[2 * i + 1] = std::int16_t(-probe * std::cos(phase));
    }
    return block;
}

struct GeneratorTest : ::testing::Test {
    std::unique_ptr<TPersistentTable> settings = qdx::test::freshSettings();
    RecordingGenerator g{*settings};

    void SetUp() override {
        g.setParam(FrameRate, 48000);
        g.setParam(DriveFrequency, 160);
    }
    void process(const Block& block) {
        auto r = block.reader();
        g.ProcessInput(r);
    }
};

} // namespace

TEST_F(GeneratorTest, ParametersOutsideTheTableAndAMissingRateAreRefused) {
    for (const int bad : {-1, 9, 10, 11, 12, 13, 16, 17})
        EXPECT_EQ(raised([&] { g.setParam(bad, 1); }), "SetParam: Bad parameter") << bad;
    for (const int bad : {-1, 0, 1, 2, 3, 4, 5, 15, 17})
        EXPECT_EQ(raised([&] { g.param(bad); }), "SetParam: Bad parameter") << bad;
    EXPECT_TRUE(g.GetParam(SignalValue).valid);
    for (const int stored : {Spare, SignalLevel, PlateAmplitude, SignalValue}) {
        g.setParam(stored, 12.5);
        EXPECT_EQ(g.param(stored), 12.5) << stored;
    }
    g.setParam(DriveAmplitude, 2222);
    EXPECT_EQ(g.param(DriveAmplitudeValue), 2222);
    g.setParam(LoopEnable, 0.6);
    EXPECT_EQ(g.param(LoopEnableValue), 1.0);
    g.setParam(LoopEnable, 0.5);
    EXPECT_EQ(g.param(LoopEnableValue), 0.0);

    EXPECT_NO_THROW(g.setParam(DriveFrequency, 0)); // keeps the filters' last tuning
    EXPECT_EQ(raised([&] { g.setParam(FrameRate, 0); }), "SpmGen: Frame rate unknown");
    EXPECT_EQ(raised([&] { g.setParam(DriveFrequency, 160); }), "SpmGen: Frame rate unknown");
}

TEST_F(GeneratorTest, TheRelativeGainComesFromTheGainCheckDifference) {
    std::vector<double> shown;
    g.setRelativeGainObserver([&](double gain) { shown.push_back(gain); });
    g.setParam(RelativeGainInput, 19.9);
    EXPECT_EQ(g.param(RelativeGain), 0.0);
    g.setParam(RelativeGainInput, 600);
    EXPECT_EQ(g.param(RelativeGain), 1.0);
    g.setParam(RelativeGainInput, -600);
    EXPECT_EQ(g.param(RelativeGain), 0.0);
    EXPECT_EQ(shown, (std::vector<double>{0.0, 1.0, 0.0}));
}

TEST_F(GeneratorTest, TheCompensationLevelIsTruncatedAndHeldToSixteenBits) {
    const struct {
        double level;
        int stored;
    } cases[] = {{30000.7, 30000}, {-30000.7, -30000}, {-0.5, 0}, {40000, 32767}, {-40000, -32768}};
    g.setParam(DriveAmplitude, 3000);
    for (const auto& c : cases) {
        g.setParam(CompensationLevel, c.level);
        EXPECT_EQ(g.param(CompensationLevelValue), c.stored) << c.level;
        const auto out = fill(g, 600);
        const int opposite = std::min(-c.stored, 32767);
        int mismatches = 0;
        for (std::size_t i = 0; i < out.size(); i += 2) {
            if (out[i] > 0)
                mismatches += out[i + 1] != c.stored;
            else if (out[i] < 0)
                mismatches += out[i + 1] != opposite;
        }
        EXPECT_EQ(mismatches, 0) << c.level;
    }
    g.setParam(DriveAmplitude, 50000); // the sine is held to the sample range too
    const auto out = fill(g, 600);
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 32767);
    // Without a drive the square has no sign to take: both channels are silent.
    g.setParam(DriveAmplitude, 0);
    g.setParam(CompensationLevel, 500);
    const auto still = fill(g, 600);
    EXPECT_EQ(std::count(still.begin(), still.end(), 0), 1200);
    // The faintest drive, which the plate loop may well ask for, still gives the square its
    // sign on every frame.
    g.setParam(DriveAmplitude, 1);
    const auto faint = fill(g, 600);
    int plus = 0;
    int minus = 0;
    for (std::size_t i = 1; i < faint.size(); i += 2) {
        plus += faint[i] == 500;
        minus += faint[i] == -500;
    }
    EXPECT_GT(plus, 250);
    EXPECT_GT(minus, 250);
    EXPECT_EQ(plus + minus, 600);
}

TEST_F(GeneratorTest, TwoBlocksPlayAsOneLongBlockAndLongBlocksAreFilledWhole) {
    RecordingGenerator other(*settings);
    other.setParam(FrameRate, 48000);
    other.setParam(DriveFrequency, 160);
    for (auto* gen : {&g, &other}) {
        gen->setParam(DriveAmplitude, 30000);
        gen->setParam(CompensationLevel, 500);
    }
    auto split = fill(g, 7000);
    const auto rest = fill(g, 13000);
    split.insert(split.end(), rest.begin(), rest.end());
    const auto whole = fill(other, 20000); // more than the 8192 frames it starts with
    ASSERT_EQ(split.size(), whole.size());
    // The phase wraps between blocks: at most a rounding step, and the square may change its
    // sign only where the sine crosses zero.
    int worst = 0;
    int squareSteps = 0;
    for (std::size_t i = 0; i < whole.size(); i += 2) {
        worst = std::max(worst, std::abs(split[i] - whole[i]));
        squareSteps += whole[i] != 0 && split[i + 1] != whole[i + 1];
    }
    EXPECT_LE(worst, 1);
    EXPECT_EQ(squareSteps, 0);
    EXPECT_NEAR(whole[2 * 19999 + 0],
                30000 * std::sin(2 * std::numbers::pi * 160 * 19999 / 48000.0), 1.0);
}

TEST_F(GeneratorTest, ASilentInputLeavesNoNanInTheLoops) {
    g.setParam(RelativeGainInput, 600);
    g.setParam(LoopEnable, 1);
    for (int i = 0; i < 5; ++i)
        process(Block(2400));
    for (const int p : {SignalLevel, PlateAmplitude, DriveAmplitudeValue, CompensationOutput,
                        SignalValue, PlateError})
        EXPECT_TRUE(std::isfinite(g.param(p))) << p;
    EXPECT_EQ(g.param(SignalValue), 0.0);
    // A block whose only sound is its first frame is heard on the plate.
    Block first(2400);
    first.samples[0] = 5000;
    process(first);
    EXPECT_GT(g.param(PlateAmplitude), 0.0);
    process(plateBlock(2400, 2000, 300));
    EXPECT_TRUE(std::isfinite(g.param(CompensationOutput)));
    EXPECT_NE(g.param(SignalValue), 0.0);
    process(Block(0)); // an empty block changes nothing
    for (const int p : {SignalLevel, PlateAmplitude, DriveAmplitudeValue, CompensationOutput,
                        SignalValue, PlateError})
        EXPECT_TRUE(std::isfinite(g.param(p))) << p;
}

TEST_F(GeneratorTest, TheLoopsStayInsideTheirLimits) {
    g.setParam(RelativeGainInput, 600);
    g.setParam(LoopEnable, 1);
    // No plate at all: the plate loop winds the drive up to its limit.
    for (int i = 0; i < 200; ++i)
        process(Block(2400));
    EXPECT_EQ(g.param(DriveAmplitudeValue), 30000);
    // A plate far above its level winds it down to 0; a large probe signal pins the output.
    for (int i = 0; i < 300; ++i)
        process(plateBlock(2400, 30000, 30000));
    EXPECT_EQ(g.param(DriveAmplitudeValue), 0);
    EXPECT_EQ(std::abs(g.param(CompensationLevelValue)), 30000);
    EXPECT_LE(std::abs(g.param(CompensationOutput)), 30000.0 * 1.2);
}

TEST_F(GeneratorTest, ResetClearsTheLoopsButKeepsTheDrive) {
    // Loops that have run: the integrators and the smoothing filters hold a history.
    g.setParam(LoopEnable, 1);
    for (int i = 0; i < 50; ++i)
        process(plateBlock(2400, 2000, 300));
    const double plate = g.param(PlateAmplitude);
    const double output = std::abs(g.param(CompensationOutput));
    ASSERT_GT(plate, 0.0);
    ASSERT_GT(output, 0.0);
    g.setParam(DriveAmplitude, 1234);
    g.setParam(CompensationLevel, 77);
    g.setParam(RelativeGainInput, 1200);
    g.setParam(LoopEnable, 1);
    g.Reset();
    EXPECT_EQ(g.param(LoopEnableValue), 0.0);
    EXPECT_EQ(g.param(PlateError), 3000.0);
    EXPECT_EQ(g.param(CompensationOutput), 0.0);
    EXPECT_EQ(g.param(DriveAmplitudeValue), 1234);
    EXPECT_EQ(g.param(CompensationLevelValue), 77);
    EXPECT_EQ(g.param(RelativeGain), 2.0);
    // With the loop off the compensation output holds its last value.
    process(plateBlock(2400, 2000, 300));
    EXPECT_EQ(g.param(CompensationOutput), 0.0);
    EXPECT_EQ(g.param(CompensationLevelValue), 77);
    // The smoothing starts from rest: two blocks give a small part of the level it reached.
    g.setParam(LoopEnable, 1);
    process(plateBlock(2400, 2000, 300));
    EXPECT_LT(g.param(PlateAmplitude), 0.05 * plate);
    EXPECT_LT(std::abs(g.param(CompensationOutput)), 0.05 * output);
}

// Every loop setting has a value of its own, so that one read in another's place, a factor
// off or a dropped term changes the block's outputs; the relative gain is a measured one, then
// none, for which the loop takes 1.
TEST(Generator, OneBlockRunsBothLoopsWithEachSettingInItsPlace) {
    const struct {
        double gainInput;
        double g;
    } gains[] = {{900, 1.5}, {10, 1.0}};
    for (const auto& c : gains) {
        SCOPED_TRACE(c.gainInput);
        auto settings = qdx::test::freshSettings();
        const std::pair<const char*, double> values[] = {
            {"PlateLevel", 10},   {"PlateGain", 1.5},           {"PlateP", 0.2},   {"PlateI", 0.05},
            {"PlateSign", -1.0},  {"SignalGain", 2.0},          {"SignalP", 0.04}, {"SignalI", 0.3},
            {"SignalSign", -1.0}, {"HeightCompensation", 12.5},
        };
        for (const auto& [name, value] : values)
            persistentEntry(*settings, name).setValue(value);
        TSpmGenerator g(*settings);
        g.setParam(FrameRate, 48000);
        g.setParam(DriveFrequency, 160);
        g.setParam(RelativeGainInput, c.gainInput);
        g.setParam(LoopEnable, 1);
        const Block block = plateBlock(2400, 30000, 3000);
        auto reader = block.reader();
        g.ProcessInput(reader);

        const double signal = g.param(SignalValue);
        ASSERT_GT(std::abs(signal), 100.0);
        const double sig = signal - 12.5;
        EXPECT_DOUBLE_EQ(g.param(SignalLevel), sig);
        // The plate's amplitude, smoothed from rest, is above its level of 10: the negative sign
        // turns the error positive.
        const double plate = g.param(PlateAmplitude);
        ASSERT_GT(plate, 10.0);
        const double e = 3.0 * 1.5 * -1.0 * (10.0 - plate);
        EXPECT_DOUBLE_EQ(g.param(PlateError), std::abs(std::trunc(e)) / 10.0);
        EXPECT_DOUBLE_EQ(g.param(DriveAmplitudeValue), 0.2 * e * 2.5 + 0.05 * e);

        const double k = -1.0 * 2.0;
        const double level = k * 0.3 / c.g * sig * 1.2 + k * 0.04 / c.g * sig * 9.6;
        ASSERT_GT(std::abs(level), 10.0);
        ASSERT_LT(std::abs(level), 30000.0);
        EXPECT_EQ(g.param(CompensationLevelValue), std::trunc(level));
        // The first step of the smoothing from rest passes its gain's part of the level.
        EXPECT_NEAR(g.param(CompensationOutput), 0.004824343357154233 * level,
                    1e-9 * std::abs(level));
    }
}

TEST_F(GeneratorTest, AStepResponseRecords256BlocksAndIgnoresRequestsMeanwhile) {
    g.PlateStepResponse();
    process(plateBlock(2400, 2000, 0));
    g.SignalStepResponse(); // recording: ignored
    for (int i = 1; i < 255; ++i)
        process(plateBlock(2400, 2000, 0));
    EXPECT_TRUE(g.plotted.empty());
    process(plateBlock(2400, 2000, 0));
    EXPECT_EQ(g.title, "Plate Controller Step Response");
    EXPECT_EQ(g.axis, "Time [s]");
    ASSERT_EQ(g.plotted.size(), 256u);
    EXPECT_GT(g.plotted[255], 0.0); // drive amplitudes

    // With the loop on and no probe signal, the compensation stays where the step put it: one
    // step of 1000 below its integral of 0.
    g.setParam(LoopEnable, 1);
    g.SignalStepResponse();
    for (int i = 0; i < 256; ++i)
        process(plateBlock(2400, 2000, 0));
    EXPECT_EQ(g.title, "Spm Compensation Step Response");
    EXPECT_EQ(g.plotted, std::vector<double>(256, -1000.0));
}

TEST(NullGenerator, FillsBothChannelsWithSilence) {
    TNullGenerator null;
    std::vector<std::int16_t> samples(2 * 3000, 7);
    TSoundWriteIntf16Stereo w(samples.data(), 3000);
    EXPECT_TRUE(null.FillOutput(w));
    EXPECT_EQ(std::count(samples.begin(), samples.end(), 0), 6000);
    TSoundReadIntf16Stereo r(samples.data(), 3000);
    EXPECT_TRUE(null.ProcessInput(r));
    EXPECT_EQ(null.param(42), 0.0);
}
