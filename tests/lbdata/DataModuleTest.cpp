#include "lbcontrol/data/TDMExp.h"
#include "lbcontrol/data/TLBDataModule.h"
#include "platform/db/DbError.h"
#include "platform/ini/IniFile.h"
#include "tests/lbdata/LBTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace qdx;
using namespace qdx::lbdata;
using namespace qdx::lbdata::testing;

namespace {

// Replaces the whole INI with the given text. The open result is not checked, so each caller
// creates the program root before calling this.
void writeIni(const QByteArray& text) {
    QFile f(programRoot() + "Quorlan.INI");
    f.open(QIODevice::WriteOnly);
    f.write(text);
}

} // namespace

// Folder names come from the [Data] section. The "with delimiter" case shows that section and key
// names match without regard to case. An empty or missing value falls back to a folder under the
// root. Backslashes become slashes, and repeated trailing slashes collapse to one, so "/lb/data//"
// becomes "/lb/data/".
TEST(LBDataModule, FoldersComeFromTheIniWithOneTrailingDelimiter) {
    QDir().mkpath(programRoot());
    const QString root = programRoot();
    struct Case {
        const char* what;
        const char* ini; // nullptr: no file
        QString measured;
        QString bam;
    } cases[] = {
        {"no file", nullptr, root + "MeasuredData/", root + "BamImages/"},
        {"key missing", "[Data]\nBamDataPath=/lb/bam\n", root + "MeasuredData/", "/lb/bam/"},
        {"empty value", "[Data]\nMeasuredDataPath=\n", root + "MeasuredData/", root + "BamImages/"},
        {"without delimiter", "[Data]\nMeasuredDataPath=/lb/data\n", "/lb/data/",
         root + "BamImages/"},
        {"with delimiter", "[data]\nmeasureddatapath=/lb/data/\n", "/lb/data/",
         root + "BamImages/"},
        {"two delimiters", "[Data]\nMeasuredDataPath=/lb/data//\n", "/lb/data/",
         root + "BamImages/"},
        {"backslashes", "[Data]\nMeasuredDataPath=\\lb\\data\\\n", "/lb/data/",
         root + "BamImages/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Resolution writes its results back to the INI, so the file is removed on every pass;
        // otherwise a case would read the values the previous case wrote.
        QFile::remove(root + "Quorlan.INI");
        if (c.ini)
            writeIni(c.ini);
        const LBFolders f = resolveLBFolders();
        EXPECT_EQ(f.programRoot, root);
        EXPECT_EQ(f.commonDataPath, root + "CommonData/");
        EXPECT_EQ(f.measuredDataPath, c.measured);
        EXPECT_EQ(f.bamDataPath, c.bam);
        EXPECT_EQ(f.oscDataPath, root + "OscBrrData/");
        // The "?" default only appears for a missing key. These checks therefore show that every
        // resolved folder is written to the file, even in the "no file" case.
        const IniFile ini(root + "Quorlan.INI");
        EXPECT_EQ(ini.readString("Data", "MeasuredDataPath", "?"), c.measured);
        EXPECT_EQ(ini.readString("Data", "BamDataPath", "?"), c.bam);
        EXPECT_EQ(ini.readString("Data", "OscDataPath", "?"), root + "OscBrrData/");
    }
}

// Started from a folder that holds folders of the same names, a program still finds its data
// below its root; the file keeps the relative values as they were written.
TEST(LBDataModule, RelativeIniFoldersLieBelowTheProgramRootWhereverTheProgramStarted) {
    QDir().mkpath(programRoot());
    const QString root = programRoot();
    const QString elsewhere = QString::fromStdString(test::scratchDir("started-here").string());
    // These folders match the relative INI values, so the test would catch a lookup that resolves
    // against the start folder instead of the root.
    QDir().mkpath(elsewhere + "/Data/Measured");
    QDir().mkpath(elsewhere + "/Osc");
    writeIni("[Data]\nMeasuredDataPath=Data\\Measured\nOscDataPath=./Osc/\n");
    const StartFolder here(elsewhere);
    const LBFolders f = resolveLBFolders();
    EXPECT_EQ(f.measuredDataPath, root + "Data/Measured/");
    EXPECT_EQ(f.oscDataPath, root + "Osc/");
    EXPECT_EQ(f.bamDataPath, root + "BamImages/");
    const IniFile ini(root + "Quorlan.INI");
    // The written value is still relative, but backslashes become slashes and a trailing delimiter
    // is added: "Data\Measured" is stored as "Data/Measured/".
    EXPECT_EQ(ini.readString("Data", "MeasuredDataPath", "?"), "Data/Measured/");
    EXPECT_EQ(ini.readString("Data", "OscDataPath", "?"), "./Osc/");
}

TEST(LBDataModule, AnIniThatCannotBeWrittenFailsTheStart) {
    // With no program root, the INI cannot be written, so resolution throws and leaves no file.
    EXPECT_FALSE(QDir(programRoot()).exists());
    EXPECT_THROW(resolveLBFolders(), std::runtime_error);
    EXPECT_FALSE(QFile::exists(programRoot() + "Quorlan.INI"));
}

TEST(LBDataModule, AMissingCommonDatabaseFailsTheStartAndIsNotCreated) {
    QDir().mkpath(commonDataPath());
    // Only the folder exists, so opening the database must throw rather than create an empty one.
    EXPECT_THROW(TLBDataModule(), db::DbError);
    EXPECT_FALSE(QFile::exists(commonDataPath() + "LBCommonData.abs"));
}

TEST(LBDataModule, OpensTheSevenLookupTables) {
    installCommonData({{"anna", ""}, {"bert", "/lb/bert"}});
    TLBDataModule dm;
    EXPECT_TRUE(dm.dbLBCommonData.isOpen());
    for (const db::Table* t : {&dm.TblUsers, &dm.TblTroughs, &dm.TblProbes, &dm.TblSubphases,
                               &dm.TblAdditions, &dm.TblSubstances, &dm.TblSubstrates})
        EXPECT_TRUE(t->isActive()) << t->tableName().toStdString();
    EXPECT_EQ(dm.TblUsers.recordCount(), 2);
    // The troughs data source is bound to the troughs table of the same module.
    EXPECT_EQ(dm.DSTroughs.table(), &dm.TblTroughs);
    EXPECT_EQ(dm.measuredDataPath(), programRoot() + "MeasuredData/");
}

TEST(LBDataModule, AFirstInstallationGetsItsFoldersAndAnEmptyCommonDatabaseOnce) {
    // seedProgramRoot returns the root it seeded and creates all four data folders.
    EXPECT_EQ(seedProgramRoot(), programRoot());
    for (const char* folder : {"CommonData", "MeasuredData", "BamImages", "OscBrrData"})
        EXPECT_TRUE(QDir(programRoot() + folder).exists()) << folder;
    {
        TLBDataModule dm;
        EXPECT_TRUE(dm.TblTroughs.isEmpty());
        dm.TblTroughs.append();
        dm.TblTroughs.setValue("Trough", "Standard");
        dm.TblTroughs.setValue("Width", 75.0);
        dm.TblTroughs.setValue("Area", 24300.0);
        dm.TblTroughs.post();
    }
    // A database that already exists is kept, so the trough posted above is still the only row.
    seedProgramRoot(); // an installed database is kept with its rows
    TLBDataModule dm;
    EXPECT_EQ(dm.TblTroughs.recordCount(), 1);
}

namespace {

FirstRows someFirstRows() {
    FirstRows rows;
    // Two entries name "Troughs", so that table gets two rows in the order listed; first()
    // therefore finds "Small".
    rows.lookups = {{"Users", {{"User", "anna"}}},
                    {"Troughs", {{"Trough", "Small"}, {"Width", 50.0}, {"Area", 9000.0}}},
                    {"Troughs", {{"Trough", "Large"}, {"Width", 75.0}, {"Area", 24300.0}}}};
    rows.experiment = {{"User", "anna"}, {"Name", "Last"}, {"Substance1_conc", 2.0}};
    return rows;
}

} // namespace

TEST(LBDataModule, AFirstInstallationGetsItsRowsAndALastUsedExperimentToStartFrom) {
    seedProgramRoot(someFirstRows());
    TLBDataModule dm;
    EXPECT_EQ(dm.TblUsers.recordCount(), 1);
    ASSERT_EQ(dm.TblTroughs.recordCount(), 2);
    dm.TblTroughs.first();
    EXPECT_EQ(dm.TblTroughs.value("Trough").toString(), "Small");
    EXPECT_EQ(dm.TblTroughs.value("Area").toDouble(), 9000);
    TDMExp exp(dm);
    // The experiment row from someFirstRows is what LoadParameters reads back. Tr0Par and DipPar
    // were not seeded, so they hold 20 and -20.
    ASSERT_TRUE(exp.LoadParameters());
    EXPECT_EQ(exp.TblExp.value("Substance1_conc").toDouble(), 2);
    EXPECT_EQ(exp.TblExp.value("User").toString(), "anna");
    // The parameter tables the store lacks start from their defaults.
    EXPECT_EQ(exp.TblTr0Par.value("TargetFwd").toDouble(), 20);
    EXPECT_EQ(exp.TblDipPar.value("LowerLimit").toDouble(), -20);
}

TEST(LBDataModule, AnExistingParameterStoreOrCommonDatabaseIsNeverTouched) {
    QDir().mkpath(commonDataPath());
    {
        // A parameter store holding only LBTr0Par; seeding must not add LBExp to it.
        db::Database store("LBParameters", commonDataPath() + "LBParameters.abs");
        store.create();
        store.createTable(tableDef("LBTr0Par"));
    }
    seedProgramRoot(someFirstRows());
    EXPECT_TRUE(rawQuery(commonDataPath() + "LBParameters.abs",
                         "SELECT name FROM sqlite_master WHERE name = 'LBExp'")
                    .empty());
    FirstRows more = someFirstRows();
    more.lookups.push_back({"Users", {{"User", "bert"}}});
    // The extra user is not added, because the common database already exists.
    seedProgramRoot(more);
    EXPECT_EQ(rawQuery(commonDataPath() + "LBCommonData.abs", "SELECT User FROM Users").size(), 1u);
}

TEST(LBDataModule, AFirstInstallationThatFailsLeavesNoCommonDatabaseBehind) {
    FirstRows bad = someFirstRows();
    // The misspelled field name "Widht" makes the insert fail. The failed seed must leave the
    // folder empty, so that a later seed starts over and writes both troughs.
    bad.lookups.push_back({"Troughs", {{"Trough", "No width"}, {"Widht", 75.0}}});
    EXPECT_THROW(seedProgramRoot(bad), db::DbError);
    EXPECT_EQ(QDir(commonDataPath()).entryList(QDir::Files), QStringList());
    seedProgramRoot(someFirstRows());
    TLBDataModule dm;
    EXPECT_EQ(dm.TblTroughs.recordCount(), 2);
}
