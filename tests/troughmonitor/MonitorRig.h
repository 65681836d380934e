#pragma once
// The trough monitor's engine on a scripted device server, one sample at a time: the program
// root with its common database, the data module on the trough monitor's schema with a
// filled-in experiment on a 24300 mm² trough, a manual clock, scripted prompts, and the engine
// attached to the server with its data thread stopped, so that samples come only when a test
// delivers them.

#include "lbcontrol/data/ProgramId.h"
#include "lbcontrol/data/TDMExp.h"
#include "lbcontrol/data/TLBDataModule.h"
#include "platform/clock/Clock.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "tests/lbdata/LBTestSupport.h"
#include "tests/support/FakeDeviceServer.h"
#include "tests/support/FakeServerRequests.h"
#include "tests/support/LBRig.h"
#include "troughmonitor/engine/TExpDevModule.h"

#include <memory>
#include <optional>
#include <vector>

namespace qdx::tmengine::testing {

// Above 2^53 with an odd last digit: through a double it would change.
inline constexpr qint64 kExpId = 20240301100000001LL;

// Chain positions of the full chain.
enum ChainIndex : int {
    kBalance0 = 0,
    kBalance1 = 1,
    kTempCtlA = 2,
    kPh = 3,
    kAdda = 4,
    kTempCtlB = 5,
};
inline const std::vector<int> kFullChain = {0x90, 0x91, 0xC0, 0x98, 0xC1, 0xC4};
// The first temperature controller alone, and the chain's surface-potential meter after it.
inline constexpr int kSpm = 5;
inline const std::vector<int> kEveryProbe = {0x90, 0x91, 0xC0, 0x98, 0xC1, 0x9C};
inline const std::vector<int> kBalancesOnly = {0x90, 0x91};

class MonitorRig {
public:
    explicit MonitorRig(std::vector<int> chain = kBalancesOnly)
        : fake_(std::make_unique<test::FakeDeviceServer>(std::move(chain), /*cycle_ms=*/10)),
          server(*fake_) {
        test::installLBPrograms(test::Installation::Fresh);
        server.start();
        common.emplace();
        dm.emplace(*common, lbdata::SchemaVariant::TroughMonitor);
        dm->LoadParameters();
        fillExperiment();
        engine = std::make_unique<TExpDevModule>(*common, *dm);
        engine->DevOpen(false);
        test::stopDataThread(*engine);
        MonitorCapabilities& caps = views().mainWindow.caps;
        caps.HasBalance0 = engine->Balance0 != nullptr;
        caps.HasBalance1 = engine->Balance1 != nullptr;
        engine->resetProgress();
    }
    ~MonitorRig() { engine.reset(); }
    MonitorRig(const MonitorRig&) = delete;
    MonitorRig& operator=(const MonitorRig&) = delete;

    StandInMonitorViews& views() { return engine->standIns(); }
    // The server goes, as a killed one would: its instance lock is free.
    void killServer() { fake_.reset(); }
    ManualClock& clock() { return clock_; }

    // One sample after the clock moved on: the server's latest values reach the block first.
    void sample(std::int64_t advance_ms = 250) {
        clock_.advanceMs(advance_ms);
        test::awaitTwoCycles(server);
        deliver();
    }
    void deliver() { test::deliverSample(*engine); }
    void samples(int count, std::int64_t advance_ms = 250) {
        for (int i = 0; i < count; ++i)
            sample(advance_ms);
    }

    static void setRow(db::Table& table, const std::vector<std::pair<QString, QVariant>>& values) {
        test::setRow(table, values);
    }
    void setSampleInterval(int seconds) { setRow(dm->TblDev, {{"SampleInterval", seconds}}); }

    std::vector<QVariantList> rows(const QString& statement) const {
        return lbdata::testing::rawQuery(dm->experimentFileName(), statement);
    }
    std::vector<QVariantList> indexRows() const {
        return lbdata::testing::rawQuery(lbdata::testing::commonDataPath() + "LBExpBrowse.abs",
                                         "SELECT Exp_ID, Program_ID, FileName FROM LBExpBrw");
    }

    // Requests the engine sent on its command channel (no event registrations).
    std::vector<test::ReceivedRequest> commands() const { return test::commandRequests(server); }

private:
    void fillExperiment() {
        setRow(dm->TblExp, {{"Exp_ID", kExpId},
                            {"User", "anna"},
                            {"Name", "Monitor"},
                            {"ExpDate", 45352.4},
                            {"Program_ID", lbdata::kTroughMonitorProgram},
                            {"Bal0Wetted_length", 39.24},
                            {"Bal1Wetted_length", 20.0},
                            {"Trough", "Standard"},
                            {"Subphase", "Water"},
                            {"Addition", "NaCl"},
                            {"Substance1", "DPPC"},
                            {"Trough_width", 75.0},
                            {"Trough_area", 24300.0}});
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

} // namespace qdx::tmengine::testing
