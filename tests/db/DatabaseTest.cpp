/*
 * Tests the Database wrapper over SQLite files and a shared in-memory database: opening, creating,
 * copying and replacing tables, appending rows, locking, removing files and recording mode. Each
 * test works on a file from scratchFile. rawQuery reads that file through a connection of its own,
 * so what a test checks is what the file holds, not what the tested connection caches. Tests on
 * locks held by another program use ForkedChild and a Beacon: the child reports once it holds its
 * lock, and the parent goes on only after receive returns. Recorders are killed without closing,
 * which leaves their -wal log beside the file.
 */
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/FileLock.h"
#include "platform/db/Table.h"
#include "tests/db/DbTestSupport.h"
#include "tests/support/ForkedChild.h"

#include <QFile>
#include <QSqlQuery>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>

using namespace qdx::db;
using namespace qdx::db::testing;
namespace test = qdx::test;

namespace {

// Above 2^53 and odd: a double would turn it into its even neighbour.
constexpr qint64 kExpId = 20240131235959123LL;

// Five fields with Name required and 16 long, and one index on Name. addRows fills fields by
// position, so a row's values follow this order: Exp_ID, Name, Value, Flag, Code.
TableDef sampleDef() {
    TableDef def;
    def.name = "Sample";
    def.fields = {field("Exp_ID", FieldType::LargeInt), field("Name", FieldType::String, 16, true),
                  field("Value", FieldType::Float), field("Flag", FieldType::Boolean),
                  field("Code", FieldType::String, 8)};
    def.indexes = {{"IxSampleName", {"Name"}, false}};
    return def;
}

// Replaces whatever the file held with exactly these bytes, so a test can plant content that is
// not a database.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

// Returns the file's whole content, so a test can show a failed call left the bytes as they were.
QByteArray readFile(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Appends rows through a table cursor.
void addRows(Database& db, const QString& table, const std::vector<QVariantList>& rows) {
    // Built from the stored definition, so value i goes to the table's i-th column. A shorter row
    // leaves the rest unset: {1, "zulu", 1.0} sets only Exp_ID, Name and Value.
    Table t(db, db.storedDefinition(table));
    t.open();
    for (const QVariantList& row : rows) {
        t.append();
        for (int i = 0; i < row.size(); ++i)
            t.setValue(t.fields().at(i).name, row[i]);
        // Each row is posted before the next append starts a new one.
        t.post();
    }
}

} // namespace

TEST(Database, OpeningAMissingFileFailsAndCreatesNothing) {
    const QString path = scratchFile("Missing.abs");
    Database db("LBCommonData", path);
    // open must not create a missing file: it throws, and the path stays absent.
    EXPECT_THROW(db.open(), DbError);
    EXPECT_FALSE(db.isOpen());
    EXPECT_FALSE(QFile::exists(path));
}

TEST(Database, CreatingOverAnExistingFileFailsAndLeavesItUntouched) {
    const QString path = scratchFile("LB1.abs");
    writeFile(path, "recorded data");
    Database db("LBData", path);
    try {
        // The existing file must not be truncated. The message has to say why, and the bytes are
        // compared afterwards.
        db.create();
        FAIL() << "created over an existing file";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.text().contains("already exists")) << e.text().toStdString();
    }
    EXPECT_EQ(readFile(path), "recorded data");
}

TEST(Database, AFileThatIsNotADatabaseFailsToOpenWithItsName) {
    const QString path = scratchFile("Corrupt.abs");
    // 4096 bytes of 'x' are enough to fill a header that is not SQLite's. The error must name the
    // path.
    writeFile(path, QByteArray(4096, 'x'));
    Database db("LBData", path);
    try {
        db.open();
        FAIL() << "opened a corrupt file";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.text().contains(path)) << e.text().toStdString();
    }
    EXPECT_FALSE(db.isOpen());
    EXPECT_EQ(readFile(path), QByteArray(4096, 'x'));
}

// SQLite reads a file of fewer than two bytes as an empty database; only a writer can make one
// of it, so a reader, or an editor of what a file holds, is told what it is told of any other
// file that holds none.
TEST(Database, AFileTooShortForADatabaseIsNoneToReadOrEditButOneToWriteInto) {
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {{"empty", {}}, {"one byte", "x"}, {"two bytes", "xy"}};
    for (const auto& c : cases) {
        for (const Database::Access access : {Database::Access::ReadOnly, Database::Access::Edit}) {
            SCOPED_TRACE(std::string(c.what) +
                         (access == Database::Access::Edit ? ", edit" : ", read"));
            // Each pass reuses the same name and removes the file at its end, so no pass sees the
            // file an earlier one left.
            const QString path = scratchFile("Short.abs");
            writeFile(path, c.bytes);
            Database db("LBData", path);
            try {
                db.open(access);
                FAIL() << "opened a file without a database";
            } catch (const DbError& e) {
                EXPECT_EQ(e.text(), "Cannot open database " + path + ": file is not a database");
            }
            EXPECT_FALSE(db.isOpen());
            EXPECT_EQ(readFile(path), c.bytes);
            QFile::remove(path);
        }
    }
    const QString path = scratchFile("Empty.abs");
    writeFile(path, {});
    Database writer("LBData", path);
    // open with no arguments turns the empty file into a database by adding a table. After that,
    // both read-only and edit opens find the table.
    writer.open();
    writer.createTable(sampleDef());
    writer.close();
    for (const Database::Access access : {Database::Access::ReadOnly, Database::Access::Edit}) {
        Database filled("LBData", path);
        filled.open(access);
        EXPECT_TRUE(filled.tableExists("Sample"));
    }
}

TEST(Database, TablesAreDeclaredIntegerRealOrTextSoTextKeepsLeadingZeros) {
    const QString path = scratchFile("Types.abs");
    {
        Database db("D", path);
        db.create();
        db.createTable(sampleDef());
        addRows(db, "Sample", {{kExpId, "a", 1.5, true, "007"}});
    }
    const auto columns =
        rawQuery(path, "SELECT name, type, \"notnull\" FROM pragma_table_info('Sample')");
    const std::vector<QVariantList> expected = {{"Exp_ID", "INTEGER", 0},
                                                {"Name", "TEXT", 1},
                                                {"Value", "REAL", 0},
                                                {"Flag", "INTEGER", 0},
                                                {"Code", "TEXT", 0}};
    ASSERT_EQ(columns.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(columns[i][0].toString(), expected[i][0].toString());
        EXPECT_EQ(columns[i][1].toString(), expected[i][1].toString());
        EXPECT_EQ(columns[i][2].toInt(), expected[i][2].toInt());
    }
    // typeof shows that "007" is stored as text, not as the number 7. Flag true reads back as 1,
    // and Exp_ID keeps its last odd digit.
    const auto rows = rawQuery(path, "SELECT typeof(Code), Code, Flag, Exp_ID FROM Sample");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].toString(), "text");
    EXPECT_EQ(rows[0][1].toString(), "007");
    EXPECT_EQ(rows[0][2].toLongLong(), 1);
    EXPECT_EQ(rows[0][3].toLongLong(), kExpId);
}

TEST(Database, CopiesKeepColumnsNotNullIndexesAndStoredOrder) {
    const QString first = scratchFile("First.abs");
    const QString second = scratchFile("Second.abs");
    Database source("S", first);
    source.create();
    source.createTable(sampleDef());
    // The third row sets Value to a null QVariant. No row sets Flag or Code.
    addRows(source, "Sample", {{1, "zulu", 1.0}, {2, "alpha", 2.0}, {kExpId, "mike", QVariant()}});
    Database memory("MEMORY", Database::kMemory);
    memory.open();
    // The table goes from a file into memory, then from memory into a second file under the name
    // Copy.
    source.copyTable("Sample", memory, "Sample");
    Database target("T", second);
    target.create();
    memory.copyTable("Sample", target, "Copy");
    // memory stays open: its tables last only while a user holds it. target is reopened in the
    // loop to read its definition.
    target.close();

    for (const QString& table : {QString("Sample"), QString("Copy")}) {
        Database& db = table == "Sample" ? memory : target;
        if (!db.isOpen())
            db.open();
        const TableDef def = db.storedDefinition(table);
        ASSERT_EQ(def.fields.size(), 5u);
        EXPECT_EQ(def.fields[1].name, "Name");
        EXPECT_TRUE(def.fields[1].required);
        ASSERT_EQ(def.indexes.size(), 1u);
        EXPECT_EQ(def.indexes[0].name, "IxSampleName");
        EXPECT_EQ(def.indexes[0].fields, QStringList{"Name"});
    }
    const auto rows =
        rawQuery(second, "SELECT Exp_ID, Name, Value IS NULL FROM Copy ORDER BY rowid");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][1].toString(), "zulu"); // stored order, not the name index's order
    EXPECT_EQ(rows[1][1].toString(), "alpha");
    EXPECT_EQ(rows[2][0].toLongLong(), kExpId);
    EXPECT_EQ(rows[2][2].toInt(), 1); // null stays null
}

TEST(Database, AFailedReplaceKeepsTheOldTable) {
    const QString path = scratchFile("Store.abs");
    Database store("Store", path);
    store.create();
    store.createTable(sampleDef());
    addRows(store, "Sample", {{1, "kept", 1.0}});
    // Another table of the store already owns the copied index's name: the copy fails after
    // the drop, inside the transaction.
    TableDef other;
    other.name = "Other";
    other.fields = {field("Name", FieldType::String, 16)};
    other.indexes = {{"IxMemoryName", {"Name"}, false}};
    store.createTable(other);

    Database memory("MEMORY", Database::kMemory);
    memory.open();
    TableDef fresh = sampleDef();
    // The same index name that Other already owns in the store, so the index step of the Replace
    // fails.
    fresh.indexes = {{"IxMemoryName", {"Name"}, false}};
    memory.createTable(fresh);
    addRows(memory, "Sample", {{2, "new", 2.0}});
    EXPECT_THROW(memory.copyTable("Sample", store, "Sample", Database::CopyMode::Replace), DbError);
    // Reading through sampleDef proves the old Sample still exists, with its single row.
    Table t(store, sampleDef());
    t.open();
    ASSERT_EQ(t.recordCount(), 1);
    EXPECT_EQ(t.value("Name").toString(), "kept");
}

TEST(Database, AppendRowsMatchesColumnsByName) {
    Database memory("MEMORY", Database::kMemory);
    memory.open();
    memory.createTable(sampleDef());
    addRows(memory, "Sample", {{kExpId, "one", 1.25, false, "x"}});
    TableDef shuffled;
    shuffled.name = "Shuffled";
    // The columns are in another order. Shuffled adds Extra and lacks Flag and Code, so only the
    // shared names carry over.
    shuffled.fields = {field("Value", FieldType::Float), field("Extra", FieldType::Memo),
                       field("Name", FieldType::String, 16), field("Exp_ID", FieldType::LargeInt)};
    memory.createTable(shuffled);
    // Appends the rows of memory's Sample into Shuffled of the same database.
    memory.appendRows("Shuffled", memory, "Sample");
    Table t(memory, shuffled);
    t.open();
    ASSERT_EQ(t.recordCount(), 1);
    EXPECT_EQ(t.value("Name").toString(), "one");
    EXPECT_DOUBLE_EQ(t.value("Value").toDouble(), 1.25);
    EXPECT_EQ(t.value("Exp_ID").toLongLong(), kExpId);
    EXPECT_TRUE(t.isNull("Extra"));
}

TEST(Database, TheMemoryDatabaseIsSharedAndEndsWithItsLastUser) {
    {
        Database a("MEMORY", Database::kMemory);
        Database b("MEMORY", Database::kMemory);
        a.open();
        b.open();
        a.createTable(sampleDef());
        EXPECT_TRUE(b.tableExists("Sample"));
        // The lookup ignores case.
        EXPECT_TRUE(b.tableExists("sample"));
    }
    // Both a and b ended with the block. c opens a new, empty memory database.
    Database c("MEMORY", Database::kMemory);
    c.open();
    EXPECT_FALSE(c.tableExists("Sample"));
}

TEST(Database, AFileIsDeletedOnlyWhenClosedAndUnlockedWithItsJournals) {
    const QString path = scratchFile("LB2.abs");
    Database db("LBData", path);
    db.create(Database::Locking::Exclusive);
    db.createTable(sampleDef());
    // An empty journal beside the file, which removeFile must delete together with the file.
    writeFile(path + "-journal", "");
    EXPECT_THROW(Database::removeFile(path), DbError); // still open here
    EXPECT_TRUE(QFile::exists(path));

    db.close();
    {
        // A separate FileLock in this process conflicts with db's lock just as another program's
        // lock would.
        FileLock other(path); // another program recording into the file
        ASSERT_TRUE(other.tryLock());
        EXPECT_THROW(Database::removeFile(path), DbError);
        EXPECT_TRUE(QFile::exists(path));
    }
    Database::removeFile(path);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(QFile::exists(path + "-journal"));
}

TEST(Database, AnExclusiveOpenHoldsTheLockUntilClosed) {
    const QString path = scratchFile("LB3.abs");
    Database recorder("LBData", path);
    recorder.create(Database::Locking::Exclusive);
    // The lock counts as held by this process, not elsewhere. A separate descriptor still fails to
    // take it.
    EXPECT_FALSE(FileLock::isLockedElsewhere(path)); // held by this process
    {
        FileLock probe(path); // flock conflicts between descriptors, as with another program
        EXPECT_FALSE(probe.tryLock());
    }
    Database second("LBData", path);
    EXPECT_THROW(second.open(Database::Access::ReadWrite, Database::Locking::Exclusive), DbError);
    recorder.close();
    second.open(Database::Access::ReadWrite, Database::Locking::Exclusive);
    EXPECT_TRUE(second.isOpen());
}

TEST(Database, AShortBusyTimeOutIsSetBeforeOpeningAndALockedFileFailsInsteadOfWaiting) {
    const QString path = scratchFile("LBDeviceData.abs");
    Database writer("LBDeviceData", path);
    writer.create();
    writer.createTable(sampleDef());
    const auto busyTimeout = [](const Database& db) {
        QSqlQuery query(db.connection());
        query.exec("PRAGMA busy_timeout");
        return query.next() ? query.value(0).toInt() : -1;
    };
    // 5000 ms is what open sets when setBusyTimeout was not called first.
    EXPECT_EQ(busyTimeout(writer), 5000);

    Database reader("LBDeviveData", path);
    reader.setBusyTimeout(20);
    reader.open(Database::Access::ReadOnly);
    EXPECT_EQ(busyTimeout(reader), 20);
    // The timeout can only be set before open, so a later call throws.
    EXPECT_THROW(reader.setBusyTimeout(5000), DbError);

    QSqlQuery lock(writer.connection());
    // The writer's exclusive transaction blocks all readers. The reader gives up after about 20 ms
    // with DbError instead of waiting 5000.
    ASSERT_TRUE(lock.exec("BEGIN EXCLUSIVE"));
    EXPECT_THROW(reader.rowCount("Sample"), DbError);
    ASSERT_TRUE(lock.exec("COMMIT"));
    EXPECT_EQ(reader.rowCount("Sample"), 0);
}

TEST(Database, NothingIsCopiedIntoAFileAnotherProgramHasLocked) {
    const QString path = scratchFile("LB4.abs");
    {
        Database file("LBData", path);
        file.create();
    }
    Database memory("MEMORY", Database::kMemory);
    memory.open();
    memory.createTable(sampleDef());
    Database target("LBData", path);
    // Constructed here but locked only in the forked child, so the lock belongs to another
    // process.
    FileLock recorder(path); // taken in the child: another program recording into the file
    test::Beacon ready;
    test::ForkedChild child([&] {
        // Reports 1 only if the child really took the lock, then waits to be killed while holding
        // it.
        ready.send(recorder.tryLock() ? 1 : 0);
        return test::awaitKill();
    });
    ASSERT_EQ(ready.receive(), 1);
    EXPECT_TRUE(FileLock::isLockedElsewhere(path));
    // target was never opened. copyTable must check the lock itself and refuse while the child
    // holds it.
    EXPECT_THROW(memory.copyTable("Sample", target, "Sample"), DbError);
    EXPECT_THROW(Database::removeFile(path), DbError);
    child.kill();
    // The test expects wait to give -1 for the killed child. Its lock ends with it.
    ASSERT_EQ(child.wait(), -1);
    memory.copyTable("Sample", target, "Sample");
    target.open();
    EXPECT_TRUE(target.tableExists("Sample"));
}

TEST(Database, ANameThatIsNotAnIdentifierIsRefusedBeforeAnyStatement) {
    Database memory("MEMORY", Database::kMemory);
    memory.open();
    memory.createTable(sampleDef());
    // The quote and the trailing statements make this no identifier. It must be refused before any
    // SQL runs, so Sample survives.
    EXPECT_THROW(memory.dropTable("Sample\"; DROP TABLE Sample; --"), DbError);
    EXPECT_TRUE(memory.tableExists("Sample"));
}

namespace {

// The journal mode a file reports through a connection of its own.
QString journalMode(const QString& path) {
    // WAL mode is stored in the file, so a fresh connection reports "wal" while recording and
    // "delete" after a proper close.
    return rawQuery(path, "PRAGMA journal_mode")[0][0].toString();
}

qint64 rowsIn(const QString& path, const QString& table) {
    return rawQuery(path, "SELECT count(*) FROM " + table)[0][0].toLongLong();
}

// A recorder in a child process: it records rows into a new file, reports how many, and is
// killed (or kills itself) without closing anything.
std::function<int()> recorder(const QString& path, int rows, test::Beacon& report,
                              bool killItself) {
    // path, rows and killItself are copied into the function. report is a reference, so the
    // caller's Beacon must outlive it.
    return [=, &report] {
        Database db("LBData", path);
        db.create(Database::Locking::Exclusive, Database::Journal::Recording);
        db.createTable(sampleDef());
        Table t(db, sampleDef());
        t.open();
        for (int i = 0; i < rows; ++i) {
            Record r = t.newRecord();
            r.setValue("Name", QString("row%1").arg(i));
            t.appendRecord(r);
        }
        // Sent only after all rows have been appended, so the parent knows the rows are committed.
        report.send(rows);
        // SIGKILL gives no chance to close or checkpoint, so the -wal log stays beside the file.
        if (killItself)
            raise(SIGKILL);
        return test::awaitKill();
    };
}

// As long as a child's rows with a full sync each may take on a loaded machine.
constexpr std::chrono::seconds kRecorded(60);

} // namespace

TEST(DatabaseRecording, EachPostedRowIsInTheLogAndClosingLeavesOneFile) {
    const QString path = scratchFile("LB5.abs");
    Database db("LBData", path);
    db.create(Database::Locking::Exclusive, Database::Journal::Recording);
    EXPECT_TRUE(db.isRecording());
    db.createTable(sampleDef());
    Table t(db, sampleDef());
    t.open();
    Record r = t.newRecord();
    r.setValue("Name", "first");
    t.appendRecord(r);
    // After the first posted row, the log exists and a second connection already counts the row.
    EXPECT_TRUE(QFile::exists(path + "-wal"));
    EXPECT_EQ(journalMode(path), "wal");
    EXPECT_EQ(rowsIn(path, "Sample"), 1);
    QSqlQuery sync(db.connection());
    ASSERT_TRUE(sync.exec("PRAGMA synchronous") && sync.next());
    // 2 is FULL: every commit is synced.
    EXPECT_EQ(sync.value(0).toInt(), 2); // FULL
    sync.finish();

    db.close();
    EXPECT_FALSE(db.isRecording());
    // Closing folds the log back into the file and removes both -wal and -shm, so one file
    // remains.
    EXPECT_FALSE(QFile::exists(path + "-wal"));
    EXPECT_FALSE(QFile::exists(path + "-shm"));
    EXPECT_EQ(journalMode(path), "delete");
    EXPECT_EQ(rowsIn(path, "Sample"), 1);
}

TEST(DatabaseRecording, ALogAKilledRecorderLeftIsReadThenFoldedBackByTheNextWriter) {
    const QString path = scratchFile("LB6.abs");
    test::Beacon report;
    test::ForkedChild child(recorder(path, 50, report, true));
    // -1 if no report arrives within kRecorded.
    const int recorded = report.receive(kRecorded).value_or(-1);
    ASSERT_EQ(recorded, 50);
    ASSERT_EQ(child.wait(), -1);
    ASSERT_TRUE(QFile::exists(path + "-wal"));
    {
        Database reader("LBData", path);
        // A read-only reader reads the 50 rows straight from the log. It leaves the log in place,
        // as the check after the block shows.
        reader.open(Database::Access::ReadOnly);
        EXPECT_EQ(reader.rowCount("Sample"), recorded);
        QSqlQuery check(reader.connection());
        ASSERT_TRUE(check.exec("PRAGMA integrity_check") && check.next());
        EXPECT_EQ(check.value(0).toString(), "ok");
    }
    EXPECT_TRUE(QFile::exists(path + "-wal"));

    Database writer("LBData", path);
    // The first writer folds the leftover log back into the file, so -wal is gone at once.
    writer.open();
    EXPECT_FALSE(QFile::exists(path + "-wal"));
    EXPECT_EQ(writer.rowCount("Sample"), recorded);
    writer.close();
    EXPECT_EQ(journalMode(path), "delete");
}

TEST(DatabaseRecording, AFileAnotherProgramRecordsKeepsItsLog) {
    const QString path = scratchFile("LB7.abs");
    test::Beacon report;
    test::ForkedChild child(recorder(path, 3, report, false));
    ASSERT_EQ(report.receive(kRecorded), 3);
    {
        Database viewer("LBData", path);
        // While the recorder lives, the viewer reads its 3 rows but does not remove the log the
        // recorder keeps.
        viewer.open();
        EXPECT_EQ(viewer.rowCount("Sample"), 3);
    }
    EXPECT_TRUE(QFile::exists(path + "-wal"));
    child.kill();
    EXPECT_EQ(child.wait(), -1);
}
