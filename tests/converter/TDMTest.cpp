// The data module: each old experiment becomes a file of its own with exactly its tables, in
// the converter's layout, its values as the old tables hold them; a failure leaves no file
// behind; the lookup tables go into "LBCommonData.abs" in one piece.

#include "converter/data/TDM.h"
#include "converter/data/Mirror.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Sql.h"
#include "platform/paradox/ParadoxError.h"
#include "tests/converter/OldTables.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

using namespace qdx;
using namespace qdx::convdata;
using namespace qdx::convdata::testing;

namespace {

using Rows = std::vector<QVariantList>;

const QVariant kA = qint64(kIsothermId);
const QVariant kB = qint64(kDippingId);

Rows query(const QString& file, const QString& statement) {
    db::Database database("Check", file);
    database.open(db::Database::Access::ReadOnly);
    QSqlQuery q = db::sql::exec(database.connection(), statement);
    Rows rows;
    while (q.next()) {
        QVariantList row;
        for (int i = 0; i < q.record().count(); ++i)
            row << (q.isNull(i) ? QVariant() : q.value(i));
        rows.push_back(row);
    }
    return rows;
}

QStringList tablesOf(const QString& file) {
    db::Database database("Check", file);
    database.open(db::Database::Access::ReadOnly);
    return database.tableNames();
}

QStringList columnsOf(const QString& file, const QString& table) {
    QStringList names;
    for (const QVariantList& row :
         query(file, QString("SELECT name FROM pragma_table_info('%1')").arg(table)))
        names << row[0].toString();
    return names;
}

class Converter : public ::testing::Test {
protected:
    void SetUp() override { folder = makeAliasFolder(options()); }
    virtual OldTablesOptions options() const { return {}; }

    int rowOf(std::int64_t ms) {
        for (int i = 0; i < dm->Exp().recordCount(); ++i) {
            if (dm->Exp().recordAt(i).value("TimeStamp").toDouble() == double(ms))
                return i;
        }
        return -1;
    }
    QString convert(std::int64_t ms) {
        dm->goToExperiment(rowOf(ms));
        const QString file = dm->experimentFileName(out);
        dm->ConvertExperiment(file);
        return file;
    }

    QString folder;
    QString out = scratchFolder("out") + '/';
    std::unique_ptr<Mirror> mirror;
    std::unique_ptr<TDM> dm;

    void start() {
        mirror = std::make_unique<Mirror>(folder);
        dm = std::make_unique<TDM>(*mirror);
    }
    void TearDown() override {
        dm.reset();
        mirror.reset();
    }
};

TEST_F(Converter, ListsTheOldExperimentsInTimeStampOrderWithTheirUsers) {
    start();
    ASSERT_EQ(dm->Exp().recordCount(), 3);
    EXPECT_EQ(dm->Exp().recordAt(0).value("Date").toString(), "2004-03-05 06:07:08");
    EXPECT_EQ(dm->Exp().recordAt(0).value("User").toString(), "ann");
    EXPECT_EQ(dm->Exp().recordAt(1).value("User").toString(), "O'Brien");
    EXPECT_TRUE(dm->Exp().recordAt(2).isNull("User"));
    EXPECT_EQ(dm->QUsers(), QStringList({"ann", "O'Brien"}));
}

TEST_F(Converter, AnIsothermBecomesAFileOfItsOwnTablesOnly) {
    start();
    const QString file = convert(kIsothermMs);
    EXPECT_EQ(QFileInfo(file).fileName(), "LB20040305060708009.abs");
    EXPECT_EQ(tablesOf(file), QStringList({"LBExp", "LBTr0Res", "LBTr0Par", "LBTr1Par", "LBCalc"}));

    const QStringList expColumns = columnsOf(file, "LBExp");
    EXPECT_EQ(expColumns.size(), 37);
    EXPECT_EQ(expColumns.last(), "Compression_type");
    const Rows exp = query(file, "SELECT Exp_ID, ExpDate, Name, Comments, Symmetric_compression, "
                                 "Bal0Wetted_length, User FROM LBExp");
    ASSERT_EQ(exp.size(), 1u);
    EXPECT_EQ(exp[0][0].toLongLong(), 20040305060708009);
    EXPECT_NEAR(exp[0][1].toDouble(), 38051.254953807875, 1e-8);
    EXPECT_EQ(exp[0][2].toString(), isothermName());
    EXPECT_EQ(exp[0][3].toString(), isothermComments());
    EXPECT_EQ(exp[0][4].toInt(), 1);
    EXPECT_EQ(exp[0][5].toDouble(), 39.24);
    EXPECT_EQ(exp[0][6].toString(), "ann");

    EXPECT_EQ(query(file, "SELECT Exp_ID, Record_no, Balance1 FROM LBTr0Res ORDER BY rowid"),
              (Rows{{kA, 3, 0.00001}, {kA, 1, QVariant()}, {kA, 2, 0.00002}}));
    EXPECT_EQ(query(file, "SELECT WaitBefore, CompType, Exp_ID FROM LBTr0Par"),
              (Rows{{0.0, 1, kA}}));
    EXPECT_EQ(query(file, "SELECT CompType FROM LBTr1Par"), (Rows{{2}}));
    EXPECT_EQ(columnsOf(file, "LBTr0Par").size(), 21);
    EXPECT_EQ(columnsOf(file, "LBTr0Par")[12], "WaitBefore");
    EXPECT_EQ(query(file, "SELECT Exp_ID, Header_ID, Value FROM LBCalc ORDER BY rowid"),
              (Rows{{kA, 1, 42.5}, {kA, 2, -0.75}}));
}

TEST_F(Converter, ADippingExperimentGetsItsLayersRowsAndParameters) {
    start();
    // After another experiment: nothing of that one's is carried over.
    convert(kIsothermMs);
    const QString file = convert(kDippingMs);
    EXPECT_EQ(tablesOf(file), QStringList({"LBExp", "LBTr0Res", "LBTr1Res", "LBDipLay", "LBDipRes",
                                           "LBTr0Par", "LBTr1Par", "LBDipPar", "LBAltPar"}));
    const QStringList dipPar = columnsOf(file, "LBDipPar");
    EXPECT_EQ(dipPar.size(), 11);
    EXPECT_EQ(dipPar.last(), "Trough");
    EXPECT_EQ(query(file, "SELECT LayerNo, Direction FROM LBDipLay ORDER BY rowid"),
              (Rows{{0, 0}, {1, 1}}));
    EXPECT_EQ(query(file, "SELECT count(*), min(Exp_ID), max(Exp_ID) FROM LBDipRes"),
              (Rows{{2, kB, kB}}));
    EXPECT_EQ(query(file, "SELECT Exp_ID, Record_no FROM LBTr0Res"), (Rows{{kB, 1}}));
    EXPECT_EQ(query(file, "SELECT Exp_ID FROM LBTr0Par"), (Rows{{kB}}));
    EXPECT_EQ(query(file, "SELECT Exp_ID, NoOfLayers FROM LBDipPar"), (Rows{{kB, 2}}));
    EXPECT_EQ(query(file, "SELECT AutoFile FROM LBAltPar"), (Rows{{"seq.txt"}}));
}

TEST_F(Converter, ConvertingOnlyReadsTheOldTables) {
    const auto before = QDir(folder).entryInfoList(QDir::Files);
    QStringList bytesBefore;
    for (const QFileInfo& f : before) {
        QFile file(f.filePath());
        file.open(QIODevice::ReadOnly);
        bytesBefore << QString::fromLatin1(file.readAll().toHex());
    }
    start();
    convert(kIsothermMs);
    convert(kDippingMs);
    QStringList bytesAfter;
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files)) {
        QFile file(f.filePath());
        file.open(QIODevice::ReadOnly);
        bytesAfter << QString::fromLatin1(file.readAll().toHex());
    }
    EXPECT_EQ(bytesAfter, bytesBefore);
}

TEST_F(Converter, AnExperimentWithoutUserCannotBeStaged) {
    start();
    try {
        dm->goToExperiment(rowOf(kNoUserMs));
        FAIL() << "staged without a user";
    } catch (const db::DbError& e) {
        EXPECT_TRUE(e.text().contains("User")) << e.text().toStdString();
    }
    EXPECT_FALSE(dm->stagedExpId());
    EXPECT_EQ(dm->memory().rowCount("LBExp"), 0);
    EXPECT_THROW(dm->ConvertExperiment(out + "LB1.abs"), db::DbError);
    EXPECT_TRUE(QDir(out).isEmpty());
}

TEST_F(Converter, AnExistingFileIsNeverTouched) {
    start();
    dm->goToExperiment(rowOf(kIsothermMs));
    const QString file = dm->experimentFileName(out);
    QFile existing(file);
    existing.open(QIODevice::WriteOnly);
    existing.write("earlier");
    existing.close();
    EXPECT_THROW(dm->ConvertExperiment(file), db::DbError);
    existing.open(QIODevice::ReadOnly);
    EXPECT_EQ(existing.readAll(), "earlier");
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden),
              QStringList({QFileInfo(file).fileName()}));
}

TEST_F(Converter, WhatAConversionThatDiedLeftUnderTheHiddenNameIsReplaced) {
    start();
    dm->goToExperiment(rowOf(kIsothermMs));
    const QString file = dm->experimentFileName(out);
    QFile left(out + ".~" + QFileInfo(file).fileName() + ".part");
    left.open(QIODevice::WriteOnly);
    left.write(QByteArray(4096, 'x'));
    left.close();
    dm->ConvertExperiment(file);
    EXPECT_EQ(tablesOf(file).size(), 5);
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden),
              QStringList({QFileInfo(file).fileName()}));
}

TEST_F(Converter, ACopyFailingMidwayLeavesNoFile) {
    start();
    dm->setBeforeTableCopy([](const QString& table) {
        if (table == "LBTr0Par")
            throw db::DbError("disk full");
    });
    EXPECT_THROW(convert(kIsothermMs), db::DbError);
    EXPECT_TRUE(QDir(out).entryList(QDir::Files | QDir::Hidden).isEmpty());
    dm->setBeforeTableCopy({});
    EXPECT_EQ(tablesOf(convert(kIsothermMs)).size(), 5);
}

TEST_F(Converter, AValueThatDoesNotFitItsFieldFailsTheExperimentAndNothingIsCut) {
    const struct {
        const char* file;
        const char* fields;
        QVariantList row;
        const char* expected;
    } cases[] = {
        {"LBTR0RES.DB",
         "Exp_ID:@ Status:S Record_no:I BamFile:A40 Time:N Balance0:N Balance1:N "
         "Barrier:N Barrier_spd:N Temperature:N Ph:N Surface_potential:N Adda:N",
         {stamp(kIsothermMs), 1, 1, QString(25, 'b'), 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
         "at most 24 characters"},
        {"LBTR0RES.DB",
         "Exp_ID:@ Status:S Record_no:I BamFile:A24 Time:N Balance0:N Balance1:N "
         "Barrier:N Barrier_spd:N Temperature:N Ph:N Surface_potential:N Adda:N",
         {stamp(kIsothermMs), QVariant(), 1, "x", 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
         "Field 'Status' must have a value"},
        {"LBDIPPAR.DB",
         "Exp_ID:@ UpperLimit:N SpdUp:N UpperDelay:N LowerLimit:N SpdDown:N "
         "LowerDelay:N NoOfLayers:S IgnoreFirst:N Averaging:N Trough:S",
         {stamp(kIsothermMs), 10.0, 5.0, 0.0, -20.0, 5.0, 0.0, 2, 2.0, 2.0, 7},
         "The allowed range is 0 to 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        TearDown();
        folder = scratchFolder();
        writeOldTables(folder);
        QFile::remove(folder + '/' + c.file);
        writeTable(folder, c.file, c.fields, {c.row});
        start();
        dm->goToExperiment(rowOf(kIsothermMs));
        try {
            dm->ConvertExperiment(dm->experimentFileName(out));
            FAIL() << "converted";
        } catch (const db::DbError& e) {
            EXPECT_TRUE(e.text().contains(c.expected)) << e.text().toStdString();
        }
        EXPECT_TRUE(QDir(out).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}

TEST_F(Converter, AMissingOldTableKeepsTheDataModuleFromStarting) {
    QFile::remove(folder + "/LBCALC.DB");
    Mirror m(folder);
    EXPECT_THROW(TDM d(m), paradox::ParadoxError);
}

TEST_F(Converter, CommonDataReplacesTheSevenTablesWithDataPathInUsers) {
    start();
    const QString common = scratchFolder("common") + '/';
    {
        db::Database earlier("Earlier", common + "LBCommonData.abs");
        earlier.create();
        db::sql::exec(earlier.connection(), "CREATE TABLE Users (User TEXT)");
        db::sql::exec(earlier.connection(), "INSERT INTO Users VALUES ('gone')");
        db::sql::exec(earlier.connection(), "CREATE TABLE Notes (Text TEXT)");
    }
    dm->SaveCommonData(common);
    const QString file = common + "LBCommonData.abs";
    QStringList tables = tablesOf(file);
    tables.sort();
    EXPECT_EQ(tables, QStringList({"Additions", "Notes", "Probes", "Subphases", "Substances",
                                   "Substrates", "Troughs", "Users"}));
    EXPECT_EQ(columnsOf(file, "Users"), QStringList({"User", "DataPath"}));
    EXPECT_EQ(query(file, "SELECT User, DataPath FROM Users ORDER BY rowid"),
              (Rows{{"ann", QVariant()}, {"O'Brien", QVariant()}}));
    EXPECT_EQ(query(file, "SELECT Substance, MW FROM Substances ORDER BY rowid"),
              (Rows{{"Stearic", 284.48}, {"Behenic", 340.6}}));
    EXPECT_EQ(query(file, "SELECT count(*) FROM Troughs"), (Rows{{2}}));
    // The old key is the table's key.
    EXPECT_EQ(query(file, "SELECT name FROM pragma_table_info('Probes') WHERE pk > 0"),
              (Rows{{"Probe"}}));
    EXPECT_EQ(query(file, "SELECT name FROM pragma_index_list('Probes') WHERE origin = 'c'"),
              Rows{});

    // A second export replaces, and DataPath stays one column.
    dm->SaveCommonData(common);
    EXPECT_EQ(columnsOf(file, "Users"), QStringList({"User", "DataPath"}));
}

// The converter on old tables written with one option on.
template <bool OldTablesOptions::*option> class ConverterWith : public Converter {
    OldTablesOptions options() const override {
        OldTablesOptions o;
        o.*option = true;
        return o;
    }
};
using ConverterWithDataPath = ConverterWith<&OldTablesOptions::usersWithDataPath>;

TEST_F(ConverterWithDataPath, OldUsersWithDataPathKeepTheirColumnOnce) {
    start();
    const QString common = scratchFolder("common") + '/';
    dm->SaveCommonData(common);
    EXPECT_EQ(columnsOf(common + "LBCommonData.abs", "Users"), QStringList({"User", "DataPath"}));
    EXPECT_EQ(query(common + "LBCommonData.abs", "SELECT DataPath FROM Users ORDER BY rowid"),
              (Rows{{"/data/ann"}, {QVariant()}}));
}

using ConverterWithLookupIndexes = ConverterWith<&OldTablesOptions::lookupIndexes>;

TEST_F(ConverterWithLookupIndexes, CommonDataCarriesTheKeyAndEverySecondaryIndex) {
    start();
    const QString common = scratchFolder("common") + '/';
    dm->SaveCommonData(common);
    const QString file = common + "LBCommonData.abs";
    const struct {
        const char* table;
        const char* key;
        Rows indexes; // name, then its columns in order
    } cases[] = {
        {"Substances",
         "Substance",
         {{"Substances_ByWeight", "MW"}, {"Substances_ByWeight", "Density"}}},
        {"Substrates", "Substrate", {{"Substrates_Sfe", "Sfe"}}},
        {"Troughs", "Trough", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            query(file,
                  QString("SELECT name FROM pragma_table_info('%1') WHERE pk > 0").arg(c.table)),
            (Rows{{c.key}}))
            << c.table;
        EXPECT_EQ(query(file, QString("SELECT l.name, i.name FROM pragma_index_list('%1') l, "
                                      "pragma_index_info(l.name) i WHERE l.origin = 'c' "
                                      "ORDER BY l.name, i.seqno")
                                  .arg(c.table)),
                  c.indexes)
            << c.table;
    }
    EXPECT_EQ(query(file, "SELECT Substance FROM Substances ORDER BY rowid"),
              (Rows{{"Stearic"}, {"Behenic"}}));
}

TEST_F(Converter, ACommonDataFileThatDoesNotOpenIsKept) {
    start();
    const QString common = scratchFolder("common") + '/';
    QFile broken(common + "LBCommonData.abs");
    broken.open(QIODevice::WriteOnly);
    broken.write(QByteArray(4096, 'x'));
    broken.close();
    EXPECT_THROW(dm->SaveCommonData(common), db::DbError);
    broken.open(QIODevice::ReadOnly);
    EXPECT_EQ(broken.readAll(), QByteArray(4096, 'x'));
}

} // namespace
