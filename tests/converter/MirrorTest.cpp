// The mirror holds each old table under its name with its rows in stored order, NULLs and
// texts intact, the Paradox types beside the columns, in a private file that goes with it.

#include "converter/data/Mirror.h"
#include "platform/db/Sql.h"
#include "platform/paradox/ParadoxError.h"
#include "tests/converter/OldTables.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

using namespace qdx::convdata;
using namespace qdx::convdata::testing;
using qdx::paradox::FieldType;

namespace {

// Runs the statement on the mirror's connection and collects each row's values. SQL NULL becomes
// an invalid QVariant, so it compares equal to QVariant() in the expectations.
std::vector<QVariantList> rows(Mirror& mirror, const QString& statement) {
    QSqlQuery q = qdx::db::sql::exec(mirror.database().connection(), statement);
    std::vector<QVariantList> result;
    while (q.next()) {
        QVariantList row;
        for (int i = 0; i < q.record().count(); ++i)
            row << (q.isNull(i) ? QVariant() : q.value(i));
        result.push_back(row);
    }
    return result;
}

// A fresh scratch folder filled with the standard old tables.
QString folderWithTables() {
    const QString folder = scratchFolder();
    writeOldTables(folder);
    return folder;
}

TEST(Mirror, KeepsRowsInStoredOrderWithNullsAndTheirParadoxTypes) {
    Mirror mirror(folderWithTables());
    // load returns the name under which the mirror holds the table.
    EXPECT_EQ(mirror.load("LBTr0Res"), "LBTr0Res");
    // ORDER BY rowid gives insertion order. The rows therefore come back as they are stored in
    // LBTR0RES.DB (record 3, the dipping row, record 1, record 2), not sorted. Timestamps arrive
    // as double and Short fields as qint64.
    EXPECT_EQ(rows(mirror, "SELECT Exp_ID, Record_no, Balance1 FROM LBTr0Res ORDER BY rowid"),
              (std::vector<QVariantList>{{double(kIsothermMs), qint64(3), 0.00001},
                                         {double(kDippingMs), qint64(1), QVariant()},
                                         {double(kIsothermMs), qint64(1), QVariant()},
                                         {double(kIsothermMs), qint64(2), 0.00002}}));
    // The columns are found by a lowercase name. The 13 columns match the 13 fields the table was
    // written with.
    const std::vector<MirrorColumn> columns = mirror.columns("lbtr0res");
    ASSERT_EQ(columns.size(), 13u);
    EXPECT_EQ(columns[0].name, "Exp_ID");
    EXPECT_EQ(columns[0].type, FieldType::Timestamp);
    EXPECT_EQ(columns[0].sqlType, "REAL");
    EXPECT_EQ(columns[1].type, FieldType::Short);
    EXPECT_EQ(columns[1].sqlType, "INTEGER");
    EXPECT_EQ(columns[12].name, "BamFile");
    EXPECT_EQ(columns[12].type, FieldType::Alpha);
    // The size comes from the A24 in the field list.
    EXPECT_EQ(columns[12].size, 24);
    EXPECT_EQ(rows(mirror, "SELECT type FROM pragma_table_info('LBTr0Res') WHERE name = 'BamFile'"),
              (std::vector<QVariantList>{{"TEXT"}}));
    // The only index is one on Exp_ID, named after the table and that field.
    EXPECT_EQ(rows(mirror, "SELECT name FROM pragma_index_list('LBTr0Res')"),
              (std::vector<QVariantList>{{"LBTr0Res_Exp_ID"}}));
}

TEST(Mirror, ReadsTextsFromTheTablesCodePageAndMemosWhole) {
    Mirror mirror(folderWithTables());
    // LBExp is written with code page 850.
    mirror.load("LBExp");
    EXPECT_EQ(
        rows(mirror,
             QString("SELECT Name, Comments FROM LBExp WHERE TimeStamp = %1").arg(kIsothermMs)),
        (std::vector<QVariantList>{{isothermName(), isothermComments()}}));
    // The comments are a 30-character phrase repeated ten times, which is longer than the 240
    // given as the memo's size, so reading it whole needs the memo file.
    EXPECT_EQ(isothermComments().size(), 300);
}

TEST(Mirror, CopiesBinaryFieldsByteForByte) {
    const QString folder = scratchFolder();
    // The bytes include a zero byte and high bytes, and the blob is longer than its declared 10.
    // The second row checks that NULL stays NULL for both types.
    const QByteArray bytes("\x00\x01\xFE\xFF", 4);
    const QByteArray blob = QByteArray(300, '\x7F') + bytes;
    writeTable(folder, "BIN.DB", "Id:I Raw:Y4 Picture:B10",
               {{1, bytes, blob}, {2, QVariant(), QVariant()}});
    Mirror mirror(folder);
    mirror.load("Bin");
    EXPECT_EQ(
        rows(mirror, "SELECT Id, Raw, Picture FROM Bin ORDER BY Id"),
        (std::vector<QVariantList>{{qint64(1), bytes, blob}, {qint64(2), QVariant(), QVariant()}}));
}

TEST(Mirror, FindsTablesWithoutRegardToCaseAndDropsTheDbEnding) {
    Mirror mirror(folderWithTables());
    // The .db ending is dropped, but the case is kept as it was asked for ("users" stays "users").
    EXPECT_EQ(mirror.load("Probes.db"), "Probes");
    EXPECT_TRUE(mirror.isLoaded("PROBES"));
    // paradoxFile gives the real file name on disk.
    EXPECT_EQ(QFileInfo(mirror.paradoxFile("probes")).fileName(), "PROBES.DB");
    EXPECT_EQ(mirror.keyFields("Probes"), 1);
    EXPECT_EQ(mirror.load("users"), "users");
    // A missing table throws and leaves nothing registered under its name.
    EXPECT_THROW(mirror.load("LBMissing"), qdx::paradox::ParadoxError);
    EXPECT_FALSE(mirror.isLoaded("LBMissing"));
}

TEST(Mirror, LeavesOutColumnsItCannotName) {
    const QString folder = scratchFolder();
    // The middle field's name contains a double quote.
    writeTable(folder, "ODD.DB", "Good:I Odd\"Name:N Last:A4", {{1, 2.0, "x"}});
    Mirror mirror(folder);
    mirror.load("Odd");
    const std::vector<MirrorColumn> columns = mirror.columns("Odd");
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[1].name, "Last");
    // The columns that remain keep their values in line, with the nameless column left out.
    EXPECT_EQ(rows(mirror, "SELECT * FROM Odd"), (std::vector<QVariantList>{{qint64(1), "x"}}));
}

// A key whose first field the mirror cannot name is no key: the common data would key the table
// on the wrong column.
TEST(Mirror, AKeyWhoseFieldCannotBeNamedIsNoKey) {
    const QString folder = scratchFolder();
    // Both tables are written keyed on their first field.
    writeTable(folder, "ODDKEY.DB", "Odd\"Name:A8 Last:A4", {{"a", "x"}, {"b", "y"}}, 1);
    writeTable(folder, "PLAINKEY.DB", "Name:A8 Last:A4", {{"a", "x"}, {"b", "y"}}, 1);
    Mirror mirror(folder);
    mirror.load("OddKey");
    mirror.load("PlainKey");
    EXPECT_EQ(mirror.keyFields("OddKey"), 0);
    EXPECT_EQ(mirror.keyFields("PlainKey"), 1);
}

// An old table of a name the mirror keeps its own catalog under is refused, the catalog kept.
TEST(Mirror, AnOldTableNamedAsTheCatalogIsRefused) {
    const QString folder = scratchFolder();
    // The file names match the mirror's own catalog tables.
    for (const char* file : {"QDX_TABLES.DB", "QDX_COLUMNS.DB"})
        writeTable(folder, file, "Name:A8", {{"a"}});
    Mirror mirror(folder);
    // The names are asked in different cases, and both are refused with the same message form.
    for (const char* table : {"qdx_tables", "QDX_Columns"}) {
        try {
            mirror.load(table);
            ADD_FAILURE() << table << " was read";
        } catch (const qdx::db::DbError& e) {
            EXPECT_EQ(e.text(), QString(table) + " cannot be read: the name is taken");
        }
    }
    // A later load still works, so the catalog survived the refusals.
    writeTable(folder, "PLAIN.DB", "Name:A8", {{"a"}});
    EXPECT_EQ(mirror.load("Plain"), "Plain");
    EXPECT_EQ(mirror.columns("Plain").size(), 1u);
}

TEST(Mirror, IsAPrivateFileInTheCacheFolderThatGoesWithIt) {
    QString file;
    {
        // The mirror lives only in this block. Leaving the block must delete its file.
        Mirror mirror(folderWithTables());
        file = mirror.fileName();
        EXPECT_EQ(QFileInfo(file).absolutePath(), qgetenv("XDG_CACHE_HOME") + "/qdx")
            << file.toStdString();
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                          QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        // There are no group or other permission bits, and the owner can write.
        EXPECT_FALSE(QFile::permissions(file) & others);
        EXPECT_TRUE(QFile::permissions(file) & QFile::WriteOwner);
        mirror.load("LBExp");
    }
    EXPECT_FALSE(QFileInfo::exists(file));
}

TEST(Mirror, ATableTheCacheFolderHasNoRoomForIsRefusedSayingSo) {
    const QString folder = folderWithTables();
    const qint64 lbExp =
        QFileInfo(folder + "/LBEXP.DB").size() + QFileInfo(folder + "/LBEXP.MB").size();
    // The callback reports the free space for a path. Returning one byte less than LBEXP.DB and
    // LBEXP.MB together makes the table too big.
    Mirror mirror(folder, [&](const QString&) { return lbExp - 1; });
    const QString cache = QFileInfo(mirror.fileName()).absolutePath();
    try {
        mirror.load("LBExp");
        FAIL() << "LBExp was copied";
    } catch (const qdx::db::DbError& e) {
        EXPECT_TRUE(e.text().startsWith(QString("There is not room in %1 for the converter's copy "
                                                "of the old table LBEXP.DB: it needs about ")
                                            .arg(cache)))
            << e.text().toStdString();
    }
    EXPECT_FALSE(mirror.isLoaded("LBExp"));
    // A smaller table fits.
    EXPECT_EQ(mirror.load("Probes.db"), "Probes");
}

TEST(Mirror, ACopyThatRunsOutOfRoomIsToldAsSuch) {
    const QString folder = scratchFolder();
    OldTablesOptions options;
    // 5000 extra rows make the copy big enough to span the added pages.
    options.extraIsothermRows = 5000;
    writeOldTables(folder, options);
    int asked = 0;
    // Room enough before the copy, none once it failed.
    Mirror mirror(folder, [&](const QString&) { return ++asked == 1 ? qint64(1) << 40 : 0; });
    // The disk fills a few pages on.
    const QSqlDatabase db = mirror.database().connection();
    const int pages = rows(mirror, "PRAGMA page_count").at(0).at(0).toInt();
    // Capping the database four pages past its current size makes SQLite fail partway through the
    // copy.
    qdx::db::sql::exec(db, QString("PRAGMA max_page_count = %1").arg(pages + 4));
    try {
        mirror.load("LBTr0Res");
        FAIL() << "LBTr0Res was copied";
    } catch (const qdx::db::DbError& e) {
        EXPECT_TRUE(e.text().startsWith("There is not room in ")) << e.text().toStdString();
        EXPECT_TRUE(e.text().contains("LBTR0RES.DB")) << e.text().toStdString();
        // The sizes in megabytes of 1024 x 1024 bytes, to one decimal.
        const double needed_MB = QFileInfo(folder + "/LBTR0RES.DB").size() / (1024.0 * 1024.0);
        EXPECT_TRUE(e.text().contains(
            QString("it needs about %1 MB, and 0.0 MB are free.").arg(needed_MB, 0, 'f', 1)))
            << e.text().toStdString();
        // The message also carries the word "full" from the failed write.
        EXPECT_TRUE(e.text().contains("full")) << e.text().toStdString();
    }
    EXPECT_FALSE(mirror.isLoaded("LBTr0Res"));
}

} // namespace
