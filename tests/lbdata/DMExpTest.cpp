/*
 * Checks the experiment data module, TDMExp, end to end against real database files. It covers the
 * default device and parameter rows, saving and loading parameters, naming and creating the
 * experiment file and its lock, the browse index rows, deletion, dropping unused parameter tables,
 * the schema's value checks, and the fields calculated from results. The DMExpTest fixture
 * installs the common data for a list of users and builds a TLBDataModule, then a TDMExp bound to
 * it. CalculatedFields extends the fixture with a dipping experiment whose file is created and
 * whose result tables are open, so that rows added there get their calculated fields.
 */
#include "lbcontrol/data/HeaderRow.h"
#include "lbcontrol/data/ProgramId.h"
#include "lbcontrol/data/TDMExp.h"
#include "lbcontrol/data/TLBDataModule.h"
#include "platform/db/DbError.h"
#include "platform/db/FileLock.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "tests/lbdata/LBTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <optional>

using namespace qdx;
using namespace qdx::lbdata;
using namespace qdx::lbdata::testing;

namespace {

// Above 2^53 with an odd last digit: through a double it would end in 4.
constexpr qint64 kExpId = 20240131235959123LL;

// Joins name onto the test scratch directory and returns the path as a QString, so each test's
// folders stay inside that directory.
QString scratch(const QString& name) {
    return QString::fromStdString((test::scratchDir() / name.toStdString()).string());
}

// Keeps the common module and the experiment module in optionals so that a test can destroy and
// rebuild either one, as a program restart would, without leaving the fixture.
class DMExpTest : public ::testing::Test {
protected:
    // The users are installed before either module is built, because the modules read that data
    // when they are constructed. The default gives a single user, anna, with an empty folder.
    void start(const std::vector<UserRow>& users = {{"anna", ""}}) {
        installCommonData(users);
        common.emplace();
        exp.emplace(*common);
    }
    // Destroys the current TDMExp before building a new one on the same common module, so that its
    // files are released before they are opened again, while the common data stays as it was.
    void restart() {
        exp.reset();
        exp.emplace(*common);
    }
    // The row the main window and the set-up dialog fill in.
    void fillExperiment(const QString& user = "anna", qint64 id = kExpId) {
        // Reuses the table's current row when there is one. Calling this once per user in a loop
        // therefore rewrites a single experiment row instead of adding rows.
        db::Table& t = exp->TblExp;
        if (t.isEmpty())
            t.append();
        else
            t.edit();
        t.setValue("Exp_ID", id);
        t.setValue("User", user);
        t.setValue("Name", "Stearic");
        t.setValue("ExpDate", 45322.75);
        t.setValue("Program_ID", kIsothermProgram);
        t.post();
    }
    // Adds one row, sets the given fields in order and posts it. Posting is the point where a
    // result table's calculated fields are filled in.
    void addRow(db::Table& t, const std::vector<std::pair<QString, QVariant>>& values) {
        t.append();
        for (const auto& [field, value] : values)
            t.setValue(field, value);
        t.post();
    }
    // Reads the browse index with a query that bypasses the module. Ordering by rowid returns the
    // rows in the order they were added, which the tests compare position by position.
    std::vector<QVariantList> indexRows() {
        return rawQuery(commonDataPath() + "LBExpBrowse.abs",
                        "SELECT Exp_ID, User, FileName FROM LBExpBrw ORDER BY rowid");
    }

    // Declared before exp, so it is destroyed after exp. This matters because exp is built on a
    // reference to *common.
    std::optional<TLBDataModule> common;
    std::optional<TDMExp> exp;
};

} // namespace

// Building TDMExp on fresh common data creates the browse index file with its indexes, and fills
// an empty device table with one row of defaults.
TEST_F(DMExpTest, TheStartCreatesTheIndexAndTheDeviceSettingsWithTheirDefaultRow) {
    start();
    const auto indexes = rawQuery(
        commonDataPath() + "LBExpBrowse.abs",
        "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'LBExpBrw'");
    // Counts only the indexes on LBExpBrw, which sqlite_master lists with type 'index'.
    EXPECT_EQ(indexes[0][0].toInt(), 7);
    const db::Table& dev = exp->TblDev;
    ASSERT_EQ(dev.recordCount(), 1);
    EXPECT_EQ(dev.value("Bal0Probe").toString(), "Wilhelmy");
    EXPECT_EQ(dev.value("Bal3Probe").toString(), "Wilhelmy");
    EXPECT_DOUBLE_EQ(dev.value("Bal1Perimeter").toDouble(), 39.24);
    EXPECT_EQ(dev.value("SampleInterval").toInt(), 1);
    EXPECT_EQ(dev.value("MaxGraphPoints").toInt(), 2000);
    EXPECT_EQ(dev.value("BrrIndex").toInt(), 1);
    EXPECT_DOUBLE_EQ(dev.value("DipGain").toDouble(), 0.3);
    EXPECT_DOUBLE_EQ(dev.value("AltTurnSpdUp").toDouble(), 192);
    EXPECT_DOUBLE_EQ(dev.value("Alt_d_umin").toDouble(), 35);
    EXPECT_FALSE(dev.value("DataSocket").toBool());
    // ExtSpm holds a stored false, not a null, so the default is written as a value.
    EXPECT_FALSE(dev.isNull("ExtSpm"));
}

namespace {

// Every stored field of a table's current row in its order, "name=value" ("name=null").
QStringList rowText(const db::Table& table) {
    // Walks the stored fields in schema order, so a comparison also catches a reordered field. A
    // null prints as "null" rather than an empty string, which keeps it apart from an empty text
    // value.
    QStringList text;
    for (const db::FieldDef& f : table.definition().storedFields())
        text << f.name + "=" +
                    (table.isNull(f.name) ? QString("null") : table.value(f.name).toString());
    return text;
}

} // namespace

// The default rows whole: each setting and each parameter its own value, the ones without a
// default null.
TEST_F(DMExpTest, TheDefaultRowsHoldEveryFieldsOwnDefault) {
    start();
    // With no parameter store yet, LoadParameters reports false and leaves the default rows in
    // place.
    EXPECT_FALSE(exp->LoadParameters());
    EXPECT_EQ(rowText(exp->TblDev),
              QStringList({"Bal0Probe=Wilhelmy",  "Bal0Perimeter=39.24", "Bal1Probe=Wilhelmy",
                           "Bal1Perimeter=39.24", "Bal2Probe=Wilhelmy",  "Bal2Perimeter=39.24",
                           "Bal3Probe=Wilhelmy",  "Bal3Perimeter=39.24", "BalUsage=0",
                           "BrrIndex=1",          "BrrBrrGain=0.5",      "BrrBalGain=0.5",
                           "DipIndex=0",          "DipGain=0.3",         "AltUpIndex=1",
                           "AltTurnSpdUp=192",    "AltDownIndex=3",      "AltTurnSpdDown=64",
                           "Alt_d_h=137",         "Alt_d_d=156",         "Alt_d_um=35",
                           "Alt_d_lm=15",         "Alt_d_u=10",          "Alt_d_umin=35",
                           "SampleInterval=1",    "MaxGraphPoints=2000", "ExtSpm=false",
                           "Bam=false",           "DataSocket=false"}));
    // Both troughs share this default row. The backward parameters Par1Bwd to Par3Bwd, and Exp_ID,
    // have no default.
    const QStringList trough = {"Exp_ID=null",  "CompType=0",   "TargetType=0", "RecType=0",
                                "NoOfCycles=1", "Gain=1",       "TargetFwd=20", "TargetBwd=0",
                                "RateFwd=10",   "Par1Fwd=200",  "Par2Fwd=1",    "Par3Fwd=10",
                                "WaitBefore=0", "RateBwd=10",   "Par1Bwd=null", "Par2Bwd=null",
                                "Par3Bwd=null", "RateMaxFwd=5", "RateMaxBwd=5", "DelayFwd=0",
                                "DelayBwd=0"};
    EXPECT_EQ(rowText(exp->TblTr0Par), trough);
    EXPECT_EQ(rowText(exp->TblTr1Par), trough);
    EXPECT_EQ(
        rowText(exp->TblDipPar),
        QStringList({"Exp_ID=null", "UpperLimit=0", "SpdUp=5", "UpperDelay=0", "LowerLimit=-20",
                     "SpdDown=5", "LowerDelay=0", "NoOfLayers=2", "IgnoreFirst=2", "Averaging=2",
                     "Trough=null", "Horizontal=false", "WaitToDip=10"}));
    EXPECT_EQ(rowText(exp->TblAltPar),
              QStringList({"Exp_ID=null",   "Method_ID=0",   "TroughDown1=0", "SpdDown1=5",
                           "WaitDown1=0",   "TroughUp1=1",   "SpdUp1=5",      "WaitUp1=0",
                           "NoOfCycles1=0", "TroughDown2=1", "SpdDown2=5",    "WaitDown2=0",
                           "TroughUp2=2",   "SpdUp2=5",      "WaitUp2=0",     "NoOfCycles2=1",
                           "ManSpdDown=5",  "ManSpdUp=5",    "Averaging=2",   "IgnoreFirst=2",
                           "AutoFile=null"}));

    // The trough monitor's own device row: one balance per trough, the rest left empty.
    exp.reset();
    // The device file is removed first. Otherwise the new module would keep the stored
    // control-program row, as the following test shows, instead of writing the trough monitor's
    // own defaults.
    QFile::remove(commonDataPath() + "LBDeviceData.abs");
    exp.emplace(*common, SchemaVariant::TroughMonitor);
    EXPECT_EQ(rowText(exp->TblDev),
              QStringList({"Bal0Probe=Wilhelmy",  "Bal0Perimeter=39.24", "Bal1Probe=Wilhelmy",
                           "Bal1Perimeter=39.24", "Bal2Probe=Wilhelmy",  "Bal2Perimeter=39.24",
                           "Bal3Probe=Wilhelmy",  "Bal3Perimeter=39.24", "BalUsage=1",
                           "BrrIndex=null",       "BrrBrrGain=null",     "BrrBalGain=null",
                           "DipIndex=null",       "DipGain=null",        "AltUpIndex=null",
                           "AltTurnSpdUp=null",   "AltDownIndex=null",   "AltTurnSpdDown=null",
                           "Alt_d_h=null",        "Alt_d_d=null",        "Alt_d_um=null",
                           "Alt_d_lm=null",       "Alt_d_u=null",        "Alt_d_umin=null",
                           "SampleInterval=1",    "MaxGraphPoints=2000", "ExtSpm=false",
                           "Bam=false",           "DataSocket=false"}));
}

// A stored device row is kept as it is across a restart. Only an empty table gets the default row,
// so removing the row brings back SampleInterval 1.
TEST_F(DMExpTest, AnEmptyDeviceTableGetsTheDefaultRowAndARowIsKept) {
    start();
    exp->TblDev.edit();
    exp->TblDev.setValue("SampleInterval", 7);
    exp->TblDev.post();
    restart();
    ASSERT_EQ(exp->TblDev.recordCount(), 1);
    EXPECT_EQ(exp->TblDev.value("SampleInterval").toInt(), 7);
    exp->TblDev.remove();
    restart();
    ASSERT_EQ(exp->TblDev.recordCount(), 1);
    EXPECT_EQ(exp->TblDev.value("SampleInterval").toInt(), 1);
}

// 2048 bytes of 'x' are not a database. Construction must throw DbError and leave the file byte
// for byte unchanged, rather than creating a new index over it.
TEST_F(DMExpTest, AnIndexFileThatCannotBeOpenedIsReportedNotReplaced) {
    installCommonData();
    QFile bad(commonDataPath() + "LBExpBrowse.abs");
    bad.open(QIODevice::WriteOnly);
    bad.write(QByteArray(2048, 'x'));
    bad.close();
    common.emplace();
    EXPECT_THROW(exp.emplace(*common), db::DbError);
    QFile kept(commonDataPath() + "LBExpBrowse.abs");
    kept.open(QIODevice::ReadOnly);
    EXPECT_EQ(kept.readAll(), QByteArray(2048, 'x'));
}

TEST_F(DMExpTest, AFreshStartHasTheDefaultParametersAndAnEmptyExperiment) {
    start();
    // Returns false because no parameter store exists yet.
    EXPECT_FALSE(exp->LoadParameters());
    EXPECT_TRUE(exp->TblExp.isEmpty());
    for (db::Table* t : {&exp->TblTr0Par, &exp->TblTr1Par}) {
        ASSERT_EQ(t->recordCount(), 1);
        EXPECT_DOUBLE_EQ(t->value("TargetFwd").toDouble(), 20);
        EXPECT_DOUBLE_EQ(t->value("RateFwd").toDouble(), 10);
        EXPECT_DOUBLE_EQ(t->value("Par1Fwd").toDouble(), 200);
        EXPECT_DOUBLE_EQ(t->value("RateMaxFwd").toDouble(), 5);
        EXPECT_EQ(t->value("NoOfCycles").toInt(), 1);
        EXPECT_TRUE(t->isNull("Exp_ID"));
        EXPECT_TRUE(t->isNull("Par1Bwd"));
    }
    const db::Table& dip = exp->TblDipPar;
    EXPECT_DOUBLE_EQ(dip.value("LowerLimit").toDouble(), -20);
    EXPECT_EQ(dip.value("NoOfLayers").toInt(), 2);
    EXPECT_DOUBLE_EQ(dip.value("WaitToDip").toDouble(), 10);
    EXPECT_FALSE(dip.value("Horizontal").toBool());
    EXPECT_TRUE(dip.isNull("Trough"));
    const db::Table& alt = exp->TblAltPar;
    EXPECT_EQ(alt.value("TroughUp2").toDouble(), 2);
    EXPECT_EQ(alt.value("NoOfCycles2").toInt(), 1);
    EXPECT_TRUE(alt.isNull("AutoFile"));

    // Saving creates the store, with one table per parameter set, and LBExp is the first table
    // created.
    exp->SaveParameters();
    const auto tables =
        rawQuery(commonDataPath() + "LBParameters.abs",
                 "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid");
    ASSERT_EQ(tables.size(), 5u);
    EXPECT_EQ(tables[0][0].toString(), "LBExp");
}

TEST_F(DMExpTest, SavedParametersComeBackWithTheirNullsAndTheExactExpId) {
    start();
    exp->LoadParameters();
    fillExperiment();
    exp->TblExp.edit();
    // "007" is stored as text, so its leading zeros must survive the save and load.
    exp->TblExp.setValue("Subphase", "007");
    exp->TblExp.setValue("Comments", "first line\nsecond line");
    exp->TblExp.post();
    exp->TblTr0Par.edit();
    exp->TblTr0Par.setValue("TargetFwd", 33.5);
    // Only the first trough's row gets the experiment id. TblTr1Par's stays null, which the checks
    // after the reload confirm is also saved as a null.
    exp->TblTr0Par.setValue("Exp_ID", kExpId);
    exp->TblTr0Par.post();
    // Every parameter table comes back, not only the first trough's.
    const struct {
        db::Table& table;
        const char* field;
        double value;
    } changed[] = {{exp->TblTr1Par, "TargetFwd", 44.5},
                   {exp->TblDipPar, "NoOfLayers", 7},
                   {exp->TblAltPar, "NoOfCycles2", 3}};
    // Each entry holds a reference to its table, so edit, setValue and post act on the module's
    // own tables.
    for (const auto& c : changed) {
        c.table.edit();
        c.table.setValue(c.field, c.value);
        c.table.post();
    }
    exp->SaveParameters();

    // A fresh TDMExp reads everything back from the store, with nothing held in memory from
    // before.
    restart();
    ASSERT_TRUE(exp->LoadParameters());
    const db::Table& e = exp->TblExp;
    ASSERT_EQ(e.recordCount(), 1);
    EXPECT_EQ(e.value("Exp_ID").toLongLong(), kExpId);
    // The id must come back as a 64-bit integer and not as a double. As a double,
    // 20240131235959123 would be rounded to its neighbour ending in 4.
    EXPECT_EQ(e.value("Exp_ID").metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(e.value("User").toString(), "anna");
    EXPECT_DOUBLE_EQ(e.value("ExpDate").toDouble(), 45322.75);
    EXPECT_EQ(e.value("Subphase").toString(), "007");
    EXPECT_EQ(e.value("Comments").toString(), "first line\nsecond line");
    for (const char* field : {"Trough_TC", "Addition", "Substance1_conc", "Compression_type"})
        EXPECT_TRUE(e.isNull(field)) << field;
    ASSERT_EQ(exp->TblTr0Par.recordCount(), 1);
    EXPECT_DOUBLE_EQ(exp->TblTr0Par.value("TargetFwd").toDouble(), 33.5);
    EXPECT_EQ(exp->TblTr0Par.value("Exp_ID").toLongLong(), kExpId);
    EXPECT_TRUE(exp->TblTr0Par.isNull("Par2Bwd"));
    EXPECT_TRUE(exp->TblTr1Par.isNull("Exp_ID"));
    EXPECT_EQ(exp->TblDipPar.recordCount(), 1);
    EXPECT_DOUBLE_EQ(exp->TblTr1Par.value("TargetFwd").toDouble(), 44.5);
    EXPECT_EQ(exp->TblDipPar.value("NoOfLayers").toInt(), 7);
    EXPECT_EQ(exp->TblAltPar.value("NoOfCycles2").toInt(), 3);
}

// After LBExp and LBTr1Par are dropped from the saved store, loading still succeeds. A missing
// table gets its default row, and a stored table is used as it is.
TEST_F(DMExpTest, OnlyATableMissingFromTheStoreGetsItsDefaultRow) {
    start();
    exp->LoadParameters();
    fillExperiment();
    exp->TblTr0Par.edit();
    exp->TblTr0Par.setValue("TargetFwd", 33);
    exp->TblTr0Par.post();
    exp->SaveParameters();
    exp.reset();
    {
        // The store is opened directly inside a block, so it is closed again before the module
        // reopens the file.
        db::Database store("LBParameters", commonDataPath() + "LBParameters.abs");
        store.open();
        store.dropTable("LBExp");
        store.dropTable("LBTr1Par");
    }
    exp.emplace(*common);
    ASSERT_TRUE(exp->LoadParameters());
    EXPECT_TRUE(exp->TblExp.isEmpty());
    ASSERT_EQ(exp->TblTr0Par.recordCount(), 1); // as stored, no default row added
    EXPECT_DOUBLE_EQ(exp->TblTr0Par.value("TargetFwd").toDouble(), 33);
    ASSERT_EQ(exp->TblTr1Par.recordCount(), 1);
    EXPECT_DOUBLE_EQ(exp->TblTr1Par.value("TargetFwd").toDouble(), 20);
    EXPECT_EQ(exp->TblDipPar.recordCount(), 1);
    EXPECT_EQ(exp->TblAltPar.recordCount(), 1);
}

// Covers how each user's folder setting is resolved. An empty, whitespace-only or missing folder,
// or an unknown user, falls back to the program's MeasuredData folder. A trailing slash is
// dropped, so bert and cleo get the same folder.
TEST_F(DMExpTest, TheFileNameFollowsTheUsersFolderOrTheMeasuredDataFolder) {
    const QString own = scratch("own");
    QDir().mkpath(own);
    start({{"anna", ""},
           {"bert", own},
           {"cleo", own + "/"},
           {"dora", own + "/missing"},
           {"emil", "   "}});
    const QString measured = programRoot() + "MeasuredData";
    const std::vector<std::pair<QString, QString>> cases = {
        {"anna", measured}, {"bert", own},      {"cleo", own},
        {"dora", measured}, {"emil", measured}, {"zeno", measured}, // zeno is no user
    };
    for (const auto& [user, folder] : cases) {
        fillExperiment(user);
        // The file name is the folder plus "LB", then the 17-digit id, then ".abs". For example,
        // kExpId gives LB20240131235959123.abs.
        EXPECT_EQ(exp->MakeExperimentFileName(), 1);
        EXPECT_EQ(exp->experimentFileName(), folder + "/LB20240131235959123.abs")
            << user.toStdString();
    }
}

// The recorders of the control program and the trough monitor, started from a folder that
// holds a folder named as a user's relative DataPath: the file and its index row go below the
// program root by their absolute name, which every program finds wherever it was started.
TEST_F(DMExpTest, ARelativeUserFolderLiesBelowTheProgramRootWhereverTheRecorderStarted) {
    // elsewhere holds its own Rel folder. This way a lookup relative to the start folder would
    // also find a folder, and only the absolute name under the program root makes the check pass.
    const QString elsewhere = scratch("started-here");
    QDir().mkpath(elsewhere + "/Rel");
    start({{"anna", "Rel"}, {"bert", "Gone"}});
    QDir().mkpath(programRoot() + "Rel");
    // For as long as this object lives, the test runs as if started from elsewhere, as the comment
    // above the test describes.
    const StartFolder here(elsewhere);
    const QString measured = programRoot() + "MeasuredData/";
    struct Case {
        SchemaVariant variant;
        QString user;
        qint64 id;
        QString file;
    } cases[] = {
        {SchemaVariant::Control, "anna", kExpId, programRoot() + "Rel/LB20240131235959123.abs"},
        {SchemaVariant::TroughMonitor, "anna", kExpId + 2,
         programRoot() + "Rel/LB20240131235959125.abs"},
        {SchemaVariant::Control, "bert", kExpId + 4, measured + "LB20240131235959127.abs"},
    };
    // Each case builds the module fresh with its schema variant and uses its own id, kExpId,
    // kExpId + 2 and kExpId + 4, so the three files and index rows stay distinct. bert's relative
    // folder "Gone" does not exist under the program root, so his file goes to MeasuredData.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        exp.reset();
        exp.emplace(*common, c.variant);
        exp->LoadParameters();
        fillExperiment(c.user, c.id);
        exp->MakeExperimentFileName();
        EXPECT_EQ(exp->experimentFileName(), c.file);
        exp->CreateExperimentFile(exp->experimentFileName());
        exp->AddBrowseRow();
        // The file is closed before the existence check and before the next case destroys the
        // module.
        exp->dbLBData.close();
        EXPECT_TRUE(QFile::exists(c.file));
    }
    // The index must hold the absolute file names, one row per case, in the order the cases ran.
    const auto rows = indexRows();
    ASSERT_EQ(rows.size(), 3u);
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i][2].toString(), cases[i].file);
}

TEST_F(DMExpTest, AnExperimentFileIsNeverCreatedOverAnExistingOne) {
    start();
    exp->LoadParameters();
    fillExperiment();
    exp->MakeExperimentFileName();
    const QString file = exp->experimentFileName();
    {
        QFile earlier(file);
        earlier.open(QIODevice::WriteOnly);
        earlier.write("an earlier experiment");
    }
    // An existing file at the target name makes creation throw DbError, and its contents stay
    // untouched.
    EXPECT_THROW(exp->CreateExperimentFile(file), db::DbError);
    QFile kept(file);
    kept.open(QIODevice::ReadOnly);
    EXPECT_EQ(kept.readAll(), "an earlier experiment");
}

TEST_F(DMExpTest, ANewExperimentFileHoldsLBExpEachTroughsParametersAndItsLock) {
    start();
    exp->LoadParameters();
    fillExperiment();
    exp->TblTr1Par.edit();
    exp->TblTr1Par.setValue("TargetFwd", 44.5);
    exp->TblTr1Par.post();
    exp->MakeExperimentFileName();
    exp->CreateExperimentFile(exp->experimentFileName());
    exp->CopyTr0Par();
    exp->CopyTr1Par();
    {
        db::FileLock other(exp->experimentFileName()); // as another program would try
        EXPECT_FALSE(other.tryLock());
    }
    // Creating the file writes LBExp, and the two copy calls add one parameter table per trough.
    // No other table is present yet.
    EXPECT_EQ(exp->dbLBData.tableNames(), (QStringList{"LBExp", "LBTr0Par", "LBTr1Par"}));
    const auto rows = rawQuery(exp->experimentFileName(), "SELECT Exp_ID FROM LBExp");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].toLongLong(), kExpId);
    // The first trough keeps its default TargetFwd of 20, while the second has the 44.5 set above.
    // This shows that each copy takes its own trough's row.
    for (const auto& [table, target] : {std::pair{"LBTr0Par", 20.0}, {"LBTr1Par", 44.5}}) {
        const auto par =
            rawQuery(exp->experimentFileName(), QString("SELECT TargetFwd FROM %1").arg(table));
        ASSERT_EQ(par.size(), 1u) << table;
        EXPECT_DOUBLE_EQ(par[0][0].toDouble(), target) << table;
    }
    // Closing the experiment database releases the lock, so another FileLock can now take it.
    exp->dbLBData.close();
    db::FileLock other(exp->experimentFileName());
    EXPECT_TRUE(other.tryLock());
}

TEST_F(DMExpTest, TheIndexRowIsFoundByItsExactFileName) {
    const QString upper = scratch("Data");
    // A sibling folder whose name differs only in case. The two index rows then have file names
    // that differ only in the case of "Data".
    const QString lower = upper.left(upper.lastIndexOf('/')) + "/data";
    QDir().mkpath(upper);
    QDir().mkpath(lower);
    start({{"anna", upper}, {"bert", lower}});
    exp->LoadParameters();
    for (const char* user : {"anna", "bert"}) {
        fillExperiment(user);
        // The browser lists and searches by every one of these: each its own value.
        db::Table& t = exp->TblExp;
        t.edit();
        t.setValue("Program_ID", kAlternateDippingProgram);
        t.setValue("Subphase", "Water");
        t.setValue("Addition", "CdCl2");
        t.setValue("Substance1", "Stearic acid");
        t.setValue("Substance2", "Arachidic acid");
        t.setValue("Substrate", "Glass");
        t.post();
        exp->MakeExperimentFileName();
        exp->AddBrowseRow();
    }
    ASSERT_EQ(indexRows().size(), 2u);
    EXPECT_EQ(indexRows()[0][0].toLongLong(), kExpId);
    exp->RemoveBrowseRow(); // bert's: ".../data/LB....abs"
    // anna's row must survive with every browsed field intact. Values are compared as text, so
    // Program_ID is listed as an int to print the same as its stored value.
    const std::pair<const char*, QVariant> kept[] = {
        {"Exp_ID", kExpId},
        {"User", "anna"},
        {"Name", "Stearic"},
        {"ExpDate", 45322.75},
        {"Program_ID", int(kAlternateDippingProgram)},
        {"Subphase", "Water"},
        {"Addition", "CdCl2"},
        {"Substance1", "Stearic acid"},
        {"Substance2", "Arachidic acid"},
        {"Substrate", "Glass"},
        {"FileName", upper + "/LB20240131235959123.abs"},
    };
    ASSERT_EQ(indexRows().size(), 1u);
    for (const auto& [field, value] : kept) {
        const auto stored = rawQuery(commonDataPath() + "LBExpBrowse.abs",
                                     QStringLiteral("SELECT %1 FROM LBExpBrw").arg(field));
        EXPECT_EQ(stored.at(0).at(0).toString(), value.toString()) << field;
    }
}

// A search of the browser registers the experiment file the recorder wrote: its header
// fields and its name, once.
TEST_F(DMExpTest, AFileFoundByASearchIsRegisteredOnceWithItsHeaderAndName) {
    start();
    exp->LoadParameters();
    fillExperiment();
    exp->TblExp.edit();
    exp->TblExp.setValue("Subphase", "Water");
    exp->TblExp.setValue("Substance2", "Arachidic acid");
    exp->TblExp.post();
    exp->MakeExperimentFileName();
    const QString file = exp->experimentFileName();
    exp->CreateExperimentFile(file);
    exp->dbLBData.close();
    db::Database browse("Search", commonDataPath() + "LBExpBrowse.abs");
    browse.open();
    // Two tables on the same index: one receives new rows, the other is used to look up existing
    // file names.
    db::Table index(browse, tableDef("LBExpBrw"));
    db::Table lookup(browse, tableDef("LBExpBrw"));
    index.open();
    lookup.open();
    const char* const fields[] = {"Exp_ID", "User", "Name", "Subphase", "Substance2"};
    // A file that does not exist is not registered.
    EXPECT_FALSE(registerFile(index, lookup, file + ".none", "LBExp", fields));
    // The file has no LBTr0Res table yet, so asking for it registers nothing.
    EXPECT_FALSE(registerFile(index, lookup, file, "LBTr0Res", fields));
    ASSERT_TRUE(registerFile(index, lookup, file, "LBExp", fields));
    // Registering the same file a second time adds nothing, so the index keeps a single row for
    // it.
    EXPECT_FALSE(registerFile(index, lookup, file, "LBExp", fields));
    ASSERT_EQ(lookup.recordCount(), 1);
    const std::pair<const char*, QVariant> registered[] = {
        {"Exp_ID", kExpId},
        {"User", "anna"},
        {"Name", "Stearic"},
        {"Subphase", "Water"},
        {"Substance2", "Arachidic acid"},
        {"FileName", file},
    };
    for (const auto& [field, value] : registered)
        EXPECT_EQ(lookup.value(field).toString(), value.toString()) << field;
    // Substance1 is not in the copied field list, so its column stays null even though the file
    // has that field.
    EXPECT_TRUE(lookup.isNull("Substance1"));
}

TEST_F(DMExpTest, DeletingAnExperimentAsksThenRemovesTheIndexRowTheFileAndItsJournal) {
    start();
    exp->LoadParameters();
    fillExperiment();
    exp->MakeExperimentFileName();
    const QString file = exp->experimentFileName();
    exp->CreateExperimentFile(file);
    exp->AddBrowseRow();
    // The scripted prompt gives the answers in order: No for the first delete, Yes for the second.
    ScriptedPrompt prompt;
    prompt.answer(PromptButton::No);
    EXPECT_FALSE(exp->DeleteExperiment());
    EXPECT_TRUE(QFile::exists(file));
    // A refused delete leaves the experiment database open and the file in place, and the
    // confirmation is shown exactly once.
    EXPECT_TRUE(exp->dbLBData.isOpen());
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].caption, "CONFIRM !");
    EXPECT_EQ(prompt.shown()[0].text,
              "Do you really want to delete your current Experiment and All Data ?");

    // An empty journal file beside the database. The delete must remove it together with the file.
    QFile(file + "-journal").open(QIODevice::WriteOnly);
    prompt.answer(PromptButton::Yes);
    EXPECT_TRUE(exp->DeleteExperiment());
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(QFile::exists(file + "-journal"));
    EXPECT_TRUE(indexRows().empty());
}

// After each experiment only the parameter tables whose results hold rows are kept, along with
// LBExp and every result table, empty or not. The program decides which parameter table goes with
// the dipping results, for example LBAltPar for alternate dipping.
TEST_F(DMExpTest, TheEndOfAnExperimentDropsTheParameterTablesWithoutResults) {
    start();
    exp->LoadParameters();
    fillExperiment();
    struct Case {
        const char* what;
        ProgramId program;
        // For each result table, the case says whether it is created with a row, created empty, or
        // not created at all.
        QStringList withRows;  // result tables that get a row
        QStringList emptyOnes; // result tables created without rows
        QStringList remaining;
    } cases[] = {
        {"isotherm of trough 1",
         kIsothermProgram,
         {"LBTr0Res"},
         {},
         {"LBExp", "LBTr0Par", "LBTr0Res"}},
        {"an empty result table",
         kIsothermProgram,
         {"LBTr1Res"},
         {"LBTr0Res"},
         {"LBExp", "LBTr1Par", "LBTr0Res", "LBTr1Res"}},
        {"dipping",
         kDippingProgram,
         {"LBTr0Res", "LBDipRes"},
         {},
         {"LBExp", "LBTr0Par", "LBDipPar", "LBTr0Res", "LBDipRes"}},
        {"alternate dipping",
         kAlternateDippingProgram,
         {"LBDipRes"},
         {},
         {"LBExp", "LBAltPar", "LBDipRes"}},
        {"nothing recorded", kDippingProgram, {}, {}, {"LBExp"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case writes to its own file, LB1.abs to LB5.abs, so no earlier case's tables carry
        // over.
        const QString file = common->measuredDataPath() + QString("LB%1.abs").arg(++n);
        exp->CreateExperimentFile(file);
        exp->CopyTr0Par();
        exp->CopyTr1Par();
        exp->CopyDipPar();
        for (db::Table* t : {&exp->TblTr0Res, &exp->TblTr1Res, &exp->TblDipRes}) {
            if (!c.withRows.contains(t->tableName()) && !c.emptyOnes.contains(t->tableName()))
                continue;
            t->createTable();
            t->open();
            // Tables listed only in emptyOnes are created and opened but get no row.
            if (!c.withRows.contains(t->tableName()))
                continue;
            if (t == &exp->TblDipRes)
                addRow(*t, {{"Record_no", 1}, {"Layer", 0.0}});
            else
                addRow(*t, {{"Status", 1}, {"Record_no", 1}});
        }
        // Expected and actual table lists are sorted before comparing, so creation order plays no
        // part.
        exp->DropUnusedParTables(file, c.program);
        QStringList tables = exp->dbLBData.tableNames();
        tables.sort();
        QStringList expected = c.remaining;
        expected.sort();
        EXPECT_EQ(tables, expected);
        exp->dbLBData.close();
    }
    exp->DropUnusedParTables(common->measuredDataPath() + "LBnone.abs",
                             kIsothermProgram); // no file: nothing
    EXPECT_FALSE(QFile::exists(common->measuredDataPath() + "LBnone.abs"));
}

namespace {

// An experiment on a symmetric trough (k = 2) of 75 mm x 24300 mm², balance 1 on a 39.24 mm
// plate and balance 2 on a 20 mm one, 1 µmol/ml x 100 µl of substance 1 (6.023e16 molecules)
// and 0.5 µmol/ml x 100 µl of substance 2 (3.0115e16), dipping a 25 x 1 mm rectangle 40 mm high.
class CalculatedFields : public DMExpTest {
protected:
    // The experiment row is filled and posted before the file is created and the result tables are
    // opened. The result rows added later then compute from these set-up values.
    void SetUp() override {
        start();
        exp->LoadParameters();
        fillExperiment();
        db::Table& e = exp->TblExp;
        e.edit();
        for (const auto& [field, value] :
             std::vector<std::pair<QString, QVariant>>{{"Symmetric_compression", true},
                                                       {"Bal0Wetted_length", 39.24},
                                                       {"Bal1Wetted_length", 20.0},
                                                       {"Trough_area", 24300.0},
                                                       {"Trough_width", 75.0},
                                                       {"Subphase_ST", 72.8},
                                                       {"Substance1_conctype", 1},
                                                       {"Substance1_conc", 1.0},
                                                       {"Substance1_volume", 100.0},
                                                       {"Substance2_conctype", 1},
                                                       {"Substance2_conc", 0.5},
                                                       {"Substance2_volume", 100.0},
                                                       {"Substrate_shape", 0},
                                                       {"Substrate_par1", 25.0},
                                                       {"Substrate_par2", 1.0},
                                                       {"Substrate_height", 40.0},
                                                       {"Program_ID", kDippingProgram}})
            e.setValue(field, value);
        e.post();
        exp->MakeExperimentFileName();
        exp->CreateExperimentFile(exp->experimentFileName());
        // The dipping layer table is opened too, because the dipping rows read their current layer
        // from it.
        for (db::Table* t : {&exp->TblTr0Res, &exp->TblTr1Res, &exp->TblDipRes, &exp->TblDipLay}) {
            t->createTable();
            t->open();
        }
    }
    // Adds a result row with the given balance readings, which may be null. The fixed values
    // convert to 2 min, 50 mm and 6 mm/min.
    void isothermRow(db::Table& t, const QVariant& balance0, const QVariant& balance1) {
        addRow(t, {{"Status", 1},
                   {"Record_no", 1},
                   {"Time", 120.0},
                   {"Balance0", balance0},
                   {"Balance1", balance1},
                   {"Barrier", 0.05},
                   {"Barrier_spd", 0.0001}});
    }
    double value(const db::Table& t, const char* field) { return t.value(field).toDouble(); }
};

} // namespace

TEST_F(CalculatedFields, TheExperimentCountsItsMolecules) {
    EXPECT_DOUBLE_EQ(value(exp->TblExp, "Nmolec0"), 6.023e16);
    EXPECT_DOUBLE_EQ(value(exp->TblExp, "Nmolec1"), 3.0115e16);
}

TEST_F(CalculatedFields, IsothermRowsGiveTheTroughsOwnBalanceFirst) {
    isothermRow(exp->TblTr0Res, -0.0003924, -0.0001);
    isothermRow(exp->TblTr1Res, -0.0003924, -0.0001);
    const db::Table& tr0 = exp->TblTr0Res;
    // Pressure is the force over the wetted length. 0.0003924 / 39.24 = 1e-5, which reads as 10,
    // and the tension is 72.8 - 10. Balance 2 gives 0.0001 / 20, which reads as 5.
    EXPECT_NEAR(value(tr0, "Surface_pressure0"), 10.0, 1e-9);
    EXPECT_NEAR(value(tr0, "Surface_tension0"), 62.8, 1e-9);
    EXPECT_NEAR(value(tr0, "Surface_pressure1"), 5.0, 1e-9);
    EXPECT_NEAR(value(tr0, "Surface_tension1"), 67.8, 1e-9);
    // Time 120 gives 2 minutes. Barrier 0.05 gives 50 mm. Barrier_spd 0.0001 gives 6 mm/min,
    // because 0.0001 × 1000 × 60 = 6.
    EXPECT_NEAR(value(tr0, "Time_min"), 2.0, 1e-12);
    EXPECT_NEAR(value(tr0, "Barrier_mm"), 50.0, 1e-9);
    EXPECT_NEAR(value(tr0, "Barrier_spd_mm_min"), 6.0, 1e-9);
    EXPECT_NEAR(value(tr0, "Trough_area_mm"), 16800.0, 1e-9); // 24300 - 75 x 2 x 50
    EXPECT_NEAR(value(tr0, "Trough_area_cm"), 168.0, 1e-9);
    // 168 cm² spread over 6.023e16 molecules gives 168 / 6.023 ≈ 27.9 Å² per molecule, or 1.68 /
    // 6.023 nm².
    EXPECT_NEAR(value(tr0, "Mma_A"), 168.0 / 6.023, 1e-9);
    EXPECT_NEAR(value(tr0, "Mma_nm"), 1.68 / 6.023, 1e-11);

    // In trough 2's row the fields ending in 0 belong to its own balance, balance 2, so the 5 and
    // 10 swap places.
    const db::Table& tr1 = exp->TblTr1Res; // trough 2: balance 2 is its own
    EXPECT_NEAR(value(tr1, "Surface_pressure0"), 5.0, 1e-9);
    EXPECT_NEAR(value(tr1, "Surface_tension0"), 67.8, 1e-9);
    EXPECT_NEAR(value(tr1, "Surface_pressure1"), 10.0, 1e-9);
    EXPECT_NEAR(value(tr1, "Mma_A"), 168.0 / 3.0115, 1e-9); // substance 2 on trough 2
    EXPECT_NEAR(value(tr1, "Mma_nm"), 1.68 / 3.0115, 1e-11);
    EXPECT_NEAR(value(tr1, "Trough_area_cm"), 168.0, 1e-9);

    // Nothing spread on trough 2: no molecular area.
    exp->TblExp.edit();
    exp->TblExp.setValue("Substance2_volume", 0.0);
    exp->TblExp.post();
    EXPECT_TRUE(tr1.isNull("Mma_A"));
    EXPECT_TRUE(tr1.isNull("Mma_nm"));
}

TEST_F(CalculatedFields, AZeroWettedLengthOrAMissingBalanceLeavesThePressureNull) {
    // A null Balance1 leaves only the second balance's pressure and tension null. The first
    // balance is still computed.
    isothermRow(exp->TblTr0Res, -0.0003924, QVariant());
    EXPECT_TRUE(exp->TblTr0Res.isNull("Surface_pressure1"));
    EXPECT_TRUE(exp->TblTr0Res.isNull("Surface_tension1"));
    EXPECT_FALSE(exp->TblTr0Res.isNull("Surface_pressure0"));
    // Every result table follows a change of the set-up: trough 2's own balance is balance 2.
    isothermRow(exp->TblTr1Res, QVariant(), -0.0001);
    addRow(exp->TblDipLay, {{"Direction", true}, {"Trough", 1}});
    addRow(exp->TblDipRes, {{"Record_no", 1}, {"Layer", 0.0}, {"Balance0", -0.0003924}});
    ASSERT_FALSE(exp->TblTr1Res.isNull("Surface_pressure0"));
    ASSERT_FALSE(exp->TblDipRes.isNull("Surface_pressure0"));
    // Setting both wetted lengths to 0 must turn the pressure in every open result table to null,
    // in the current rows and in stored rows such as recordAt(0).
    exp->TblExp.edit();
    exp->TblExp.setValue("Bal0Wetted_length", 0.0);
    exp->TblExp.setValue("Bal1Wetted_length", 0.0);
    exp->TblExp.post();
    EXPECT_TRUE(exp->TblTr0Res.isNull("Surface_pressure0"));
    EXPECT_TRUE(exp->TblTr0Res.isNull("Surface_tension0"));
    EXPECT_TRUE(exp->TblTr0Res.recordAt(0).isNull("Surface_pressure0"));
    EXPECT_TRUE(exp->TblTr1Res.isNull("Surface_pressure0"));
    EXPECT_TRUE(exp->TblDipRes.isNull("Surface_pressure0"));
}

// Each layer measures its own trough's barrier: barrier 2 stands 20 mm short of barrier 1 all
// along the record, and in the row each layer's barrier stands 10 mm short of its start.
TEST_F(CalculatedFields, DippingRowsGiveTransferRatiosAgainstTheCurrentLayer) {
    struct Case {
        const char* what;
        int trough;
        QVariant barrier1_m;
        double start_mm;   // BarrierStart of the layer
        double barrier_mm; // the trough's barrier in the row
        double atDepth_mm; // the trough's barrier when the layer was 2 mm shorter
    };
    const Case cases[] = {
        {"trough 1 alone", 1, QVariant(), 60, 50, 52.5},
        {"trough 1 beside barrier 2", 1, 0.03, 60, 50, 52.5},
        {"trough 2 beside barrier 1", 2, 0.03, 40, 30, 32.5},
    };
    // Each row is a layer position followed by barrier 1 and barrier 2 in metres. With averaging 2
    // and layer 12, y = 10 falls halfway between the rows for 8 and 12. That gives (0.055 + 0.050)
    // / 2 → 52.5 for trough 1 and (0.035 + 0.030) / 2 → 32.5 for trough 2.
    exp->DataToCalcRows = {
        {0, 0.060, 0.040}, {4, 0.058, 0.038}, {8, 0.055, 0.035}, {12, 0.050, 0.030}};
    int layerNo = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        addRow(exp->TblDipLay, {{"LayerNo", layerNo},
                                {"Direction", true},
                                {"LowerLimit", -20.0},
                                {"Trough", c.trough},
                                {"BarrierStart", c.start_mm}});
        // Posting a layer numbers it from 1 in the order added and spells its direction as text.
        EXPECT_EQ(exp->TblDipLay.value("LayerNoCalc").toInt(), ++layerNo);
        EXPECT_EQ(exp->TblDipLay.value("DirAsTxt").toString(), "Up");
        // Record_no matches the layer just added. Barrier1 is null in the first case, so that
        // barrier's mm and speed fields stay null.
        addRow(exp->TblDipRes, {{"Record_no", layerNo},
                                {"Layer", 0.012},
                                {"Layer_mm", 12.0},
                                {"Depth_mm", 10.0},
                                {"Barrier0", 0.05},
                                {"Barrier0_spd", 0.0001},
                                {"Barrier1", c.barrier1_m},
                                {"Barrier1_spd", 0.0002},
                                {"Balance0", -0.0003924}});
        const db::Table& r = exp->TblDipRes;
        EXPECT_NEAR(value(r, "Surface_pressure0"), 10.0, 1e-9);
        EXPECT_TRUE(r.isNull("Surface_pressure1"));
        EXPECT_EQ(r.isNull("Barrier1_mm"), c.barrier1_m.isNull());
        EXPECT_NEAR(value(r, "Barrier0_spd_mm_min"), 6.0, 1e-9);
        if (!c.barrier1_m.isNull()) {
            EXPECT_NEAR(value(r, "Barrier1_mm"), 30.0, 1e-9);
            EXPECT_NEAR(value(r, "Barrier1_spd_mm_min"), 12.0, 1e-9);
        }
        EXPECT_NEAR(value(r, "Trough0_area_cm"), 168.0, 1e-9);
        EXPECT_NEAR(value(r, "Mma0_A"), 168.0 / 6.023, 1e-9);
        if (!c.barrier1_m.isNull()) {
            EXPECT_NEAR(value(r, "Mma1_A"), 198.0 / 3.0115, 1e-9); // 24300 - 75 x 2 x 30
        }
        // Up stroke: C = A(20) - A(10) = 1040 - 520 on a rectangle of perimeter 52.
        EXPECT_NEAR(value(r, "CumTR"), 75.0 * 2 * (c.barrier_mm - c.start_mm) / 520, 1e-9);
        // C1 = A(12) - A(10) = 104.
        EXPECT_NEAR(value(r, "TR"), 2 * 75.0 * (c.barrier_mm - c.atDepth_mm) / 104, 1e-9);
        // Transfer divides the swept area by A(20), which is 1040, the rectangle coated to the
        // lower limit of 20 mm. For trough 1 that is 150 × (50 - 60) / 1040.
        EXPECT_NEAR(value(r, "Transfer"), 2 * 75.0 * (c.barrier_mm - c.start_mm) / 1040, 1e-9);
    }

    // The averaging length: LBDipPar's for dipping, LBAltPar's for alternate dipping, else 2.
    exp->TblDipPar.edit();
    // The two averaging lengths differ, so each call below shows which table it reads. Every call
    // lands on y = 10: 14 - 4 for dipping, 16 - 6 for alternate dipping, and 12 minus the default
    // 2 for the isotherm.
    exp->TblDipPar.setValue("Averaging", 4.0);
    exp->TblDipPar.post();
    exp->TblAltPar.edit();
    exp->TblAltPar.setValue("Averaging", 6.0);
    exp->TblAltPar.post();
    EXPECT_NEAR(exp->BarrierAtDepth(1, kDippingProgram, 14), 52.5, 1e-9);
    EXPECT_NEAR(exp->BarrierAtDepth(1, kAlternateDippingProgram, 16), 52.5, 1e-9);
    EXPECT_NEAR(exp->BarrierAtDepth(1, kIsothermProgram, 12), 52.5, 1e-9);
}

TEST_F(CalculatedFields, AnAbsentBarrierCountsAsZeroAndHorizontalLiftingUsesTheFace) {
    addRow(exp->TblDipLay, {{"LayerNo", 1},
                            {"Direction", false},
                            {"LowerLimit", -20.0},
                            {"Trough", 1},
                            {"BarrierStart", 60.0}});
    // Direction false is spelled "Down".
    EXPECT_EQ(exp->TblDipLay.value("DirAsTxt").toString(), "Down");
    addRow(exp->TblDipRes, {{"Record_no", 1},
                            {"Layer", 0.01},
                            {"Layer_mm", 10.0},
                            {"Depth_mm", 10.0},
                            {"Barrier1", 0.03}});
    const db::Table& r = exp->TblDipRes;
    // Trough 1's barrier is absent: B = 0; k comes from barrier 2; down stroke: C = A(10).
    EXPECT_NEAR(value(r, "CumTR"), 75.0 * 2 * (0 - 60) / 520, 1e-9);
    // The DataToCalcRows list is empty in this test, so the barrier at depth gives 0 and the swept
    // difference is 0.
    EXPECT_NEAR(value(r, "TR"), 0.0, 1e-12); // no barrier history
    exp->TblDipPar.edit();
    exp->TblDipPar.setValue("Horizontal", true);
    exp->TblDipPar.post();
    // Horizontal lifting divides by the 25 × 40 face instead of the immersed sides.
    EXPECT_NEAR(value(r, "CumTR"), 75.0 * 2 * (0 - 60) / 1000, 1e-9); // face 25 x 40
    EXPECT_NEAR(value(r, "Transfer"), value(r, "CumTR"), 1e-12);
    // With a horizontal substrate, Transfer equals CumTR and TR is not computed.
    EXPECT_TRUE(r.isNull("TR"));
}

TEST_F(CalculatedFields, ARowWithoutBarriersHasNoTransfer) {
    addRow(exp->TblDipLay,
           {{"Direction", true}, {"LowerLimit", -20.0}, {"Trough", 1}, {"BarrierStart", 60.0}});
    addRow(exp->TblDipRes,
           {{"Record_no", 1}, {"Layer", 0.0}, {"Layer_mm", 0.0}, {"Depth_mm", 0.0}});
    const db::Table& r = exp->TblDipRes;
    // Neither barrier is given, so the factor is 0 and CumTR is 0 rather than null.
    EXPECT_NEAR(value(r, "CumTR"), 0.0, 1e-12); // k = 0
    EXPECT_TRUE(r.isNull("Transfer"));          // not immersed: nothing more
    EXPECT_TRUE(r.isNull("TR"));
}

TEST_F(DMExpTest, TheSchemasChecksGuardTheSettingsAndTheExperimentRow) {
    start();
    exp->LoadParameters();
    db::Table& dev = exp->TblDev;
    dev.edit();
    // An out-of-range value throws when it is set, not when the row is posted, and the field keeps
    // its previous value.
    EXPECT_THROW(dev.setValue("SampleInterval", 1000), db::DbError);
    EXPECT_THROW(dev.setValue("MaxGraphPoints", 99), db::DbError);
    EXPECT_EQ(dev.value("SampleInterval").toInt(), 1);
    EXPECT_EQ(dev.value("MaxGraphPoints").toInt(), 2000);
    dev.cancel();
    db::Table& dip = exp->TblDipPar;
    dip.edit();
    EXPECT_THROW(dip.setValue("LowerLimit", 5.0), db::DbError);
    EXPECT_DOUBLE_EQ(dip.value("LowerLimit").toDouble(), -20);
    dip.cancel();

    db::Table& e = exp->TblExp;
    e.append();
    e.setValue("User", "anna");
    // A missing required field throws at post. The table stays in Insert state, so the row can be
    // completed and posted again.
    EXPECT_THROW(e.post(), db::DbError); // Name is required
    EXPECT_EQ(e.state(), db::TableState::Insert);
    e.setValue("Name", "Stearic");
    e.post();
    EXPECT_EQ(e.recordCount(), 1);
}

TEST_F(DMExpTest, AFileNameTooLongForTheIndexIsRefusedBeforeAnythingIsCreated) {
    // A folder the Users table can hold (128 characters) whose file name the index cannot.
    const QString base = QString::fromStdString(test::scratchDir("long").string());
    // The folder name is padded with 'x' to 115 characters after base and its slash, 116 in all.
    // The file name then adds "/LB", 17 digits and ".abs", which is 24 more.
    const QString deep = base + '/' + QString(115 - base.size(), 'x');
    ASSERT_TRUE(QDir().mkpath(deep));
    start({{"anna", ""}, {"bert", deep}});
    fillExperiment("anna");
    exp->MakeExperimentFileName();
    const QString fitting = exp->experimentFileName();
    fillExperiment("bert");
    // Building the name throws before anything is created, and the previously computed name stays
    // the current one.
    EXPECT_THROW(exp->MakeExperimentFileName(), db::DbError);
    EXPECT_EQ(exp->experimentFileName(), fitting);
}

TEST_F(DMExpTest, AnIndexMadeByTheAnalysisProgramKeepsItsOwnIndexes) {
    installCommonData();
    db::TableDef analysis = tableDef("LBExpBrw");
    // The analysis program's index table uses IxBySubphase in place of IxBySubstrate.
    for (db::IndexDef& index : analysis.indexes) {
        if (index.name == "IxBySubstrate")
            index = {"IxBySubphase", {"Subphase"}, false};
    }
    {
        // Creates the browse file with the altered table inside a block, so it is closed before
        // the modules open it.
        db::Database browse("LBExpBrowse", commonDataPath() + "LBExpBrowse.abs");
        browse.create();
        browse.createTable(analysis);
    }
    common.emplace();
    exp.emplace(*common);
    exp->LoadParameters();
    fillExperiment();
    exp->MakeExperimentFileName();
    exp->AddBrowseRow();
    const auto names =
        rawQuery(commonDataPath() + "LBExpBrowse.abs",
                 "SELECT name FROM sqlite_master WHERE type = 'index' ORDER BY name");
    QStringList indexes;
    for (const QVariantList& row : names)
        indexes << row[0].toString();
    // Adding a row keeps the existing index set: IxBySubphase stays, and IxBySubstrate is not
    // added.
    EXPECT_TRUE(indexes.contains("IxBySubphase"));
    EXPECT_FALSE(indexes.contains("IxBySubstrate"));
    EXPECT_EQ(indexRows().size(), 1u);
}
