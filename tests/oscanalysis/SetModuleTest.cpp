/*
 * Exercises the oscillation set module from source run to stored result. SetUp installs common
 * data with two users and their folders. start() then builds the browser, the set module and the
 * graph module over that common data. Each test writes source runs through the fixtures, opens
 * them in the browser and has the set module analyse them into a set file. The tests then check
 * the stored run record and window rows, the graph views, refusals, all-or-nothing writes,
 * set-file naming, registration in the index and read-only access to the sources.
 */
#include "lbcontrol/data/ProgramId.h"
#include "lbcontrol/data/TLBDataModule.h"
#include "oscanalysis/data/ModulusFit.h"
#include "oscanalysis/data/OscFields.h"
#include "oscanalysis/data/SourceExpKey.h"
#include "oscanalysis/data/TDMBrw.h"
#include "oscanalysis/data/TDMExp.h"
#include "oscanalysis/data/TDMGraph.h"
#include "platform/clock/Clock.h"
#include "platform/db/DbError.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "tests/analysis/ExperimentFixtures.h"
#include "tests/lbdata/LBTestSupport.h"
#include "tests/oscanalysis/OscTestRuns.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>

using namespace qdx;
using namespace qdx::oscdata;
using fixtures::OscillationRun;
using lbdata::testing::rawQuery;
using osctest::idOf;
using osctest::referenceRun;
using osctest::runStart;

namespace {

// The set header's Exp_ID; its digits follow "OSC" in the expected set file names.
constexpr qint64 kSetId = 20240301120000000LL;

// Each test starts from freshly installed common data. It calls start() only after writing at
// least one source run, so the modules find the index they open.
class SetModule : public ::testing::Test {
protected:
    void SetUp() override {
        // anna has an empty data path, so her sets go to OscBrrData; bert's go to his own Bert
        // folder, as the naming test checks.
        lbdata::testing::installCommonData(
            {{"anna", ""}, {"bert", lbdata::testing::programRoot() + "Bert"}});
        QDir().mkpath(lbdata::testing::programRoot() + "Bert");
        QDir().mkpath(lbdata::testing::programRoot() + "OscBrrData");
        // The common module is built only after its data and both folders exist.
        common.emplace();
    }
    // The modules open the LB index, which the first run written creates.
    void start() {
        // The order matters: the graph module takes the set module, so sets must exist before
        // graph.
        brw.emplace(*common);
        sets.emplace(*common);
        graph.emplace(*sets);
    }
    // Keeps a single header record: it appends only when the table is empty and otherwise edits in
    // place, so a second call with another user changes the same header.
    void header(qint64 setId = kSetId, const QString& user = "anna") {
        db::Table& h = sets->TblOscMExp;
        if (h.isEmpty())
            h.append();
        else
            h.edit();
        h.setValue("Exp_ID", setId);
        h.setValue("User", user);
        h.setValue("Name", "Set");
        // This value reappears as "45352.5" in the ExpDate column of the index rows.
        h.setValue("ExpDate", 45352.5);
        h.setValue("Subphase", "Water");
        h.setValue("Substance1", "Stearic acid");
        h.setValue("Substance2", "Cholesterol");
        h.post();
    }
    // The header must be posted before SetFileName, since the test expects the name to follow the
    // header's user folder and Exp_ID.
    QString beginSet(qint64 setId = kSetId) {
        header(setId);
        sets->SetFileName();
        sets->CreateSetFile(sets->setFileName());
        return sets->setFileName();
    }
    RunOutcome add(const QString& source) {
        // EXPECT rather than ASSERT, so a failed open still reaches the analysis and the caller
        // checks the refusal in the outcome.
        EXPECT_TRUE(brw->OpenExperimentFile(source));
        return sets->AnalyseSourceRun(*brw);
    }
    // Counts rows straight from the set file with raw SQL, so the result shows what was written to
    // disk and not what a module's table view holds.
    qint64 rows(const char* table) {
        return rawQuery(sets->setFileName(), QString("SELECT count(*) FROM %1").arg(table))[0][0]
            .toLongLong();
    }

    ScriptedPrompt prompt;
    // Optionals let construction wait for start() and let tests reset or re-emplace a module, as
    // the naming and bad-index tests do.
    std::optional<lbdata::TLBDataModule> common;
    std::optional<TDMBrw> brw;
    std::optional<TDMExp> sets;
    std::optional<TDMGraph> graph;
};

} // namespace

TEST_F(SetModule, AnAddedRunCarriesItsAnalysisAndTheRowsOfItsWindow) {
    // On a drifting balance the trend's slope and intercept differ: each shows where it is used.
    // The pressure lags by 60°, so that every phase and modulus has a value of its own.
    constexpr double kDrift = 0.01; // mN/m per s
    constexpr double kLag = std::numbers::pi / 3;
    OscillationRun drifting = referenceRun(runStart(5), 10, kLag);
    for (size_t i = 0; i < drifting.times_s.size(); ++i)
        drifting.pressures[i] = drifting.pressures[i].toDouble() + kDrift * drifting.times_s[i];
    const QString source = fixtures::writeOscillationRun(drifting);
    start();
    beginSet();
    const RunOutcome outcome = add(source);
    ASSERT_TRUE(outcome.added) << outcome.reason.toStdString();

    const db::Table& run = sets->TblOscSrExp;
    ASSERT_EQ(run.recordCount(), 1);
    EXPECT_EQ(run.value("Exp_ID").toLongLong(), kSetId);
    // The source key is derived from the run's start, converted to days.
    EXPECT_EQ(run.value("SourceExp_ID").toInt(), SourceExpKey(toDays(runStart(5))));
    // The run's setup as its experiment holds it.
    const std::pair<const char*, QVariant> setup[] = {
        {"User", "anna"},
        {"Name", "Osc"},
        {"ExpDate", toDays(runStart(5))},
        {"Program_ID", lbdata::kIsothermProgram},
        {"Bal0Probe", "Wilhelmy"},
        {"Bal0Wetted_length", 39.24},
        {"Bal1Probe", "Du Nouy ring"},
        {"Bal1Wetted_length", 59.69},
        {"Trough", "Standard"},
        {"Trough_width", 75.0},
        {"Trough_area", 24300.0},
        {"Trough_TC", 10.0},
        {"Subphase", "Water"},
        {"Substance1", "Stearic acid"},
        {"Substance2", "Cholesterol"},
    };
    for (const auto& [field, value] : setup)
        EXPECT_EQ(run.value(field), value)
            << field << ": " << run.value(field).toString().toStdString();
    // The frequency is stored in Hz: the run's 10 mHz becomes 0.01.
    EXPECT_DOUBLE_EQ(run.value("Frequency").toDouble(), 0.01);
    EXPECT_DOUBLE_EQ(run.value("Area_Change").toDouble(), 5);
    EXPECT_DOUBLE_EQ(run.value("ST_Target").toDouble(), 20);
    EXPECT_TRUE(run.isNull("Symmetric_compression"));
    // The area 20000 + 500 sin(ωt + π/2), the pressure's deviation from its trend
    // 5 sin(ωt + π/6); the mean pressure is the trend's over the window's 350 s mean time.
    const std::pair<const char*, double> analysis[] = {
        {"Area_Mean", 20000},
        {"Area_Amplitude", 500},
        {"Area_Phase", std::numbers::pi / 2},
        {"SP_Mean", 20 + kDrift * 350},
        {"ST_a1", kDrift},
        {"ST_a0", 20},
        {"ST_Amplitude", 5},
        {"ST_Phase", std::numbers::pi / 6},
        {"Phase_Diff", kLag},
        {"Sin_Phase", std::sin(kLag)},
        {"Cos_Phase", 0.5},
        {"G", 200},
        {"Gr", 100},
        {"Gi", 200 * std::sin(kLag)},
    };
    // Worked through: area phase π/2 minus pressure phase π/6 gives Phase_Diff π/3. Gr is then
    // 200·cos(π/3) = 100, and SP_Mean is 20 + 0.01·350 = 23.5.
    for (const auto& [field, value] : analysis)
        EXPECT_NEAR(run.value(field).toDouble(), value, 1e-6) << field;
    // Only the pressure gets a trend line; the area's trend fields stay null.
    for (const char* field : {"Area_a1", "Area_a0"})
        EXPECT_TRUE(run.isNull(field)) << field;
    EXPECT_NEAR(run.value("Omega").toDouble(), twoPi() * 0.01, 1e-15);

    const db::Table& analysed = sets->TblOscRes;
    // At 10 mHz a period is 100 s. Of the 500 s run the window takes three whole periods, from
    // 200.5 s to 499.5 s, which is 300 rows one second apart.
    ASSERT_EQ(analysed.recordCount(), 300);
    const db::Record first = analysed.recordAt(0);
    // Record_no counts from 1 within the window, even though the first window row is source row
    // 200.
    EXPECT_EQ(first.asInteger("Record_no"), 1);
    EXPECT_DOUBLE_EQ(first.asDouble("Time"), 200.5);
    const double w = twoPi() * 0.01;
    EXPECT_NEAR(first.asDouble("Area"), 20000 + 500 * std::cos(w * 200.5), 1e-8);
    // SPCorr: the trend minus the pressure.
    EXPECT_NEAR(first.asDouble("SPCorr"), 5 * std::cos(w * 200.5 - kLag), 1e-8);
    // Each stored row holds its own time's readings.
    const db::Record later = analysed.recordAt(37);
    // Record 37 lies 37 rows of 1 s after 200.5 s.
    EXPECT_DOUBLE_EQ(later.asDouble("Time"), 237.5);
    EXPECT_NEAR(later.asDouble("Surface_pressure"),
                20 + kDrift * 237.5 - 5 * std::cos(w * 237.5 - kLag), 1e-8);
    EXPECT_NEAR(later.asDouble("Area"), 20000 + 500 * std::cos(w * 237.5), 1e-8);
    EXPECT_EQ(rows("OscRes"), 300);

    // The graph views of the set, once it is opened as the browser opens it.
    sets->closeSetFile();
    // The graph module sees the stored run only through the reopened set file. Phase_Diff_Deg is
    // π/3 expressed in degrees.
    ASSERT_TRUE(sets->OpenSetFile(sets->setFileName()));
    ASSERT_EQ(graph->TblOscSrExp.recordCount(), 1);
    EXPECT_NEAR(graph->TblOscSrExp.value("Phase_Diff_Deg").toDouble(), 60, 1e-6);
    EXPECT_NEAR(graph->TblOscSrExp.value("Omega").toDouble(), twoPi() * 0.01, 1e-15);
    EXPECT_EQ(graph->TblOscRes.recordCount(), 300);
    EXPECT_NEAR(graph->TblOscRes.recordAt(0).asDouble("SPCorr"), 5 * std::cos(w * 200.5 - kLag),
                1e-8);
}

// With symmetric compression both barriers move, so each barrier covers half the area change.
TEST_F(SetModule, BothBarriersOfASymmetricTroughSweepTheAreaTwice) {
    OscillationRun run = referenceRun(runStart(5));
    run.symmetricCompression = true;
    const QString source = fixtures::writeOscillationRun(run);
    start();
    ASSERT_TRUE(brw->OpenExperimentFile(source));
    const db::Record first = brw->TblTr0Res.recordAt(0);
    const double barrier_m = first.asDouble("Barrier");
    const double area = 20000 + 500 * std::cos(twoPi() * 0.01 * 0.5);
    // Worked number: at 0.5 s the area is about 20499.75 mm², so the barrier stands at (24300 −
    // 20499.75) / 150000 ≈ 0.02534 m.
    EXPECT_NEAR(barrier_m, (24300 - area) / (75 * 1000 * 2), 1e-12);
    EXPECT_NEAR(first.asDouble("Trough_area_mm"), 24300 - barrier_m * 75 * 2 * 1000, 1e-9);
    EXPECT_NEAR(first.asDouble("Trough_area_mm"), area, 1e-8);
    // The factor 0.01 converts mm² to cm².
    EXPECT_NEAR(first.asDouble("Trough_area_cm"), area * 0.01, 1e-10);

    // Here the browser already holds the run, so the set is begun afterwards and analysed without
    // add().
    beginSet();
    const RunOutcome outcome = sets->AnalyseSourceRun(*brw);
    ASSERT_TRUE(outcome.added) << outcome.reason.toStdString();
    // One barrier's factor would give a mean of 22150 mm², an amplitude of 250 and |E| 443.
    EXPECT_NEAR(sets->TblOscSrExp.value("Area_Mean").toDouble(), 20000, 1e-6);
    EXPECT_NEAR(sets->TblOscSrExp.value("Area_Amplitude").toDouble(), 500, 1e-6);
    EXPECT_NEAR(sets->TblOscSrExp.value("G").toDouble(), 200, 1e-6);
    EXPECT_NEAR(sets->TblOscRes.recordAt(0).asDouble("Area"),
                20000 + 500 * std::cos(twoPi() * 0.01 * 200.5), 1e-8);
}

// One row of each trough: balance 1 reads -0.001 N on a 40 mm plate, balance 2 -0.002 N on a
// 20 mm plate; the barrier stands at 10 mm of a 75 mm wide trough of 24300 mm².
TEST_F(SetModule, TheSecondTroughsPressuresSwapTheBalancesAndBothTroughsSweepByTheFlag) {
    struct Case {
        bool symmetric;
        double wetted0_mm;
        QVariant trough1[2]; // Surface_pressure0 and Surface_pressure1 of LBTr0Res
        QVariant trough2[2]; // the same of LBTr1Res
        double area_mm2;
    } cases[] = {
        {false, 40, {25.0, 100.0}, {100.0, 25.0}, 24300 - 750},
        {true, 40, {25.0, 100.0}, {100.0, 25.0}, 24300 - 1500},
        {false, 0, {QVariant(), 100.0}, {100.0, QVariant()}, 24300 - 750},
    };
    // Each case gets the next Exp_ID and a start second derived from it, so every written file is
    // a distinct run.
    qint64 id = fixtures::kExpId;
    for (const Case& c : cases) {
        fixtures::ExperimentContent content;
        content.exp = {{"Exp_ID", ++id},
                       {"ExpDate", toDays(runStart(int(id % 60)))},
                       {"Symmetric_compression", c.symmetric},
                       {"Bal0Wetted_length", c.wetted0_mm},
                       {"Bal1Wetted_length", 20.0}};
        fixtures::Rows rows;
        rows.fields = {"Status",   "Record_no", "Time",       "Balance0",
                       "Balance1", "Barrier",   "Barrier_spd"};
        // Worked numbers: −0.001 N on 40 mm gives 25 mN/m and −0.002 N on 20 mm gives 100 mN/m. A
        // barrier at 0.01 m is 10 mm, which takes 750 mm² off the trough, or 1500 mm² when
        // symmetric. 0.0005 m/s is 30 mm/min.
        rows.rows = {{1, 1, 0.5, -0.001, -0.002, 0.01, 0.0005}};
        content.tr0Res = rows;
        content.tr1Res = rows;
        const QString file = fixtures::writeControlProgramFile(content);
        // The modules are built once, after the first file exists; later cases reuse them.
        if (!brw)
            start();
        ASSERT_TRUE(brw->OpenExperimentFile(file));
        // Pairs each trough's table with its expected pressures; the second trough expects the
        // balances swapped.
        const std::pair<db::Table*, const QVariant*> troughs[] = {{&brw->TblTr0Res, c.trough1},
                                                                  {&brw->TblTr1Res, c.trough2}};
        for (const auto& [table, pressures] : troughs) {
            const std::string what = table->tableName().toStdString() +
                                     (c.symmetric ? " symmetric" : "") +
                                     (c.wetted0_mm == 0 ? " no plate 1" : "");
            const db::Record r = table->recordAt(0);
            for (int i = 0; i < 2; ++i) {
                const QString field = QString("Surface_pressure%1").arg(i);
                // A balance with no plate must leave its pressure null, not zero.
                if (pressures[i].isNull())
                    EXPECT_TRUE(r.isNull(field)) << what << " " << i;
                else
                    EXPECT_NEAR(r.asDouble(field), pressures[i].toDouble(), 1e-9)
                        << what << " " << i;
            }
            EXPECT_NEAR(r.asDouble("Barrier_mm"), 10, 1e-12) << what;
            EXPECT_NEAR(r.asDouble("Barrier_spd_mm_min"), 30, 1e-12) << what;
            EXPECT_NEAR(r.asDouble("Trough_area_mm"), c.area_mm2, 1e-9) << what;
            EXPECT_NEAR(r.asDouble("Trough_area_cm"), c.area_mm2 * 0.01, 1e-11) << what;
        }
    }
}

TEST_F(SetModule, RunsAreListedByRisingFrequency) {
    const QString fast = fixtures::writeOscillationRun(referenceRun(runStart(1), 20));
    const QString slow = fixtures::writeOscillationRun(referenceRun(runStart(2), 10));
    start();
    beginSet();
    ASSERT_TRUE(add(fast).added);
    ASSERT_TRUE(add(slow).added);
    db::Table& run = sets->TblOscSrExp;
    ASSERT_EQ(run.recordCount(), 2);
    // The 10 mHz run is listed first even though it was added second.
    EXPECT_DOUBLE_EQ(run.recordAt(0).asDouble("Frequency"), 0.01);
    EXPECT_DOUBLE_EQ(run.recordAt(1).asDouble("Frequency"), 0.02);
    // The analysed rows shown are the current run's.
    run.first();
    // After first(), the current run is the 10 mHz one, so the view shows only its 300 rows.
    EXPECT_EQ(sets->TblOscRes.recordCount(), 300);
    EXPECT_EQ(rows("OscRes"), 300 + 400); // 20 mHz: 8 whole periods of 50 s
    // Removing the current run leaves the other run and its rows.
    ASSERT_TRUE(sets->RemoveSourceRun());
    ASSERT_EQ(run.recordCount(), 1);
    EXPECT_DOUBLE_EQ(run.value("Frequency").toDouble(), 0.02);
    EXPECT_EQ(rows("OscRes"), 400);
    EXPECT_EQ(sets->TblOscRes.recordCount(), 400);
}

TEST_F(SetModule, ARunTheSetHoldsAndOneStartedInTheSameSecondAreRefused) {
    // The two runs differ only in milliseconds, which the source key drops, so both map to one key
    // even though the twin runs at 20 mHz.
    const QString first = fixtures::writeOscillationRun(referenceRun(runStart(5, 100)));
    const QString twin = fixtures::writeOscillationRun(referenceRun(runStart(5, 900), 20));
    start();
    beginSet();
    ASSERT_TRUE(add(first).added);
    // Adding the held run again is refused, and so is adding its twin.
    for (const QString& again : {first, twin}) {
        const RunOutcome outcome = add(again);
        EXPECT_FALSE(outcome.added);
        EXPECT_FALSE(outcome.reason.isEmpty());
    }
    EXPECT_EQ(rows("OscSrExp"), 1);
    EXPECT_EQ(rows("OscRes"), 300);
}

// A run slower than one period per thousand seconds is analysed as any other: 0.8 mHz over
// 3000 s holds 2.4 periods, and the last whole one is taken.
TEST_F(SetModule, AnOscillationBelowOneMillihertzIsAnalysed) {
    OscillationRun slow = referenceRun(runStart(5), 0.8);
    // At 0.8 mHz the period is 1250 s. Rows every 5 s from 2.5 s to 2997.5 s span 2.4 periods, and
    // the single whole period taken holds 250 rows.
    slow.times_s = fixtures::timeSeries(2.5, 2997.5, 5);
    slow.areas_mm2.clear();
    slow.pressures.clear();
    const double w = twoPi() * 0.0008;
    for (double t : slow.times_s) {
        slow.areas_mm2.push_back(20000 + 500 * std::cos(w * t));
        slow.pressures.push_back(20 - 5 * std::cos(w * t));
    }
    const QString source = fixtures::writeOscillationRun(slow);
    start();
    beginSet();
    const RunOutcome outcome = add(source);
    ASSERT_TRUE(outcome.added) << outcome.reason.toStdString();
    EXPECT_DOUBLE_EQ(sets->TblOscSrExp.value("Frequency").toDouble(), 0.0008);
    EXPECT_NEAR(sets->TblOscSrExp.value("G").toDouble(), 200, 1e-6);
    EXPECT_EQ(rows("OscRes"), 250); // 1250 s of rows 5 s apart
}

TEST_F(SetModule, ARunWithoutADefinedResultStoresNothing) {
    struct Case {
        const char* what;
        std::function<void(OscillationRun&)> change;
    } cases[] = {
        {"no frequency",
         [](OscillationRun& r) {
             r.frequency_mHz = QVariant();
         }},
        {"frequency 0",
         [](OscillationRun& r) {
             r.frequency_mHz = 0.0;
         }},
        {"under two rows in the window",
         [](OscillationRun& r) {
             // Keeping the first 150 s leaves 1.5 periods, too few for the window to hold two
             // rows.
             r.times_s.resize(150);
             r.areas_mm2.resize(150);
             r.pressures.resize(150);
         }},
        {"a window row without a balance reading",
         [](OscillationRun& r) {
             // Row 400, at 400.5 s, lies inside the window from 200.5 s to 499.5 s.
             r.pressures[400] = QVariant();
         }},
        {"zero wetted length",
         [](OscillationRun& r) {
             r.wettedLength_mm = 0;
         }},
        {"no area change",
         [](OscillationRun& r) {
             std::fill(r.areas_mm2.begin(), r.areas_mm2.end(), 20000.0);
         }},
        {"no recorded rows",
         [](OscillationRun& r) {
             r.times_s.clear();
             r.areas_mm2.clear();
             r.pressures.clear();
         }},
    };
    std::vector<QString> sources;
    int second = 0;
    for (const Case& c : cases) {
        // Each case starts one second after the previous one, so no refusal comes from a repeated
        // source key.
        OscillationRun run = referenceRun(runStart(++second));
        c.change(run);
        sources.push_back(fixtures::writeOscillationRun(run));
    }
    // Recorded rows, but no barrier parameters.
    fixtures::ExperimentContent unparametrised;
    // This file has an ID, a date and isotherm rows, but none of the oscillation's parameters.
    unparametrised.exp = {{"Exp_ID", idOf(runStart(30))}, {"ExpDate", toDays(runStart(30))}};
    unparametrised.tr0Res =
        fixtures::isothermRows({0, 1, 2}, {-0.001, -0.001, -0.001}, {0.1, 0.1, 0.1});
    sources.push_back(fixtures::writeControlProgramFile(unparametrised));
    start();
    beginSet();
    for (size_t i = 0; i < sources.size(); ++i) {
        // Sources past the listed cases are the unparametrised file, which is appended last.
        const char* what = i < std::size(cases) ? cases[i].what : "no barrier parameters";
        const RunOutcome outcome = add(sources[i]);
        EXPECT_FALSE(outcome.added) << what;
        EXPECT_FALSE(outcome.reason.isEmpty()) << what;
    }
    EXPECT_EQ(rows("OscSrExp"), 0);
    EXPECT_EQ(rows("OscRes"), 0);
}

TEST_F(SetModule, AddAndRemoveAreAllOrNothing) {
    const QString source = fixtures::writeOscillationRun(referenceRun(runStart(5)));
    start();
    const QString set = beginSet();
    // The file refuses the 150th analysed row, as a full disk would.
    rawQuery(set, "CREATE TRIGGER Refuse BEFORE INSERT ON OscRes WHEN NEW.Record_no = 150 "
                  "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    EXPECT_THROW(add(source), db::DbError);
    EXPECT_EQ(rows("OscSrExp"), 0);
    EXPECT_EQ(rows("OscRes"), 0);
    EXPECT_EQ(sets->TblOscSrExp.recordCount(), 0);

    rawQuery(set, "DROP TRIGGER Refuse");
    ASSERT_TRUE(add(source).added);
    // Blocking the delete of the run record must also keep its 300 window rows, since the rows are
    // checked unchanged after the throw.
    rawQuery(set, "CREATE TRIGGER Keep BEFORE DELETE ON OscSrExp "
                  "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    EXPECT_THROW(sets->RemoveSourceRun(), db::DbError);
    EXPECT_EQ(rows("OscSrExp"), 1);
    EXPECT_EQ(rows("OscRes"), 300);
    EXPECT_EQ(sets->TblOscRes.recordCount(), 300);

    rawQuery(set, "DROP TRIGGER Keep");
    EXPECT_TRUE(sets->RemoveSourceRun());
    EXPECT_EQ(rows("OscSrExp"), 0);
    EXPECT_EQ(rows("OscRes"), 0);
    // Once the set is empty, holdsRuns is false and a further remove returns false.
    EXPECT_FALSE(sets->holdsRuns());
    EXPECT_FALSE(sets->RemoveSourceRun());
}

TEST_F(SetModule, ASetFileIsNamedAfterItsUsersFolderAndNeverWrittenOver) {
    fixtures::ensureCommonData();
    fixtures::writeOscillationRun(referenceRun(runStart(5)));
    start();
    header(kSetId, "bert");
    sets->SetFileName();
    EXPECT_EQ(sets->setFileName(),
              lbdata::testing::programRoot() + "Bert/OSC20240301120000000.abs");
    // This edits the same header record, switching to a user with no data path.
    header(kSetId, "anna"); // no DataPath: the oscillation data folder
    sets->SetFileName();
    const QString name = sets->setFileName();
    EXPECT_EQ(name, lbdata::testing::programRoot() + "OscBrrData/OSC20240301120000000.abs");

    QFile taken(name);
    taken.open(QIODevice::WriteOnly);
    taken.write("another set");
    taken.close();
    // Creating a set over an existing file throws, and the file keeps its contents.
    EXPECT_THROW(sets->CreateSetFile(name), db::DbError);
    taken.open(QIODevice::ReadOnly);
    EXPECT_EQ(taken.readAll(), "another set");
}

TEST_F(SetModule, ANameTheIndexCannotKeepIsRefusedBeforeAnyFileIsWritten) {
    // A folder name of 120 characters, given to anna as her data path.
    const QString deep = lbdata::testing::programRoot() + QString(120, 'd');
    QDir().mkpath(deep);
    // The common module is rebuilt after the raw update so that it reads the new DataPath.
    common.reset();
    rawQuery(lbdata::testing::commonDataPath() + "LBCommonData.abs",
             "UPDATE Users SET DataPath = '" + deep + "' WHERE User = 'anna'");
    common.emplace();
    OscillationRun run = referenceRun(runStart(5));
    run.user = "bert";
    fixtures::writeOscillationRun(run);
    start();
    header();
    // The refusal comes before anything is written into the long folder.
    EXPECT_THROW(sets->SetFileName(), db::DbError);
    EXPECT_TRUE(QDir(deep).isEmpty());
}

TEST_F(SetModule, SetFilesAreRegisteredOnceAndOpenedFromTheIndex) {
    fixtures::writeOscillationRun(referenceRun(runStart(5)));
    start();
    QStringList opened;
    // Collects each file the set module reports as opened.
    QObject::connect(&*sets, &TDMExp::setFileOpened, [&](const QString& file) { opened << file; });
    const QString first = beginSet();
    ASSERT_TRUE(sets->OpenSetFile(first));
    sets->AddSetToBrowser(first);
    const QString second = beginSet(kSetId + 1);
    sets->closeSetFile();
    // This file holds an OscRes table but no header, and the browser list refuses it.
    const QString headerless = lbdata::testing::programRoot() + "OscBrrData/OSC1.abs";
    {
        db::Database empty("Empty", headerless);
        empty.create();
        empty.createTable(lbdata::tableDef("OscRes"));
    }
    // Refused when already listed, when headerless or when missing; only the unlisted second set
    // is accepted.
    EXPECT_FALSE(sets->AddFileToBrowser(first)); // listed already
    EXPECT_FALSE(sets->AddFileToBrowser(headerless));
    EXPECT_FALSE(sets->AddFileToBrowser(headerless + ".missing"));
    EXPECT_TRUE(sets->AddFileToBrowser(second));
    // Each row the header's fields and the file, whether listed at Done or found; the header's
    // Program_ID is never filled.
    std::vector<QStringList> index;
    for (const QVariantList& row :
         rawQuery(lbdata::testing::commonDataPath() + "LBOscExpBrowse.abs",
                  "SELECT Exp_ID, User, Name, ExpDate, Program_ID, Subphase, Substance1, "
                  "Substance2, FileName FROM LBOscExpBrw ORDER BY rowid")) {
        QStringList texts;
        for (const QVariant& v : row)
            texts << (v.isNull() ? QString("null") : v.toString());
        index.push_back(texts);
    }
    const QStringList header = {"anna",  "Set",          "45352.5",    "null",
                                "Water", "Stearic acid", "Cholesterol"};
    EXPECT_EQ(index, (std::vector<QStringList>{
                         QStringList{QString::number(kSetId)} + header + QStringList{first},
                         QStringList{QString::number(kSetId + 1)} + header + QStringList{second}}));

    // Moving through the index opens the row's set.
    opened.clear();
    // Refresh, then moving to the first and last index rows, opens each row's set in turn; the
    // last one leaves the second set current.
    sets->TblOscExpBrw.refresh();
    sets->TblOscExpBrw.first();
    sets->TblOscExpBrw.last();
    EXPECT_EQ(opened, (QStringList{first, second}));
    EXPECT_EQ(sets->TblOscExp.value("Exp_ID").toLongLong(), kSetId + 1);
    // A missing set file returns false and shows exactly one error prompt.
    EXPECT_TRUE(sets->OpenSetFile(second + ".gone") == false);
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].text, "Data file cannot be found !");
    EXPECT_EQ(prompt.shown()[0].caption, "ERROR!");
}

TEST_F(SetModule, TheSourceSideReadsEveryLBFileReadOnly) {
    const QString run = fixtures::writeOscillationRun(referenceRun(runStart(5)));
    fixtures::ExperimentContent converted;
    converted.exp = {{"Exp_ID", fixtures::kExpId + 2}};
    const QString folder = lbdata::testing::programRoot();
    const QString old = fixtures::writeConverterFile(converted, folder);
    start();
    EXPECT_TRUE(brw->OpenExperimentFile(old));
    EXPECT_EQ(brw->TblExp.value("Exp_ID").toLongLong(), fixtures::kExpId + 2);
    // After a converter file is opened, the trough table stays inactive.
    EXPECT_FALSE(brw->TblTr0Res.isActive());
    EXPECT_TRUE(brw->OpenExperimentFile(run));
    EXPECT_NEAR(brw->TblTr0Res.recordAt(0).asDouble("Surface_pressure0"),
                20 - 5 * std::cos(twoPi() * 0.01 * 0.5), 1e-9);
    // Source tables refuse editing with a DbError.
    EXPECT_THROW(brw->TblTr0Res.edit(), db::DbError);
    // LB1.abs was never written, so opening it fails with the not-found message.
    EXPECT_FALSE(brw->OpenExperimentFile(folder + "LB1.abs"));
    EXPECT_EQ(prompt.messages(), QStringList{"Data file cannot be found !"});
}

TEST_F(SetModule, AnIndexOfSetsThatWillNotOpenIsReportedAndKept) {
    fixtures::writeOscillationRun(referenceRun(runStart(5)));
    const QString index = lbdata::testing::commonDataPath() + "LBOscExpBrowse.abs";
    QFile bad(index);
    bad.open(QIODevice::WriteOnly);
    // 4096 bytes of 'z' stand in the place of the index file.
    bad.write(QByteArray(4096, 'z'));
    bad.close();
    // Building the set module over the unreadable index throws, and the check after it shows the
    // file's bytes were left unchanged.
    EXPECT_THROW(sets.emplace(*common), db::DbError);
    bad.open(QIODevice::ReadOnly);
    EXPECT_EQ(bad.readAll(), QByteArray(4096, 'z'));
}
