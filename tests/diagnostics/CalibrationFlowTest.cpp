// The calibrations without their windows, on a scripted server: what each step sends, what it
// shows, and what wrong input does (a message, the window stays, nothing sent).

#include "devlink/LinkError.h"
#include "devlink/Messages.h"
#include "devlink/client/Device.h"
#include "diagnostics/core/AltCalibration.h"
#include "diagnostics/core/CalibrationWriter.h"
#include "diagnostics/core/NewIdRules.h"
#include "diagnostics/core/PumpCalibration.h"
#include "diagnostics/core/SelfCalibration.h"
#include "diagnostics/core/TDiagDevModule.h"
#include "diagnostics/core/TwoPointCalibration.h"
#include "platform/events/MessageEvent.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "tests/diagnostics/DiagFixture.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>

using namespace qdx::diag;
using namespace qdx::diagtest;
using qdx::PromptButton;
using qdx::ScriptedPrompt;

namespace {
// Each test opens a TDiagDevModule on COM1 against a fake server that publishes the given chain.
// Commands sent through the module are read back from the fake's request log.
class CalibrationFlow : public ::testing::Test {
protected:
    // The chain can be swapped so that the parameterised fixtures below can change only the
    // dispenser's version.
    explicit CalibrationFlow(std::vector<ChainDevice> chain = defaultChain()) : fake(chain) {}

    void SetUp() override {
        ASSERT_TRUE(fake.server.isUp());
        useComPort1();
        ASSERT_NO_THROW(module.open());
        // The default chain has 18 listed devices (see the address table in the first test).
        ASSERT_EQ(module.count(), 18);
    }

    // A linear scan that returns -1 when no row holds the address. Tests pass the result straight
    // into the module's operations.
    int rowOf(int address) const {
        for (int row = 0; row < module.count(); ++row)
            if (module.device(row)->Address() == address)
                return row;
        return -1;
    }
    // The record of the device at the address, as the server publishes it.
    void publish(const qdx::devlink::DeviceRecord& record) {
        // A record's slot is its address's position in the default chain's order. The
        // parameterised chains change only the version, so the order matches theirs too.
        const std::vector<int> chain = addressesOf(defaultChain());
        const auto at = std::find(chain.begin(), chain.end(), record.address);
        fake.server.setRecord(static_cast<int>(at - chain.begin()), record);
    }
    // mark() returns how many requests the fake has received so far. Passing it to sentSince or
    // modesSince restricts the check to what a step sent afterwards.
    std::size_t mark() const { return fake.server.requests().size(); }
    std::vector<SentCommand> sentSince(std::size_t from) const {
        return sentCommands(fake.server, from);
    }
    // The MODE commands sent since `from`, as {address, first text, second text}.
    std::vector<std::tuple<int, std::string, std::string>> modesSince(std::size_t from) const {
        std::vector<std::tuple<int, std::string, std::string>> modes;
        for (const SentCommand& c : sentSince(from))
            if (c.code == '6')
                modes.emplace_back(c.address, c.text0, c.text1);
        return modes;
    }
    // An empty QString when no prompt has been shown, so comparing with an expected text fails
    // instead of reading past the end.
    QString lastMessage() const {
        return prompt.shown().empty() ? QString() : prompt.shown().back().text;
    }
    QString lastCaption() const {
        return prompt.shown().empty() ? QString() : prompt.shown().back().caption;
    }

    PublishedChain fake;
    TDiagDevModule module;
    // host is built on module, so module must be declared before it, since members are constructed
    // in declaration order.
    TestHost host{module};
    TestWindow window;
    ScriptedPrompt prompt;
};

using Mode = std::tuple<int, std::string, std::string>;
} // namespace

// Rows are sorted by type and then by address. Row 2 is 0x90, which is 144 in decimal, hence "144
// (90H)".
TEST_F(CalibrationFlow, TheModuleListsByTypeAndAddressAndRaisesItsTextsForABadRow) {
    const int expected[] = {0x80, 0x81, 0x90, 0x91, 0x98, 0x9C, 0xA0, 0xA1, 0xA4,
                            0xA8, 0xA9, 0xAA, 0xAC, 0xB0, 0xC0, 0xC1, 0xE0, 0xF0};
    for (int row = 0; row < 18; ++row)
        EXPECT_EQ(module.device(row)->Address(), expected[row]) << row;
    EXPECT_EQ(module.gridRows()[2][0], "Balance0");
    EXPECT_EQ(module.gridRows()[2][1], "144 (90H)");

    qdx::devlink::DeviceRecord record{};
    // setZero and readRecord both report with the "NewId" text. The two forms of CalibrationPG
    // have their own text.
    const std::pair<std::function<void(int)>, std::string> operations[] = {
        {[&](int row) { module.NewId(row, 130); }, "NewId - Non existing device"},
        {[&](int row) { module.NewString(row, 12, "x"); }, "NewString - Non existing device"},
        {[&](int row) { module.NewInt(row, 13, 1); }, "NewInt - Non existing device"},
        {[&](int row) { module.setZero(row); }, "NewId - Non existing device"},
        {[&](int row) { module.readRecord(row, record); }, "NewId - Non existing device"},
        {[&](int row) { module.CalibrationPG(row, true, 1.0); },
         "CalibrationPG - Non existing device"},
        {[&](int row) { module.CalibrationPG(row, std::int32_t{3}, 1.0); },
         "CalibrationPG - Non existing device"},
        {[&](int row) { module.CalibrationPGi(row, 1); }, "CalibrationPGi - Non existing device"},
    };
    const std::size_t before = mark();
    for (const auto& [operation, text] : operations) {
        // -1 and 18 are the first indexes just outside the valid rows 0 to 17.
        for (int row : {-1, 18}) {
            try {
                operation(row);
                ADD_FAILURE() << "no exception for " << text << " at " << row;
            } catch (const std::runtime_error& error) {
                EXPECT_EQ(std::string(error.what()), text);
            }
        }
    }
    // No bad row may send anything, even though each operation was attempted twice.
    EXPECT_TRUE(sentSince(before).empty());
}

// The chain is given out of order, and its entry with an empty type at 0xF9 is dropped. The
// remaining four are numbered per type from 0 in address order, and device() past the end gives
// nullptr.
TEST(DeviceListing, RunsByTypeAndAddressAndNeverListsAnUnknownDevice) {
    PublishedChain fake(
        {{0x91, "Balance"}, {0x90, "Balance"}, {0xA1, "Barrier"}, {0xA0, "Barrier"}, {0xF9, ""}});
    ASSERT_TRUE(fake.server.isUp());
    useComPort1();
    TDiagDevModule module;
    ASSERT_NO_THROW(module.open());
    ASSERT_EQ(module.count(), 4);
    const std::pair<int, const char*> expected[] = {
        {0x90, "Balance0"}, {0x91, "Balance1"}, {0xA0, "Barrier0"}, {0xA1, "Barrier1"}};
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(module.device(row)->Address(), expected[row].first);
        EXPECT_EQ(module.gridRows()[static_cast<std::size_t>(row)][0], expected[row].second);
    }
    EXPECT_EQ(module.device(4), nullptr);
}

// Worked values: NewInt 1 is sent as "d1", and CalibrationPG with int -10 as "-A", which is -10 in
// hex. CalibrationPGi 0x32C864 is sent as the bare hex "32C864", and setZero is code '4' with
// empty texts.
TEST_F(CalibrationFlow, TheRowOperationsSendTheirStrings) {
    const int barrier = rowOf(0xA0);
    const std::size_t before = mark();
    module.NewString(barrier, 12, "Barrier");
    module.NewInt(barrier, 13, 1);
    module.setZero(barrier);
    module.CalibrationPG(barrier, false, 1.0);
    module.CalibrationPG(barrier, std::int32_t{-10}, 0.0);
    module.CalibrationPGi(barrier, 0x32C864);
    // Each command whole: address, argument form, bus command, the two texts.
    std::vector<std::tuple<int, int, char, std::string, std::string>> sent;
    for (const SentCommand& c : sentSince(before))
        sent.emplace_back(c.address, c.form, c.code, c.text0, c.text1);
    EXPECT_EQ(sent, (std::vector<std::tuple<int, int, char, std::string, std::string>>{
                        {0xA0, 2, '<', "12", "sBarrier"},
                        {0xA0, 2, '<', "13", "d1"},
                        {0xA0, 2, '4', "", ""},
                        {0xA0, 2, '6', "PG1", "4%f1"},
                        {0xA0, 2, '6', "-A", ""},
                        {0xA0, 2, '6', "PG2", "32C864"}}));
}

// The pH meter's record is published with raw0 450 and raw1 -3. The raw readout and the live panel
// must both pick up the raw, status and values once the row is selected.
TEST_F(CalibrationFlow, TheDataHandlerShowsTheSelectedDeviceAndTheRawReadout) {
    const int ph = rowOf(0x98);
    qdx::devlink::DeviceRecord record = deviceRecord({0x98, "pH meter"});
    record.raw0 = 450;
    record.raw1 = -3;
    record.status = 4;
    record.value0 = 4.5;
    record.value1 = 0.25;
    publish(record);
    LivePanel panel;
    QObject::connect(&module, &TDiagDevModule::panelChanged,
                     [&panel](const LivePanel& shown) { panel = shown; });
    Field readout;
    module.setSelectedRow(ph);
    module.setRawReadout(&readout, ph);
    ASSERT_TRUE(pumpUntil([&] { return readout.text() == "450"; }));
    ASSERT_TRUE(pumpUntil([&] { return panel.raw == "450"; }));
    EXPECT_EQ(panel.status, "4");
    EXPECT_EQ(panel.cooked, "4.5");
    EXPECT_EQ(panel.raw2, "-3");
    EXPECT_EQ(panel.cooked2, "0.25");
    EXPECT_EQ(module.selectedStatus(), 4);

    // A message posted before the link closed meets an empty list.
    module.close();
    readout.clear();
    // The predicate is never true, so this just runs the event loop for 100 ms, letting any
    // message posted before close() be handled.
    pumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(readout.text(), "");
}

// Raw 1000, then 2000, with an added weight of 100. The factor sent, 9.81e-07, equals 100 ×
// 9.81e-6 / (2000 − 1000).
TEST_F(CalibrationFlow, ABalanceIsCalibratedFromTheAddedWeightAndTheTwoReadings) {
    BalanceCalibration balance(host);
    balance.setWindow(&window);
    const int row = rowOf(0x90);
    const std::size_t before = mark();
    window.whileShown = [&] {
        EXPECT_EQ(balance.state(), 1);
        balance.firstRaw.setText("1000");
        balance.next();
        EXPECT_EQ(balance.state(), 2);
        balance.secondRaw.setText("2000");
        balance.firstKnown.setText("100");
        balance.next();
        EXPECT_EQ(balance.state(), 3);
        // Next after the end does nothing.
        balance.next();
    };
    EXPECT_TRUE(balance.Execute(&module, row));
    EXPECT_EQ(balance.state(), 0);
    EXPECT_EQ(window.closes, 1);
    EXPECT_EQ(modesSince(before), (std::vector<Mode>{{0x90, "PG2", ";%f9.81e-07"}}));
}

// Before Execute the state is 0, and next() neither advances it nor sends anything.
TEST_F(CalibrationFlow, NextBeforeTheStartDoesNothing) {
    BalanceCalibration balance(host);
    const std::size_t before = mark();
    balance.next();
    EXPECT_EQ(balance.state(), 0);
    EXPECT_TRUE(sentSince(before).empty());
}

// Each bad pair of known values must leave the state at 2 with an "INCOMPLETE DATA" prompt and
// keep the window open. The second next() is retried on the same window for every case.
TEST_F(CalibrationFlow, AKnownValueThatIsMissingOrNoFiniteNumberKeepsTheWindowAndSendsNothing) {
    struct Case {
        const char* first;
        const char* second;
        const char* message;
    };
    // A weight of "0" counts as missing, like a NaN or an infinity.
    const Case balanceCases[] = {{"", "", "Please fill in the added weight"},
                                 {"nan", "", "Please fill in the added weight"},
                                 {"inf", "", "Please fill in the added weight"},
                                 {"0", "", "Please fill in the added weight"}};
    const Case phCases[] = {{"4", "", "Please fill in ph values"},
                            {"nan", "7", "Please fill in ph values"},
                            {"4", "-inf", "Please fill in ph values"},
                            {"7", "7", "Please fill in ph values"}};
    const Case potentialCases[] = {{"1", "", "Please fill in potential values"},
                                   {"inf", "1", "Please fill in potential values"},
                                   {"1", "1", "Please fill in potential values"}};
    BalanceCalibration balance(host);
    PhCalibration ph(host);
    PotentialCalibration potential(host);
    // Generic over the case array, so arrays of different lengths share one body.
    const auto run = [&](TwoPointCalibration& calibration, int row, const auto& cases) {
        calibration.setWindow(&window);
        window.whileShown = [&] {
            calibration.firstRaw.setText("1000");
            calibration.next();
            calibration.secondRaw.setText("2000");
            for (const Case& c : cases) {
                calibration.firstKnown.setText(c.first);
                calibration.secondKnown.setText(c.second);
                calibration.next();
                EXPECT_EQ(calibration.state(), 2) << c.first << " " << c.second;
                EXPECT_EQ(lastMessage(), c.message);
                EXPECT_EQ(lastCaption(), "INCOMPLETE DATA");
            }
            EXPECT_EQ(window.closes, 0);
        };
        prompt.answer(PromptButton::Yes); // erase the pH calibration
        const std::size_t before = mark();
        EXPECT_FALSE(calibration.Execute(&module, row));
        // Only pH's erase, a MODE with first text "0", may be sent. No calibration factor may be
        // written.
        for (const Mode& mode : modesSince(before))
            EXPECT_EQ(std::get<1>(mode), "0") << "only the erase of the pH calibration";
    };
    run(balance, rowOf(0x90), balanceCases);
    run(ph, rowOf(0x98), phCases);
    run(potential, rowOf(0x9C), potentialCases);
}

// Readings that do not parse, or that are equal, end the calibration: the window is closed once,
// an "UNABLE TO CALIBRATE" prompt is shown, and no MODE is sent. The texts are compared exactly,
// double space included.
TEST_F(CalibrationFlow, UnreadableOrEqualReadingsCloseWithoutSending) {
    const struct {
        const char* first;
        const char* second;
        const char* message;
    } cases[] = {{"", "2000", "Can't get device reading"},
                 {"1000", "x", "Can't get device reading"},
                 {"1000", "1000", "Both  values are same"}};
    BalanceCalibration balance(host);
    balance.setWindow(&window);
    for (const auto& c : cases) {
        // closes is reset per case so that each case must close the window exactly once.
        window.closes = 0;
        window.whileShown = [&] {
            balance.firstRaw.setText(c.first);
            balance.next();
            balance.secondRaw.setText(c.second);
            balance.firstKnown.setText("100");
            balance.next();
        };
        const std::size_t before = mark();
        EXPECT_FALSE(balance.Execute(&module, rowOf(0x90)));
        EXPECT_EQ(window.closes, 1);
        EXPECT_EQ(lastMessage(), c.message);
        EXPECT_EQ(lastCaption(), "UNABLE TO CALIBRATE");
        EXPECT_TRUE(modesSince(before).empty());
    }

    // The calibrations from two known values say it in their own words.
    const struct {
        const char* first;
        const char* second;
        const char* message;
    } potentialCases[] = {{"1000", "", "Can't get device readings"},
                          {"-3000", "-3000", "Both readings are same"}};
    PotentialCalibration potential(host);
    potential.setWindow(&window);
    for (const auto& c : potentialCases) {
        window.closes = 0;
        window.whileShown = [&] {
            potential.firstRaw.setText(c.first);
            potential.next();
            potential.secondRaw.setText(c.second);
            potential.firstKnown.setText("2");
            potential.secondKnown.setText("-3");
            potential.next();
        };
        const std::size_t before = mark();
        EXPECT_FALSE(potential.Execute(&module, rowOf(0xC1)));
        EXPECT_EQ(window.closes, 1);
        EXPECT_EQ(lastMessage(), c.message);
        EXPECT_EQ(lastCaption(), "UNABLE TO CALIBRATE");
        EXPECT_TRUE(modesSince(before).empty());
    }
}

// After Yes, the old calibration is erased (MODE "0"), the device data are reloaded behind a wait
// message, and the wait is hidden, all before the window shows.
TEST_F(CalibrationFlow, ThePhCalibrationIsErasedAndReloadedBeforeTheWindowShows) {
    PhCalibration ph(host);
    ph.setWindow(&window);
    const int row = rowOf(0x98);
    std::size_t erased = 0;
    window.whileShown = [&] {
        // Marked inside the window, so modesSince(erased) sees only what follows the erase.
        erased = mark();
        ph.firstRaw.setText("300");
        ph.next();
        ph.secondRaw.setText("600");
        ph.firstKnown.setText("4");
        ph.secondKnown.setText("7");
        ph.next();
    };
    prompt.answer(PromptButton::Yes);
    const std::size_t before = mark();
    EXPECT_TRUE(ph.Execute(&module, row));
    EXPECT_EQ(prompt.shown().front().caption,
              "To be able to recalibrate the old calibration must be removed !");
    EXPECT_EQ(prompt.shown().front().text, "Can I erase current calibration ?");
    EXPECT_EQ(host.reloads, 1);
    EXPECT_EQ(host.waits, std::vector<QString>{"Calibration erased. Reinitializing..."});
    EXPECT_EQ(host.hides, 1);
    EXPECT_EQ(modesSince(before).front(), (Mode{0x98, "0", ""}));
    // The slope is (7 − 4) / (600 − 300) = 0.01 per count. "-64" is -100 in hex, the count where
    // the line through (300, 4) and (600, 7) reaches pH 0.
    EXPECT_EQ(modesSince(erased), (std::vector<Mode>{{0x98, "-64", "7%f0.01"}}));
}

// Three ways end the pH calibration without showing the window: the erase is refused (nothing
// sent), the reload fails after the erase (one MODE, "RELOAD FAILED"), or there is no module.
TEST_F(CalibrationFlow, ThePhCalibrationEndsWhenTheEraseIsRefusedOrItsReloadFails) {
    PhCalibration ph(host);
    ph.setWindow(&window);
    window.whileShown = [] {
        ADD_FAILURE() << "the window was shown";
    };
    prompt.answer(PromptButton::No);
    std::size_t before = mark();
    EXPECT_FALSE(ph.Execute(&module, rowOf(0x98)));
    EXPECT_TRUE(sentSince(before).empty());

    host.failReload = true;
    prompt.answer(PromptButton::Yes);
    before = mark();
    EXPECT_FALSE(ph.Execute(&module, rowOf(0x98)));
    EXPECT_EQ(lastCaption(), "RELOAD FAILED");
    EXPECT_EQ(host.hides, 1);
    EXPECT_EQ(modesSince(before).size(), 1u);

    EXPECT_FALSE(ph.Execute(nullptr, 0));
    EXPECT_EQ(lastMessage(), "Internal error,invalid device");
    EXPECT_EQ(lastCaption(), "ERROR");
}

TEST_F(CalibrationFlow, APhOffsetBeyondInt32KeepsTheWindowAndSendsNothing) {
    PhCalibration ph(host);
    ph.setWindow(&window);
    std::size_t erased = 0;
    window.whileShown = [&] {
        erased = mark();
        ph.firstRaw.setText("-2000000000");
        ph.next();
        ph.secondRaw.setText("2000000000");
        ph.firstKnown.setText("7");
        ph.secondKnown.setText("7.000001");
        ph.next();
        EXPECT_EQ(ph.state(), 2);
        EXPECT_EQ(lastMessage(), "Please fill in ph values");
        EXPECT_EQ(window.closes, 0);
    };
    prompt.answer(PromptButton::Yes);
    EXPECT_FALSE(ph.Execute(&module, rowOf(0x98)));
    EXPECT_TRUE(modesSince(erased).empty());
}

// 1 and -1 at counts 1000 and -1000 give 2 / 2000 = 0.001 per count.
TEST_F(CalibrationFlow, ASurfacePotentialOrAdInputGetsVoltsPerCount) {
    PotentialCalibration potential(host);
    potential.setWindow(&window);
    window.whileShown = [&] {
        potential.firstRaw.setText("1000");
        potential.next();
        potential.secondRaw.setText("-1000");
        potential.firstKnown.setText("1");
        potential.secondKnown.setText("-1");
        potential.next();
    };
    const std::size_t before = mark();
    EXPECT_TRUE(potential.Execute(&module, rowOf(0xC1)));
    EXPECT_EQ(modesSince(before), (std::vector<Mode>{{0xC1, "PG2", "8%f0.001"}}));
}

// A No keeps the window open. Only a Yes to the abort question closes it, and neither sends
// anything.
TEST_F(CalibrationFlow, CancelAsksBeforeItAbortsAndSendsNothing) {
    BalanceCalibration balance(host);
    balance.setWindow(&window);
    window.whileShown = [&] {
        balance.firstRaw.setText("1000");
        balance.next();
        prompt.answer(PromptButton::No);
        balance.cancel();
        EXPECT_EQ(window.closes, 0);
        EXPECT_EQ(lastMessage(), "Abort Calibration ?");
        EXPECT_EQ(lastCaption(), "CALIBRATION INCOMPLETE");
        prompt.answer(PromptButton::Yes);
        balance.cancel();
        EXPECT_EQ(window.closes, 1);
    };
    const std::size_t before = mark();
    EXPECT_FALSE(balance.Execute(&module, rowOf(0x90)));
    EXPECT_TRUE(sentSince(before).empty());
}

// The pump stands at 0.25. Start runs the regulator toward 5.25 and Stop holds it, after which a
// measured 2.0 over counts 1000 to 3000 is written as items 0 and 1, followed by a reload.
TEST_F(CalibrationFlow, AChainDispenserRunsOnItsRegulatorAndGetsItsItems) {
    DispenserCalibration dispenser(host);
    dispenser.setWindow(&window);
    const int row = rowOf(0xA4);
    // The pump stands at 0.25 L: its set point lies 5 L beyond.
    qdx::devlink::DeviceRecord standing = deviceRecord({0xA4, "Dispenser", 5.0});
    standing.value0 = 0.25;
    publish(standing);
    ASSERT_TRUE(pumpUntil([&] { return module.device(row)->Value(0) == 0.25; }));
    std::size_t started = 0;
    window.whileShown = [&] {
        EXPECT_EQ(dispenser.raw.text(), "0");
        EXPECT_TRUE(dispenser.startButton.isEnabled());
        EXPECT_FALSE(dispenser.stopButton.isEnabled());
        EXPECT_FALSE(dispenser.nextButton.isEnabled());
        // Before Start, next() neither advances the state nor closes the window, because Next is
        // still disabled.
        dispenser.next(); // not yet: nothing
        dispenser.raw.setText("1000");
        started = mark();
        dispenser.start();
        EXPECT_EQ(dispenser.state(), 2);
        EXPECT_FALSE(dispenser.startButton.isEnabled());
        EXPECT_TRUE(dispenser.stopButton.isEnabled());
        // The regulator runs the pump toward 5 L beyond where it stands, at half its speed.
        const qdx::devlink::DeviceRecord& record = *module.device(row)->Record();
        EXPECT_EQ(double(record.setPoint), 5.25);
        EXPECT_EQ(double(record.upperLimit), 750.0);
        EXPECT_EQ(double(record.lowerLimit), 0.0);
        dispenser.raw.setText("3000");
        dispenser.stop();
        EXPECT_FALSE(dispenser.startButton.isEnabled());
        EXPECT_FALSE(dispenser.stopButton.isEnabled());
        EXPECT_TRUE(dispenser.nextButton.isEnabled());
        dispenser.volume.setText("2.0");
        dispenser.next();
        EXPECT_EQ(window.closes, 1);
    };
    const std::size_t before = mark();
    EXPECT_TRUE(dispenser.Execute(&module, row));
    // 64000 drive units x 60000 / 2.56e6.
    EXPECT_DOUBLE_EQ(dispenser.speed(), 1500.0);

    // The first request after `started` is the regulator install. Its words 8 and 12 both name the
    // dispenser.
    const auto requests = fake.server.requests();
    const qdx::test::ReceivedRequest& regulator = requests[started];
    EXPECT_EQ(regulator.word(0), 2);
    EXPECT_EQ(regulator.word(4), 21);
    EXPECT_EQ(regulator.word(8), 0xA4);
    EXPECT_EQ(regulator.word(12), 0xA4);
    // Compared with exact double equality, so the seven coefficients must be sent as exactly these
    // literals.
    const double coefficients[] = {0.8, 1.0, 0.00001667, 0.6, -0.5, 0.2, 0.6};
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_EQ(regulator.real(16 + 8 * i), coefficients[i]) << i;
    // Stop: hold, then MOVE 0.
    EXPECT_EQ(sentHeads(fake.server, started + 1).front(), (std::vector<std::int32_t>{0, 3, 0xA4}));
    const SentCommand halt = sentCommands(fake.server, started + 2).front();
    EXPECT_EQ(halt.code, '5');
    EXPECT_EQ(halt.form, 1);

    std::vector<SentCommand> items;
    for (const SentCommand& c : sentSince(before))
        if (c.code == '<')
            items.push_back(c);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].text0, "0");
    // 2.0 over 2000 counts is 1e-6 per count (item 1). Item 0 is 6.4 / 1e-6 = 6.4e+06, the same
    // pairing the writer tests show.
    EXPECT_EQ(items[0].text1, "s%f6.4e+06");
    EXPECT_EQ(items[1].text0, "1");
    EXPECT_EQ(items[1].text1, "s%f1e-06");
    EXPECT_EQ(host.reloads, 1);
}

namespace {
// The default chain, with the dispenser's version replaced so that version-dependent writes can be
// driven.
std::vector<ChainDevice> withDispenserVersion(double version) {
    std::vector<ChainDevice> chain = defaultChain();
    for (ChainDevice& device : chain)
        if (device.address == 0xA4)
            device.version = version;
    return chain;
}

// Runs a pump calibration from Start to Next with raw 1000 to 3000 and 2.0 ml.
void pumpTwoMillilitres(PumpCalibration& pump, TestWindow& window) {
    // Stop sees raw 3000 because setRawReadout is not detached here. The live readout is expected
    // to leave the test's text alone, since the fake publishes no count.
    window.whileShown = [&] {
        pump.raw.setText("1000");
        pump.start();
        pump.raw.setText("3000");
        pump.stop();
        pump.volume.setText("2.0");
        pump.next();
    };
}

class DispenserVersions : public CalibrationFlow, public ::testing::WithParamInterface<double> {
protected:
    // GetParam() is already usable in the constructor, so the chain is built before SetUp opens
    // the module.
    DispenserVersions() : CalibrationFlow(withDispenserVersion(GetParam())) {}
};
} // namespace

// Versions 0 and 1 write the factor as two MODE parameters around a reload. Only the second
// parameter's value and the regulator's first coefficient differ by version.
TEST_P(DispenserVersions, OldFirmwareTakesTheFactorAsTwoParametersAroundAReload) {
    DispenserCalibration dispenser(host);
    dispenser.setWindow(&window);
    pumpTwoMillilitres(dispenser, window);
    const std::size_t before = mark();
    EXPECT_TRUE(dispenser.Execute(&module, rowOf(0xA4)));
    const std::string second = GetParam() == 0 ? "=%f8.3891e+06" : "=%f1.0496e+06";
    EXPECT_EQ(modesSince(before),
              (std::vector<Mode>{{0xA4, "PG2", "8%f1e-06"}, {0xA4, "PG1", second}}));
    EXPECT_EQ(host.reloads, 1);
    // The regulator's gain follows the version.
    const auto requests = fake.server.requests();
    for (std::size_t i = before; i < requests.size(); ++i) {
        if (requests[i].word(0) == 2) {
            // The regulator's first coefficient is 0.2 for version 0 and 0.8 otherwise.
            EXPECT_EQ(requests[i].real(16), GetParam() == 0 ? 0.2 : 0.8);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, DispenserVersions, ::testing::Values(0.0, 1.0));

namespace {
class ExternalPump : public CalibrationFlow, public ::testing::WithParamInterface<double> {
protected:
    ExternalPump() : CalibrationFlow(withDispenserVersion(GetParam())) {}
};
} // namespace

// The external pump starts with a raw move (code '5', form 0) and stops with form 1. Version 100
// or above writes PG2 by MODE; below 100, it writes an item instead.
TEST_P(ExternalPump, RunsOnARawMoveAndWritesByItsVersion) {
    IsmDispenserCalibration pump(host);
    pump.setWindow(&window);
    pump.setSettleTime(std::chrono::milliseconds(0));
    std::size_t started = 0;
    window.whileShown = [&] {
        // Detaching the readout keeps the live data from overwriting the counts this test types
        // in.
        module.setRawReadout(nullptr, 0); // the counts are the test's
        pump.raw.setText("1000");
        started = mark();
        pump.start();
        pump.raw.setText("3000");
        pump.stop();
        pump.volume.setText("2.0");
        pump.next();
    };
    EXPECT_TRUE(pump.Execute(&module, rowOf(0xA4)));
    const auto sent = sentCommands(fake.server, started);
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0].code, '5');
    EXPECT_EQ(sent[0].form, 0);
    EXPECT_EQ(fake.server.requests()[started].word(24), 2000);
    EXPECT_EQ(sent[1].code, '5');
    EXPECT_EQ(sent[1].form, 1);
    // 100 sits on the boundary, so the parameters 150, 100 and 50 cover both sides of it and the
    // boundary itself.
    if (GetParam() >= 100) {
        EXPECT_EQ(modesSince(started), (std::vector<Mode>{{0xA4, "PG2", "8%f1e-06"}}));
    } else {
        EXPECT_TRUE(modesSince(started).empty());
        EXPECT_EQ(sent.back().text1, "s%f1e-06");
    }
    EXPECT_EQ(host.reloads, 1);
}

// Stop lets the pump's last count arrive before it takes the end count.
TEST_P(ExternalPump, TheCountArrivingWhileThePumpSettlesIsTheEndCount) {
    // The count 3000 is published only after Start. Stop must wait for it to arrive, otherwise raw
    // would still read 1000.
    IsmDispenserCalibration pump(host);
    pump.setWindow(&window);
    // Longer than the program's 200 ms, so that a busy machine still brings the count.
    pump.setSettleTime(std::chrono::milliseconds(1000));
    qdx::devlink::DeviceRecord record = deviceRecord({0xA4, "Dispenser", GetParam()});
    const auto publishCount = [&](std::int32_t count) {
        record.raw0 = count;
        publish(record);
    };
    publishCount(1000);
    window.whileShown = [&] {
        ASSERT_TRUE(pumpUntil([&] { return pump.raw.text() == "1000"; }));
        pump.start();
        publishCount(3000);
        pump.stop();
        EXPECT_EQ(pump.raw.text(), "3000");
        pump.volume.setText("2.0");
        pump.next();
    };
    EXPECT_TRUE(pump.Execute(&module, rowOf(0xA4)));
    EXPECT_TRUE(prompt.shown().empty());
}

INSTANTIATE_TEST_SUITE_P(Versions, ExternalPump, ::testing::Values(150.0, 100.0, 50.0));

// A running pump must be stopped however the window is left. Cancel and closing() both send the
// pump's stop heads, and Execute returns true only when Stop was used.
TEST_F(CalibrationFlow, LeavingARunningPumpAnyOtherWayThanByStopStopsIt) {
    DispenserCalibration chain(host);
    IsmDispenserCalibration external(host);
    const auto leave = [&](PumpCalibration& pump, const std::function<void()>& how,
                           std::vector<std::vector<std::int32_t>> expected, bool stopped = false) {
        pump.setWindow(&window);
        std::size_t running = 0;
        window.whileShown = [&] {
            pump.start();
            running = mark();
            how();
        };
        EXPECT_EQ(pump.Execute(&module, rowOf(0xA4)), stopped);
        EXPECT_EQ(sentHeads(fake.server, running), expected);
    };
    // Hold {0, 3}, then MOVE 0 {1, 10, 1}; the external pump only MOVE 0.
    const std::vector<std::vector<std::int32_t>> holdAndStop = {{0, 3, 0xA4}, {1, 10, 1}};
    const std::vector<std::vector<std::int32_t>> stop = {{1, 10, 1}};
    external.setSettleTime(std::chrono::milliseconds(0));
    // Yes is queued just before cancel(), so the abort question is answered and the window closes.
    const auto cancelled = [&](PumpCalibration& pump) {
        return [&] {
            prompt.answer(PromptButton::Yes);
            pump.cancel();
        };
    };
    leave(chain, cancelled(chain), holdAndStop);
    leave(
        chain, [&] { chain.closing(); }, holdAndStop);
    leave(external, cancelled(external), stop);
    leave(
        external, [&] { external.closing(); }, stop);
    // Once stopped, closing stops nothing more.
    leave(
        chain,
        [&] {
            chain.stop();
            chain.closing();
        },
        holdAndStop, true);
}

// Start and Stop with no change in raw give a transfer of zero: the window closes with a message
// and the state returns to 0. Then each pump refuses volumes that are empty, non-finite, zero or
// negative, keeping state 3 and sending nothing.
TEST_F(CalibrationFlow, APumpRunWithoutTransferOrMeasuredVolumeWritesNothing) {
    DispenserCalibration dispenser(host);
    dispenser.setWindow(&window);
    window.whileShown = [&] {
        dispenser.raw.setText("1000");
        dispenser.start();
        dispenser.stop();
        dispenser.next();
        EXPECT_EQ(dispenser.state(), 0);
    };
    std::size_t before = mark();
    EXPECT_FALSE(dispenser.Execute(&module, rowOf(0xA4)));
    EXPECT_EQ(lastMessage(), "Transferred volume appears to be zero");
    EXPECT_EQ(lastCaption(), "UNABLE TO CALCULATE CALIBRATION");
    EXPECT_EQ(window.closes, 1);

    IsmDispenserCalibration external(host);
    external.setSettleTime(std::chrono::milliseconds(0));
    for (PumpCalibration* pump :
         {static_cast<PumpCalibration*>(&dispenser), static_cast<PumpCalibration*>(&external)}) {
        pump->setWindow(&window);
        window.closes = 0;
        window.whileShown = [&] {
            module.setRawReadout(nullptr, 0);
            pump->raw.setText("1000");
            pump->start();
            pump->raw.setText("3000");
            pump->stop();
            before = mark();
            // "0" and "-2" are refused just like text that is not a number.
            for (const char* volume : {"", "nan", "inf", "0", "-2"}) {
                pump->volume.setText(volume);
                pump->next();
                EXPECT_EQ(lastMessage(), "Please enter the actual volume") << volume;
                EXPECT_EQ(pump->state(), 3);
            }
            EXPECT_EQ(window.closes, 0);
            EXPECT_TRUE(sentSince(before).empty());
            pump->cancel();
        };
        EXPECT_FALSE(pump->Execute(&module, rowOf(0xA4)));
    }
    // Index 0 is the zero-transfer message. The prompt after it has a different caption from the
    // later volume refusals, which end with "Missing value".
    EXPECT_EQ(prompt.shown()[1].caption, "ANYBODY OUT THERE ?");
    EXPECT_EQ(lastCaption(), "Missing value");
}

// Less than a millilitre is a measured volume too.
TEST_F(CalibrationFlow, AVolumeBelowOneMillilitreIsWritten) {
    // Item 0 is 6.4 / 1.25e-07 = 5.12e+07.
    DispenserCalibration dispenser(host);
    dispenser.setWindow(&window);
    window.whileShown = [&] {
        module.setRawReadout(nullptr, 0);
        dispenser.raw.setText("1000");
        dispenser.start();
        dispenser.raw.setText("3000");
        dispenser.stop();
        dispenser.volume.setText("0.25");
        dispenser.next();
    };
    const std::size_t before = mark();
    EXPECT_TRUE(dispenser.Execute(&module, rowOf(0xA4)));
    EXPECT_TRUE(prompt.shown().empty());
    std::vector<std::pair<std::string, std::string>> items;
    for (const SentCommand& c : sentSince(before))
        if (c.code == '<')
            items.emplace_back(c.text0, c.text1);
    // 0.25 ml over 2000 counts: 1.25e-07 litres per count.
    EXPECT_EQ(items, (std::vector<std::pair<std::string, std::string>>{{"0", "s%f5.12e+07"},
                                                                       {"1", "s%f1.25e-07"}}));
}

// Row 18 has no device, so Execute throws before showing anything. A second Execute while the
// window is shown also throws, and the outer run still ends normally through cancel.
TEST_F(CalibrationFlow, APumpCalibrationNeedsADeviceAndItsOwnState) {
    DispenserCalibration dispenser(host);
    try {
        dispenser.Execute(&module, 18);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Null device in dispenser calibration");
    }
    dispenser.setWindow(&window);
    window.whileShown = [&] {
        EXPECT_THROW(dispenser.Execute(&module, rowOf(0xA4)), std::runtime_error);
        dispenser.cancel();
    };
    // Answers cancel()'s abort question inside the window.
    prompt.answer(PromptButton::Yes);
    EXPECT_FALSE(dispenser.Execute(&module, rowOf(0xA4)));
}

// Set copies the position into a stop. Setting mid to 0 shows "1", the lowest stop. Next stays
// disabled until all three are set.
TEST_F(CalibrationFlow, TheHeadsStopsAreSetBoundedAndSentAsOneParameter) {
    AltCalibration head;
    head.setWindow(&window);
    window.whileShown = [&] {
        EXPECT_FALSE(head.nextButton.isEnabled());
        head.position.setText("200");
        head.set(head.front);
        EXPECT_FALSE(head.nextButton.isEnabled());
        head.position.setText("0");
        head.set(head.mid);
        head.position.setText("50");
        head.set(head.rear);
        EXPECT_EQ(head.mid.text(), "1");
        EXPECT_TRUE(head.nextButton.isEnabled());
        head.mid.setText("100");
        head.next();
    };
    const std::size_t before = mark();
    EXPECT_TRUE(head.Execute(&module, rowOf(0xE0)));
    // With front 200, mid 100 and rear 50, the one parameter "32C864" carries 0x32 = 50, 0xC8 =
    // 200 and 0x64 = 100, one byte each.
    EXPECT_EQ(modesSince(before), (std::vector<Mode>{{0xE0, "PG2", "32C864"}}));

    // The next calibration starts without the last one's stops.
    window.whileShown = [&] {
        EXPECT_EQ(head.front.text(), "");
        EXPECT_EQ(head.mid.text(), "");
        EXPECT_EQ(head.rear.text(), "");
        EXPECT_FALSE(head.nextButton.isEnabled());
    };
    EXPECT_FALSE(head.Execute(&module, rowOf(0xE0)));
}

// Next is enabled once all three stops are set, whichever of them lies at the lowest stop, 1.
TEST_F(CalibrationFlow, NextIsEnabledWithAStopAtTheLowestPosition) {
    // Stops below 1, whether -3 or 0, are set as the lowest stop, just like a typed 1.
    const struct {
        const char* front;
        const char* mid;
        const char* rear;
    } cases[] = {{"-3", "100", "200"}, {"100", "0", "200"}, {"200", "100", "1"}};
    AltCalibration head;
    head.setWindow(&window);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.front << " " << c.mid << " " << c.rear);
        window.whileShown = [&] {
            for (const auto& [position, stop] :
                 {std::pair{c.front, &head.front}, std::pair{c.mid, &head.mid},
                  std::pair{c.rear, &head.rear}}) {
                head.position.setText(position);
                head.set(*stop);
            }
            EXPECT_TRUE(head.nextButton.isEnabled());
        };
        EXPECT_FALSE(head.Execute(&module, rowOf(0xE0)));
    }
}

// Any two equal stops, a stop of 0, or a stop too high all end the calibration with "Bad position
// values" and the three values. An empty stop asks for the Set buttons instead.
TEST_F(CalibrationFlow, BadStopsEndTheHeadCalibrationWithoutSending) {
    const struct {
        const char* front;
        const char* mid;
        const char* rear;
        const char* message;
    } cases[] = {
        {"5", "5", "7", "Bad position values 5 5 7"},
        {"5", "7", "7", "Bad position values 5 7 7"},
        {"7", "5", "7", "Bad position values 7 5 7"},
        {"300", "100", "50", "Bad position values 300 100 50"}, // would spill into a neighbour
        {"0", "100", "50", "Bad position values 0 100 50"},
        {"", "100", "50", "Use Set buttons to set positions"},
    };
    AltCalibration head;
    head.setWindow(&window);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.front << " " << c.mid << " " << c.rear);
        window.closes = 0;
        window.whileShown = [&] {
            head.front.setText(c.front);
            head.mid.setText(c.mid);
            head.rear.setText(c.rear);
            head.next();
        };
        const std::size_t before = mark();
        EXPECT_FALSE(head.Execute(&module, rowOf(0xE0)));
        EXPECT_EQ(lastMessage(), c.message);
        EXPECT_EQ(lastCaption(), "INCOMPLETE");
        EXPECT_EQ(window.closes, 1);
        EXPECT_TRUE(sentSince(before).empty());
    }
}

// The balance reports status 1 (working) until a timer, started when the running note shows,
// publishes status 0 after 800 ms. The running note must have lasted at least the 300 ms set as
// the shortest.
TEST_F(CalibrationFlow, ASelfCalibratingBalanceIsStartedAndWaitedFor) {
    SelfCalibration self(host);
    self.setShortestNote(std::chrono::milliseconds(300));
    const int row = rowOf(0x90);
    module.setSelectedRow(row);
    qdx::devlink::DeviceRecord record = deviceRecord({0x90, "Sart balance"});
    record.status = 1;
    publish(record);
    // The balance works for a while once the wait has seen it working: a timer started
    // before then could end the work before any sample showed it.
    bool workEnded = false;
    host.whenRunningShown = [&] {
        // Starting the timer from the running-shown hook, instead of before run(), ensures that
        // the wait has seen the balance working first.
        QTimer::singleShot(800, &module, [&] {
            record.status = 0;
            publish(record);
            workEnded = true;
        });
    };
    const std::size_t before = mark();
    self.run(module, row);
    EXPECT_TRUE(workEnded) << "the wait ended while the balance still worked";
    EXPECT_EQ(prompt.shown().front().caption, "Note !");
    EXPECT_EQ(prompt.shown().front().text,
              "Check that the hook is empty and click OK to start a calibration.");
    EXPECT_EQ(modesSince(before), (std::vector<Mode>{{0x90, "PG2", "4%f1"}}));
    // The Calibrate button is disabled for the run and enabled again afterwards, in that order,
    // exactly once each.
    EXPECT_EQ(host.calibrateEnabled, (std::vector<bool>{false, true}));
    EXPECT_FALSE(host.running);
    EXPECT_GE(host.runningFor, std::chrono::milliseconds(300));
    EXPECT_EQ(host.reloads, 0);
}

// Status never becomes 1, so after the 300 ms start bound the wait ends with a message. A Cancel
// answer to the opening note sends nothing at all.
TEST_F(CalibrationFlow, ABalanceThatNeverStartsItsCalibrationEndsTheWait) {
    SelfCalibration self(host);
    self.setStartBound(std::chrono::milliseconds(300));
    module.setSelectedRow(rowOf(0x90));
    self.run(module, rowOf(0x90));
    EXPECT_EQ(lastMessage(), "Balance did not start its calibration");
    EXPECT_EQ(lastCaption(), "UNABLE TO CALIBRATE");
    EXPECT_EQ(host.calibrateEnabled, (std::vector<bool>{false, true}));

    prompt.answer(PromptButton::Cancel);
    const std::size_t before = mark();
    self.run(module, rowOf(0x90));
    EXPECT_TRUE(sentSince(before).empty());
}

// The port ends while the balance still reports itself working: its status can no longer
// change, so the wait ends with the link, and no row is left to write to.
TEST_F(CalibrationFlow, ALostLinkEndsTheBalanceWaitAndListsNothing) {
    SelfCalibration self(host);
    self.setShortestNote(std::chrono::milliseconds(0));
    const int row = rowOf(0x90);
    module.setSelectedRow(row);
    qdx::devlink::DeviceRecord record = deviceRecord({0x90, "Sart balance"});
    record.status = 1;
    publish(record);
    bool outlived = false;
    host.whenRunningShown = [&] {
        QTimer::singleShot(0, &module, [&] {
            // sendEvent delivers synchronously, so the list must already be empty by the next
            // line.
            qdx::MessageEvent ended(qdx::devlink::WM_DEVDATA, 0, qdx::devlink::leControlThreadDied);
            QCoreApplication::sendEvent(&module, &ended);
            EXPECT_EQ(module.count(), 0);
        });
        // Bounds the test: closing the module ends a wait that outlived the link.
        QTimer::singleShot(std::chrono::seconds(10), &module, [&] {
            outlived = true;
            module.close();
        });
    };
    self.run(module, row);
    EXPECT_FALSE(outlived) << "the wait went on after the link was lost";
    EXPECT_TRUE(module.linkLost());
    EXPECT_EQ(lastMessage(), "Control thread has died unexpectly");
    EXPECT_EQ(host.calibrateEnabled, (std::vector<bool>{false, true}));
    EXPECT_FALSE(host.running);
}

// A D2SI of 2.5e-6 is written as item 0 (6.4 / 2.5e-6 = 2.56e+06) and item 1. The speed 5000 goes
// into items 2 and 3 as hex 1388, and the 1 goes into item 13 as "d1". A reload follows.
TEST_F(CalibrationFlow, TheDriveWriterWritesItsItemsAndReloads) {
    CalibrationWriter writer(module, host);
    const int row = rowOf(0xA0);
    std::size_t before = mark();
    writer.writeDriveCalibration(row, 2.5e-6, 5000, 1, 6.4);
    std::vector<std::pair<std::string, std::string>> items;
    for (const SentCommand& c : sentSince(before))
        if (c.code == '<')
            items.emplace_back(c.text0, c.text1);
    EXPECT_EQ(items, (std::vector<std::pair<std::string, std::string>>{{"0", "s%f2.56e+06"},
                                                                       {"1", "s%f2.5e-06"},
                                                                       {"2", "s%X1388"},
                                                                       {"3", "s%X1388"},
                                                                       {"13", "d1"}}));
    EXPECT_EQ(host.reloads, 1);
    EXPECT_EQ(host.waits, std::vector<QString>{"Reloading device data"});

    // A maximum speed of 0 is a speed like any other.
    before = mark();
    writer.writeDriveCalibration(row, 2.5e-6, 0, 0, 6.4);
    std::vector<std::string> limits;
    for (const SentCommand& c : sentSince(before))
        if (c.code == '<' && (c.text0 == "2" || c.text0 == "3"))
            limits.push_back(c.text1);
    EXPECT_EQ(limits, (std::vector<std::string>{"s%X0", "s%X0"}));
    EXPECT_EQ(host.reloads, 2);

    // Nothing for a D2SI of 0; a D2SI no finite number or a negative speed is refused.
    before = mark();
    // A D2SI of 0 sends nothing and does not reload. That is why reloads stays at 2 after the
    // refusals below.
    writer.writeDriveCalibration(row, 0.0, 5000, 0, 6.4);
    EXPECT_THROW(writer.writeDriveCalibration(row, std::nan(""), 5000, 0, 6.4), std::runtime_error);
    // So small that its SI-to-drive factor is no finite number either.
    EXPECT_THROW(writer.writeDriveCalibration(row, 1e-320, 5000, 0, 6.4), std::runtime_error);
    EXPECT_THROW(writer.writeDriveCalibration(row, 2.5e-6, -1, 0, 6.4), std::runtime_error);
    EXPECT_TRUE(sentSince(before).empty());
    EXPECT_EQ(host.reloads, 2);
}

// The dispenser writer: nothing for a D2SI of 0; any other, 1 too, is written as items 0 and 1.
TEST_F(CalibrationFlow, TheDispenserWriterWritesEveryFactorButZero) {
    // A D2SI of 1.0 gives item 0 = 6.4 / 1 = 6.4.
    CalibrationWriter writer(module, host);
    const int row = rowOf(0xA4);
    std::size_t before = mark();
    writer.writeDispenserCalibration(row, 0.0);
    EXPECT_TRUE(sentSince(before).empty());
    EXPECT_EQ(host.reloads, 0);

    before = mark();
    writer.writeDispenserCalibration(row, 1.0);
    std::vector<std::pair<std::string, std::string>> items;
    for (const SentCommand& c : sentSince(before))
        items.emplace_back(c.text0, c.text1);
    EXPECT_EQ(items,
              (std::vector<std::pair<std::string, std::string>>{{"0", "s%f6.4"}, {"1", "s%f1"}}));
    EXPECT_EQ(host.reloads, 1);
}

// Write New Id refuses an address any other listed device holds, the first listed one too.
TEST_F(CalibrationFlow, AnIdAnyOtherListedDeviceHoldsIsInUse) {
    // idConflict returns the message for an address held by another listed row and a false value
    // otherwise. 0x80 is 128 and the first row, 0xF0 is 240, and 0xA1 is 161.
    const int barrier = rowOf(0xA0);
    EXPECT_EQ(idConflict(module, barrier, 0x80), "Id 128 is used by Display0");
    EXPECT_EQ(idConflict(module, barrier, 0xF0), "Id 240 is used by Man0");
    EXPECT_EQ(idConflict(module, barrier, 0xA1), "Id 161 is used by Barrier1");
    EXPECT_FALSE(idConflict(module, barrier, 0xA0)) << "its own address";
    EXPECT_FALSE(idConflict(module, barrier, 0xA2));
}

// The display at 0x80 has no items, so both writers send nothing and do not reload. A row past the
// end shows the "NewId" prompt for either writer.
TEST_F(CalibrationFlow, AWriterLeavesADeviceWithoutItemsAlone) {
    CalibrationWriter writer(module, host);
    const std::size_t before = mark();
    writer.WriteCalStrings(rowOf(0x80), "a", "b", 1, "c");
    writer.writeDispenserCalibration(rowOf(0x80), 1e-6);
    EXPECT_TRUE(sentSince(before).empty());
    EXPECT_EQ(host.reloads, 0);

    for (const auto& write :
         std::vector<std::function<void()>>{[&] { writer.WriteCalStrings(18, "a", "b", 1, "c"); },
                                            [&] {
                                                writer.writeDispenserCalibration(18, 1e-6);
                                            }}) {
        // The prompt log is cleared so that lastMessage() belongs to this write only.
        prompt.clear();
        write();
        EXPECT_EQ(lastMessage(), "NewId - Non existing device");
        EXPECT_EQ(lastCaption(), "Writing id failed");
    }
    EXPECT_EQ(host.reloads, 0);
}
