// Bulk inserts keep every value and null in order, and keep nothing unless committed.

#include "platform/db/BulkInsert.h"
#include "DbTestSupport.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"

#include <gtest/gtest.h>

using namespace qdx::db;
using namespace qdx::db::testing;

namespace {

// Id is a required large integer and Value a nullable float; Name and Data are both memo columns,
// with Data holding raw bytes.
TableDef rowsTable() {
    TableDef def;
    def.name = "Rows";
    def.fields = {field("Id", FieldType::LargeInt, 0, true), field("Value", FieldType::Float),
                  field("Name", FieldType::Memo), field("Data", FieldType::Memo)};
    return def;
}

TEST(BulkInsert, KeepsEveryValueAndNullInOrder) {
    const QString file = scratchFile("Bulk.abs");
    {
        Database db("Bulk", file);
        db.create();
        db.createTable(rowsTable());
        BulkInsert insert(db, "Rows");
        EXPECT_EQ(insert.columnCount(), 4);
        // A 17-digit value above 2^53, so it survives only if it is kept as an integer.
        insert.setInteger(0, 20040305060708009);
        insert.setReal(1, 0.1);
        insert.setText(2, QString::fromUtf8("Jäger µm"));
        // The explicit length keeps the leading zero byte.
        insert.setBlob(3, QByteArray("\x00\x01", 2));
        insert.insertRow();
        // Value and Data are not set for this row and come back NULL, as does the null QString, so
        // nothing carries over from the previous row.
        insert.setInteger(0, 2);
        insert.setText(2, QString());
        insert.insertRow();
        insert.commit();
    }
    // Ordering by rowid gives insertion order.
    const auto rows = rawQuery(file, "SELECT Id, Value, Name, Data FROM Rows ORDER BY rowid");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0].toLongLong(), 20040305060708009);
    EXPECT_EQ(rows[0][1].toDouble(), 0.1);
    EXPECT_EQ(rows[0][2].toString(), QString::fromUtf8("Jäger µm"));
    EXPECT_EQ(rows[0][3].toByteArray(), QByteArray("\x00\x01", 2));
    EXPECT_EQ(rows[1][0].toLongLong(), 2);
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE(rows[1][i].isNull()) << i;
}

TEST(BulkInsert, NothingIsKeptWithoutCommitAndARefusedRowNamesTheTable) {
    const QString file = scratchFile("Bulk.abs");
    Database db("Bulk", file);
    db.create();
    db.createTable(rowsTable());
    {
        BulkInsert insert(db, "Rows");
        insert.setInteger(0, 1);
        insert.insertRow();
        // Column 4 is past the last of the four columns.
        EXPECT_THROW(insert.setReal(4, 1.0), DbError);
        try {
            insert.insertRow(); // Id is required
            FAIL() << "a null Id was inserted";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.text().contains("Rows")) << e.text().toStdString();
        }
    }
    // The insert ended without a commit, so not even the first row stays.
    EXPECT_EQ(db.rowCount("Rows"), 0);
}

} // namespace
