/*
 * Drives the bulk paths of the database layer against a Results table: RowWriter and BulkInsert
 * writes, walks over an open Table cursor, bulk deletes and updates, and TableTransfer between two
 * files. Before each test the fixture creates the file and the table and opens a cursor whose
 * Twice field is computed from Value. Rows go in through write(), which commits one RowWriter per
 * call. They are read back through stored(), which queries the file directly in rowid order and so
 * bypasses the cursor. The tests check that the open cursor sees what the bulk paths commit, and
 * that their commits inside an open Transaction act as savepoints that roll back with it.
 */
#include "platform/db/BulkInsert.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/RowWriter.h"
#include "platform/db/Table.h"
#include "platform/db/TableTransfer.h"
#include "platform/db/Transaction.h"
#include "tests/db/DbTestSupport.h"

#include <gtest/gtest.h>

#include <utility>

using namespace qdx::db;
using namespace qdx::db::testing;

namespace {

// Above 2^53 and odd: a double would turn it into its even neighbour.
constexpr qint64 kExpId = 20240131235959123LL;

// Status is required and limited to 1..2, Note holds at most 4 characters, Twice is calculated and
// so not among the stored columns, and Value has a non-unique index that the walk test orders by.
TableDef resultsDef() {
    TableDef def;
    def.name = "Results";
    FieldDef status = field("Status", FieldType::Integer, 0, true);
    status.minValue = 1;
    status.maxValue = 2;
    def.fields = {field("Exp_ID", FieldType::LargeInt), status, field("Layer", FieldType::Integer),
                  field("Value", FieldType::Float), field("Note", FieldType::String, 4)};
    FieldDef twice = field("Twice", FieldType::Float);
    twice.calculated = true;
    def.fields.push_back(twice);
    def.indexes = {{"IxResultsValue", {"Value"}, false}};
    return def;
}

class BulkPath : public ::testing::Test {
protected:
    void SetUp() override {
        db.create();
        db.createTable(resultsDef());
        // Twice is set to twice Value only where Value is not null; otherwise it stays unset.
        t.setCalcFields([](Record& r) {
            if (!r.isNull("Value"))
                r.setValue("Twice", 2 * r.asDouble("Value"));
        });
        t.open();
    }
    void write(const std::vector<QVariantList>& rows) {
        RowWriter writer(db, resultsDef());
        for (const QVariantList& row : rows)
            writer.append(row);
        writer.commit();
    }
    std::vector<QVariantList> stored() {
        return rawQuery(path, "SELECT Exp_ID, Status, Layer, Value FROM Results ORDER BY rowid");
    }
    // What a walk gives: (recNo, Value, Twice) of every record.
    std::vector<std::tuple<int, double, QVariant>> walked(RecordFields fields) {
        std::vector<std::tuple<int, double, QVariant>> seen;
        t.forEachRecord(
            [&](const Record& r) {
                seen.emplace_back(r.recNo(), r.asDouble("Value"), r.value("Twice"));
            },
            fields);
        return seen;
    }

    QString path = scratchFile("Bulk.abs");
    Database db{"File", path};
    Table t{db, resultsDef()};
};

} // namespace

TEST_F(BulkPath, WrittenRowsAreThereAfterCommitAndTheOpenCursorSeesThem) {
    write({{kExpId, 1, 1, 3.5, "a"}, {kExpId, 2, 2, 1.5, QVariant()}});
    const auto rows = stored();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0].toLongLong(), kExpId);
    EXPECT_EQ(rows[1][1].toInt(), 2);
    // The cursor opened before the write counts both rows without a refresh.
    EXPECT_EQ(t.recordCount(), 2);
}

TEST_F(BulkPath, AWriterEndedWithoutCommitLeavesNoRow) {
    {
        RowWriter writer(db, resultsDef());
        writer.append({kExpId, 1, 1, 3.5, "a"});
    }
    EXPECT_TRUE(stored().empty());
}

TEST_F(BulkPath, AWriterChecksEveryValueAsAPostDoes) {
    // Each entry breaks one rule: a null required Status, Status 3 outside 1..2, five characters
    // where four are allowed, text for a number, and two values for five fields.
    const std::vector<std::pair<const char*, QVariantList>> refused = {
        {"required Status", {kExpId, QVariant(), 1, 1.0, "a"}},
        {"Status out of range", {kExpId, 3, 1, 1.0, "a"}},
        {"text too long", {kExpId, 1, 1, 1.0, "abcde"}},
        {"not a number", {kExpId, 1, 1, "x", "a"}},
        {"too few values", {kExpId, 1}},
    };
    for (const auto& [what, row] : refused) {
        RowWriter writer(db, resultsDef());
        // One good row goes in first; it is lost too, since the writer ends uncommitted after the
        // throw.
        writer.append({kExpId, 1, 1, 1.0, "ok"});
        EXPECT_THROW(writer.append(row), DbError) << what;
    }
    EXPECT_TRUE(stored().empty());
}

TEST_F(BulkPath, WritesInsideATransactionGoWithItsRollback) {
    {
        Transaction outer(db);
        write({{kExpId, 1, 1, 1.0, "a"}}); // committed as a savepoint only
        // Layer 7 matches no row; the call runs inside the transaction that is rolled back.
        db.deleteRows("Results", "Layer", 7);
    }
    EXPECT_TRUE(stored().empty());
    t.refresh(); // it read the rows before the rollback
    EXPECT_EQ(t.recordCount(), 0);
    {
        Transaction outer(db);
        write({{kExpId, 1, 1, 1.0, "a"}});
        {
            RowWriter inner(db, resultsDef());
            inner.append({kExpId, 1, 2, 2.0, "b"});
        } // the inner savepoint rolls back alone
        outer.commit();
    }
    ASSERT_EQ(stored().size(), 1u);
    // Only the outer writer's row, Layer 1, survives.
    EXPECT_EQ(stored()[0][2].toInt(), 1);
}

TEST_F(BulkPath, ABulkInsertInsideATransactionGoesWithIt) {
    {
        Transaction outer(db);
        BulkInsert insert(db, "Results");
        insert.setInteger(0, kExpId);
        insert.setInteger(1, 1);
        insert.insertRow();
        insert.commit(); // a savepoint of the outer transaction
    }
    EXPECT_TRUE(stored().empty());
    {
        Transaction outer(db);
        BulkInsert insert(db, "Results");
        insert.setInteger(0, kExpId);
        insert.setInteger(1, 2);
        insert.insertRow();
        insert.commit();
        outer.commit();
    }
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0][1].toInt(), 2);
}

TEST_F(BulkPath, AWalkFollowsTheCursorsOrderFilterAndMaster) {
    write({{kExpId, 1, 1, 3.0, "a"}, {kExpId, 2, 1, 1.0, "b"}, {kExpId, 1, 2, 2.0, "c"}});
    // In Value order, the rows written with 3.0, 1.0 and 2.0 are walked as 1.0, 2.0 and 3.0 and
    // numbered 0 to 2 in that order.
    t.setIndexName("IxResultsValue");
    using Seen = std::vector<std::tuple<int, double, QVariant>>;
    EXPECT_EQ(walked(RecordFields::All), (Seen{{0, 1.0, 2.0}, {1, 2.0, 4.0}, {2, 3.0, 6.0}}));
    EXPECT_EQ(walked(RecordFields::Stored),
              (Seen{{0, 1.0, QVariant()}, {1, 2.0, QVariant()}, {2, 3.0, QVariant()}}));
    // A walk over a few fields reads only those.
    std::vector<std::pair<QVariant, QVariant>> values;
    t.forEachRecord(
        [&](const Record& r) { values.emplace_back(r.value("Value"), r.value("Note")); },
        QStringList{"Value"});
    EXPECT_EQ(values, (std::vector<std::pair<QVariant, QVariant>>{
                          {1.0, QVariant()}, {2.0, QVariant()}, {3.0, QVariant()}}));
    t.setFilter([](const Record& r) { return r.asInteger("Status") == 1; });
    t.setFiltered(true);
    // The filter drops the Status 2 row with Value 1.0, and the two rows left are renumbered 0 and
    // 1.
    EXPECT_EQ(walked(RecordFields::All), (Seen{{0, 2.0, 4.0}, {1, 3.0, 6.0}}));
    // Positions are those of the cursor's own records.
    EXPECT_EQ(t.recordAt(1).recNo(), 1);
    EXPECT_EQ(t.recordAt(1).asDouble("Value"), 3.0);
    t.last();
    EXPECT_EQ(t.currentRecord().recNo(), 1);

    TableDef layersDef;
    layersDef.name = "Layers";
    layersDef.fields = {field("Layer", FieldType::Integer)};
    db.createTable(layersDef);
    Table layers(db, layersDef);
    layers.open();
    for (int layer : {1, 2}) {
        layers.append();
        layers.setValue("Layer", layer);
        layers.post();
    }
    t.setFiltered(false);
    t.setMasterLink(&layers, {"Layer"}, {"Layer"});
    layers.first();
    // With the master on Layer 1, its rows hold 3.0 and 1.0 and come in Value order; Layer 2 has
    // only 2.0.
    EXPECT_EQ(walked(RecordFields::All), (Seen{{0, 1.0, 2.0}, {1, 3.0, 6.0}}));
    layers.next();
    EXPECT_EQ(walked(RecordFields::All), (Seen{{0, 2.0, 4.0}}));
}

TEST_F(BulkPath, BulkDeletesAndUpdatesReachTheOpenCursor) {
    write({{kExpId, 1, 1, 3.0, "a"}, {kExpId, 2, 1, 1.0, "b"}, {kExpId, 1, 2, 2.0, "c"}});
    // Both Layer 1 rows go, and the open cursor counts only the one left.
    EXPECT_EQ(db.deleteRows("Results", "Layer", 1), 2);
    EXPECT_EQ(t.recordCount(), 1);
    // Every row gets Exp_ID kExpId + 2, seen both through the cursor and in the file.
    db.updateAllRows("Results", "Exp_ID", kExpId + 2);
    EXPECT_EQ(t.value("Exp_ID").toLongLong(), kExpId + 2);
    EXPECT_EQ(stored()[0][0].toLongLong(), kExpId + 2);
}

TEST_F(BulkPath, ATransferReachesTheTargetWhole) {
    write({{kExpId, 1, 1, 3.0, "a"}});
    TableDef other = resultsDef();
    other.name = "Other";
    other.indexes.clear();
    db.createTable(other);
    const QString targetPath = scratchFile("Target.abs");
    Database target("Target", targetPath);
    target.create();
    // The target starts with an Other table for the transfer to drop.
    target.createTable(other);
    target.close();
    {
        TableTransfer transfer(db, target);
        transfer.copy("Results", "Copy");
        transfer.drop("Other");
    } // not committed
    target.open();
    // The uncommitted transfer left the target as it was.
    EXPECT_FALSE(target.tableExists("Copy"));
    EXPECT_TRUE(target.tableExists("Other"));
    target.close();
    {
        TableTransfer transfer(db, target);
        transfer.copy("Results", "Copy");
        transfer.drop("Other");
        // Dropping a table that is not there does not throw.
        transfer.drop("NeverThere");
        transfer.commit();
    }
    target.open();
    EXPECT_EQ(target.rowCount("Copy"), 1);
    EXPECT_FALSE(target.tableExists("Other"));
    // The copy keeps Results' one index, IxResultsValue.
    EXPECT_EQ(target.storedDefinition("Copy").indexes.size(), 1u);
}
