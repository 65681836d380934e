#pragma once
// The experiment engine on a scripted device server, one sample at a time: the program root
// with its common database, the data modules with their default parameters and a filled-in
// isotherm on a 24300 mm², 75 mm symmetric trough, a manual clock, scripted prompts, and the
// engine attached to the server with its data thread stopped, so that samples come only when
// a test delivers them.

#include "devlink/DeviceRecord.h"
#include "devlink/Messages.h"
#include "lbcontrol/data/TDMExp.h"
#include "lbcontrol/data/TLBDataModule.h"
#include "lbcontrol/engine/TExpDevModule.h"
#include "platform/clock/Clock.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "tests/lbdata/LBTestSupport.h"
#include "tests/support/FakeDeviceServer.h"
#include "tests/support/FakeServerRequests.h"
#include "tests/support/LBRig.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qdx::lbengine::testing {

// Above 2^53 with an odd last digit: through a double it would change.
inline constexpr qint64 kExpId = 20240301100000001LL;

// Each trough's plate its own wetted length, so a length read from the other trough shows.
inline constexpr double kWettedLength0_mm = 39.24;
inline constexpr double kWettedLength1_mm = 41.5;

// Chain positions of the default chain; the manual-control box comes last.
enum ChainIndex : int { kBalance0 = 0, kBarrier0 = 1, kBalance1 = 2, kBarrier1 = 3 };
inline const std::vector<int> kTwoTroughs = {0x90, 0xA0, 0x91, 0xA1, 0xF0};
inline constexpr int kManualBox = 0xF0;

// A request the engine sent, read as the server received it.
struct SentRequest {
    std::int32_t kind;
    std::int32_t code;
    std::int32_t address;
};

class EngineRig {
public:
    using MakeEngine =
        std::function<std::unique_ptr<TExpDevModule>(lbdata::TLBDataModule&, lbdata::TDMExp&)>;

    explicit EngineRig(std::vector<int> chain = kTwoTroughs, const MakeEngine& make = {},
                       int cycle_ms = 10)
        : fake_(std::make_unique<test::FakeDeviceServer>(std::move(chain), cycle_ms)),
          server(*fake_) {
        // A fresh installation, also for the second rig of a test.
        test::installLBPrograms(test::Installation::Fresh);
        server.start();
        common.emplace();
        dm.emplace(*common);
        dm->LoadParameters();
        fillExperiment();
        // Each trough and each direction its own limits, so a crossed one shows.
        setPar(0, {{"RateMaxFwd", 5.0}, {"RateMaxBwd", 7.0}});
        setPar(1, {{"RateMaxFwd", 6.0}, {"RateMaxBwd", 8.0}});
        engine = make ? make(*common, *dm) : std::make_unique<TExpDevModule>(*common, *dm);
        engine->DevOpen(false);
        test::stopDataThread(*engine);
        Capabilities& caps = views().mainWindow.caps;
        caps.HasBarrier0 = engine->Barrier0 != nullptr;
        caps.HasBarrier1 = engine->Barrier1 != nullptr;
        caps.Barrier0MaxSpeed = 200;
        caps.Barrier1MaxSpeed = 150;
        engine->resetProgress();
    }
    ~EngineRig() { engine.reset(); }
    EngineRig(const EngineRig&) = delete;
    EngineRig& operator=(const EngineRig&) = delete;

    StandInViews& views() { return engine->standIns(); }
    // The server goes, as a killed one would: its instance lock is free.
    void killServer() { fake_.reset(); }
    ManualClock& clock() { return clock_; }

    // One sample after the clock moved on: the server's latest values reach the block first.
    // Rows are recorded in seconds of 86399.8 to the day: 250 ms steps stay above 0.2 s.
    void sample(std::int64_t advance_ms = 250) {
        clock_.advanceMs(advance_ms);
        nextCycles();
        deliver();
    }
    void nextCycles() { test::awaitTwoCycles(server); }
    void deliver(std::intptr_t result = 0) { test::deliverSample(*engine, result); }
    void samples(int count, std::int64_t advance_ms = 250) {
        for (int i = 0; i < count; ++i)
            sample(advance_ms);
    }

    void setBarrier(int index, double position_mm, double speed_mps = 0, int status = 0) {
        server.setReading(index, status, position_mm / 1000, speed_mps);
    }
    // A balance reading that is this surface pressure on the plate of the balance's trough.
    void setPressure(int index, double pressure) {
        server.setReading(index, 0, -pressure * wettedLength(index) / 1e6, 0);
    }
    static double wettedLength(int balanceIndex) {
        return balanceIndex == kBalance1 ? kWettedLength1_mm : kWettedLength0_mm;
    }

    // The window's Go (kind 4) or Go/Hold (kind 5) with the parameter row as it stands.
    void go(int trough, int kind = kGo) {
        db::Table& par = trough == 0 ? dm->TblTr0Par : dm->TblTr1Par;
        TroughRun& run = engine->trough(trough);
        run.CompType = par.value("CompType").toInt();
        run.TargetType = par.value("TargetType").toInt();
        run.RecType = par.value("RecType").toInt();
        run.Cycles = par.value("NoOfCycles").toInt();
        run.GoKind = kind;
        run.Request = kRequestGo;
        if (trough == 0)
            engine->SetTr0Running(true);
        else
            engine->SetTr1Running(true);
    }
    void setPar(int trough, const std::vector<std::pair<QString, QVariant>>& values) {
        setRow(trough == 0 ? dm->TblTr0Par : dm->TblTr1Par, values);
    }
    static void setRow(db::Table& table, const std::vector<std::pair<QString, QVariant>>& values) {
        test::setRow(table, values);
    }
    // Stearic acid spread on both troughs, 10 µl on trough 1 and 20 µl on trough 2, so each
    // trough has molecules of its own.
    void spreadBothSubstances() {
        setRow(dm->TblExp, {{"Substance1", "Stearic acid"},
                            {"Substance1_conctype", 1},
                            {"Substance1_conc", 1.0},
                            {"Substance1_volume", 10.0},
                            {"Substance2", "Stearic acid"},
                            {"Substance2_conctype", 1},
                            {"Substance2_conc", 1.0},
                            {"Substance2_volume", 20.0}});
    }

    // See test::endLinkWhileShowing.
    void endLinkWhileShowing(const QString& caption, const test::LinkEnd& end,
                             std::vector<PromptButton> answers) {
        test::endLinkWhileShowing(
            prompt, *engine, caption, end, [this] { killServer(); }, std::move(answers), lostInBox);
    }
    bool lostInBox = false;

    // The lost link has ended trough 1's run and the experiment as it ends them: every row the
    // run recorded is in the file, closed whole.
    void expectEndedByLostLink(const QString& file) {
        EXPECT_TRUE(lostInBox);
        EXPECT_TRUE(engine->linkLost());
        EXPECT_FALSE(engine->ExpRunning);
        EXPECT_FALSE(engine->ExpReady);
        EXPECT_FALSE(engine->Tr0.Running);
        EXPECT_EQ(engine->Tr0.State, 0);
        EXPECT_FALSE(dm->dbLBData.isOpen());
        ASSERT_TRUE(QFile::exists(file));
        EXPECT_FALSE(QFile::exists(file + "-wal"));
        EXPECT_GT(engine->Tr0.RowCount, 1);
        EXPECT_EQ(lbdata::testing::rawQuery(file, "SELECT count(*) FROM LBTr0Res")[0][0].toInt(),
                  engine->Tr0.RowCount - 1);
    }

    // Requests the engine sent on its command channel, in order (no event registrations).
    std::vector<test::ReceivedRequest> commands() const { return test::commandRequests(server); }
    int countCommands(std::int32_t kind, std::int32_t code, std::int32_t address) const {
        int n = 0;
        for (const test::ReceivedRequest& r : commands())
            n += r.word(0) == kind && r.word(4) == code && r.word(8) == address;
        return n;
    }
    std::vector<QVariantList> rows(const QString& statement) const {
        return lbdata::testing::rawQuery(dm->experimentFileName(), statement);
    }

private:
    void fillExperiment() {
        setRow(dm->TblExp, {{"Exp_ID", kExpId},
                            {"User", "anna"},
                            {"Name", "Stearic"},
                            {"ExpDate", 45352.4},
                            {"Program_ID", 0},
                            {"Bal0Wetted_length", kWettedLength0_mm},
                            {"Bal1Wetted_length", kWettedLength1_mm},
                            {"Trough", "Standard"},
                            {"Trough_width", 75.0},
                            {"Trough_area", 24300.0},
                            {"Symmetric_compression", true}});
        dm->MakeExperimentFileName();
    }

    test::InstalledManualClock clock_;
    std::unique_ptr<test::FakeDeviceServer> fake_;

public:
    ScriptedPrompt prompt;
    test::FakeDeviceServer& server;
    std::optional<lbdata::TLBDataModule> common;
    std::optional<lbdata::TDMExp> dm;
    std::unique_ptr<TExpDevModule> engine;
};

} // namespace qdx::lbengine::testing
