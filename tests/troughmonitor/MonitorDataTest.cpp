// The LB data module on the trough monitor's schema: its default device row, LBExp alone in
// memory and in the shared parameter store, and rows whose trough area is the set-up's.

#include "lbcontrol/data/LBSchema.h"
#include "lbcontrol/data/ProgramId.h"
#include "lbcontrol/data/TDMExp.h"
#include "lbcontrol/data/TLBDataModule.h"
#include "tests/lbdata/LBTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

using namespace qdx;
using namespace qdx::lbdata;
using namespace qdx::lbdata::testing;

namespace {

using Rows = std::vector<QVariantList>;

// Reads every row of one table of the shared parameter store, in insertion order, so a
// before-and-after comparison also catches rows that were reordered or appended.
Rows storeRows(const QString& table) {
    return rawQuery(commonDataPath() + "LBParameters.abs",
                    "SELECT * FROM " + table + " ORDER BY rowid");
}

// The values take effect together when the record is posted; until then the table is in edit
// state.
void setRow(db::Table& table, const std::vector<std::pair<QString, QVariant>>& values) {
    table.edit();
    for (const auto& [field, value] : values)
        table.setValue(field, value);
    table.post();
}

// SetUp installs the common data files before the common module is built on them; start() builds
// the experiment module on a schema variant over that module, and calling it again replaces the
// previous one, as the device-row test does to switch from monitor to control.
class MonitorData : public ::testing::Test {
protected:
    void SetUp() override {
        installCommonData();
        common.emplace();
    }
    void start(SchemaVariant variant = SchemaVariant::TroughMonitor) {
        exp.reset();
        exp.emplace(*common, variant);
    }

    // Members are destroyed in reverse order of declaration, so exp, which is built over *common,
    // goes before common does.
    std::optional<TLBDataModule> common;
    std::optional<TDMExp> exp;
};

} // namespace

// The control schema's four extra parameter tables are the ones the saving test expects the
// monitor to leave untouched.
TEST(MonitorSchema, KeepsLBExpAsParametersAndWritesLBExpAndLBTr0Res) {
    EXPECT_EQ(parameterTables(SchemaVariant::TroughMonitor), QStringList{"LBExp"});
    EXPECT_EQ(experimentFileTables(SchemaVariant::TroughMonitor),
              (QStringList{"LBExp", "LBTr0Res"}));
    EXPECT_EQ(parameterTables(SchemaVariant::Control),
              (QStringList{"LBExp", "LBTr0Par", "LBTr1Par", "LBDipPar", "LBAltPar"}));
}

// The defaults are four Wilhelmy probes of perimeter 39.24, one balance in use and a one-second
// interval. The three flags are written as false rather than left null. Every barrier, dipper and
// lift field stays null.
TEST_F(MonitorData, AnEmptyDeviceTableGetsTheMonitorsRowWithoutBarrierOrDipperSettings) {
    start();
    const db::Table& dev = exp->TblDev;
    ASSERT_EQ(dev.recordCount(), 1);
    for (const char* probe : {"Bal0Probe", "Bal1Probe", "Bal2Probe", "Bal3Probe"})
        EXPECT_EQ(dev.value(probe).toString(), "Wilhelmy") << probe;
    for (const char* perimeter :
         {"Bal0Perimeter", "Bal1Perimeter", "Bal2Perimeter", "Bal3Perimeter"})
        EXPECT_DOUBLE_EQ(dev.value(perimeter).toDouble(), 39.24) << perimeter;
    EXPECT_EQ(dev.value("BalUsage").toInt(), 1);
    EXPECT_EQ(dev.value("SampleInterval").toInt(), 1);
    EXPECT_EQ(dev.value("MaxGraphPoints").toInt(), 2000);
    for (const char* flag : {"ExtSpm", "Bam", "DataSocket"}) {
        EXPECT_FALSE(dev.isNull(flag)) << flag;
        EXPECT_FALSE(dev.value(flag).toBool()) << flag;
    }
    for (const char* unset : {"BrrIndex", "BrrBrrGain", "BrrBalGain", "DipIndex", "DipGain",
                              "AltUpIndex", "AltTurnSpdUp", "Alt_d_h", "Alt_d_umin"})
        EXPECT_TRUE(dev.isNull(unset)) << unset;

    // The control program started later keeps the row as it is.
    start(SchemaVariant::Control);
    // Still one row: the control program neither adds a second default row nor fills in the
    // barrier fields.
    EXPECT_EQ(exp->TblDev.recordCount(), 1);
    EXPECT_TRUE(exp->TblDev.isNull("BrrIndex"));
    EXPECT_EQ(exp->TblDev.value("BalUsage").toInt(), 1);
}

TEST_F(MonitorData, OnlyLBExpLivesInMemoryAndAMissingStoreLeavesItEmpty) {
    start();
    EXPECT_TRUE(exp->dbMemory.tableExists("LBExp"));
    for (const char* absent : {"LBTr0Par", "LBTr1Par", "LBDipPar", "LBAltPar"})
        EXPECT_FALSE(exp->dbMemory.tableExists(absent)) << absent;
    // Without a store file, loading reports false and leaves TblExp empty, and it creates none of
    // the control program's tables either.
    EXPECT_FALSE(exp->LoadParameters());
    EXPECT_TRUE(exp->TblExp.isEmpty());
    for (const char* absent : {"LBTr0Par", "LBAltPar"})
        EXPECT_FALSE(exp->dbMemory.tableExists(absent)) << absent;

    // The first end creates the store with LBExp alone.
    setRow(exp->TblExp, {{"Exp_ID", 20240301100000001LL}, {"User", "anna"}, {"Name", "M1"}});
    // The first save creates the store, and sqlite_master then lists exactly one table.
    exp->SaveParameters();
    const Rows tables = rawQuery(commonDataPath() + "LBParameters.abs",
                                 "SELECT name FROM sqlite_master WHERE type = 'table'");
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0][0].toString(), "LBExp");
}

// "LBParameters.abs" is the control program's store too: the monitor replaces LBExp only.
TEST_F(MonitorData, SavingLeavesTheControlProgramsParameterTablesIdentical) {
    // The control program first writes all five of its tables with real values, so there is
    // something to compare against afterwards.
    start(SchemaVariant::Control);
    exp->LoadParameters();
    setRow(exp->TblExp, {{"Exp_ID", 20240101090000001LL}, {"User", "anna"}, {"Name", "Iso"}});
    setRow(exp->TblTr0Par, {{"TargetFwd", 35.5}, {"Par2Bwd", 2.0}});
    setRow(exp->TblAltPar, {{"AutoFile", "/home/anna/alt.seq"}});
    exp->SaveParameters();
    // The module is destroyed before the file is read directly, and again before the final
    // comparison.
    exp.reset();
    std::map<QString, Rows> before;
    for (const char* table : {"LBTr0Par", "LBTr1Par", "LBDipPar", "LBAltPar"})
        before[table] = storeRows(table);

    start();
    // Name "Iso" shows that the monitor loads the LBExp row the control program saved.
    EXPECT_TRUE(exp->LoadParameters());
    EXPECT_EQ(exp->TblExp.value("Name").toString(), "Iso"); // the stored row comes back
    setRow(exp->TblExp, {{"Exp_ID", 20240301100000001LL}, {"Name", "Monitor"}});
    exp->SaveParameters();
    exp.reset();

    // Each of the four control tables must match the earlier snapshot row for row.
    for (const auto& [table, rows] : before)
        EXPECT_EQ(storeRows(table), rows) << table.toStdString();
    const Rows stored =
        rawQuery(commonDataPath() + "LBParameters.abs", "SELECT Exp_ID, Name FROM LBExp");
    // One row rather than two: the monitor's save replaces LBExp instead of appending to it. The
    // Exp_ID is read as an integer, because it is above 2^53 and would lose its last digit through
    // a double.
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0][0].toLongLong(), 20240301100000001LL);
    EXPECT_EQ(stored[0][1].toString(), "Monitor");
}

TEST_F(MonitorData, EveryRowHasTheSetUpsTroughAreaAndOneSubstance) {
    start();
    setRow(exp->TblExp, {{"Exp_ID", 20240301100000001LL},
                         {"User", "anna"},
                         {"Name", "Monitor"},
                         {"Program_ID", kTroughMonitorProgram},
                         {"Bal0Wetted_length", 39.24},
                         {"Bal1Wetted_length", 20.0},
                         {"Trough_area", 24300.0},
                         {"Trough_width", 75.0},
                         {"Substance1_conctype", 1},
                         {"Substance1_conc", 1.0},
                         {"Substance1_volume", 100.0},
                         {"Substance2_conctype", 1},
                         {"Substance2_conc", 1.0},
                         {"Substance2_volume", 50.0}});
    // Posting the row fills Nmolec0 from Substance1's concentration and volume, here 6.023e16.
    // Nmolec1 stays null even though Substance2 has values, so only one substance is counted.
    EXPECT_NEAR(exp->TblExp.currentRecord().asDouble("Nmolec0"), 6.023e16, 1e6);
    EXPECT_TRUE(exp->TblExp.currentRecord().isNull("Nmolec1"));

    // Two different balance readings give the same area and the same Mma, because without a
    // barrier the area comes only from the set-up's Trough_area.
    for (const double balance : {-0.0005, -0.002}) {
        db::Record row = exp->TblTr0Res.newRecord();
        row.setValue("Time", 120.0);
        row.setValue("Balance0", balance);
        row.setValue("Balance1", -0.0001);
        // The derived fields are computed on a fresh record that is never appended.
        exp->TblTr0ResCalcFields(row);
        // 24300 mm² is 243 cm², since 1 cm² is 100 mm².
        EXPECT_DOUBLE_EQ(row.asDouble("Trough_area_mm"), 24300);
        EXPECT_DOUBLE_EQ(row.asDouble("Trough_area_cm"), 243);
        // 24300 mm² is 2.43e18 Å², since 1 mm² is 1e14 Å². Dividing by 6.023e16 molecules gives
        // 40.345 Å², which is 0.40345 nm² at 100 Å² per nm².
        EXPECT_NEAR(row.asDouble("Mma_A"), 40.345, 5e-4);
        EXPECT_NEAR(row.asDouble("Mma_nm"), 0.40345, 5e-6);
        // With no barrier device, both barrier fields stay null.
        EXPECT_TRUE(row.isNull("Barrier_mm"));
        EXPECT_TRUE(row.isNull("Barrier_spd_mm_min"));
        // A Time of 120 s is 2 min.
        EXPECT_DOUBLE_EQ(row.asDouble("Time_min"), 2);
        // Each pressure uses its own wetted length from TblExp. Balance0 at -0.0005 gives
        // 500/39.24 ≈ 12.742, and Balance1 at -0.0001 gives 100/20 = 5, not 100/39.24.
        EXPECT_NEAR(row.asDouble("Surface_pressure0"), -1e6 * balance / 39.24, 1e-9);
        EXPECT_NEAR(row.asDouble("Surface_pressure1"), 5, 1e-9);
    }
}
