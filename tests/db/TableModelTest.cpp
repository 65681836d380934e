/*
 * Tests TableModel as a Qt item model over one open Table that starts with one posted Probes
 * record. Cells show a field's displayFormat but edit its full value. setData changes the table's
 * record without posting it, and the file changes only when the table posts. An appended record
 * appears as an inserted row until it is posted, and cancelling it removes the row again. A
 * refused value comes out through errorOccurred.
 */
#include "platform/db/TableModel.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "tests/db/DbTestSupport.h"

#include <gtest/gtest.h>

using namespace qdx::db;
using namespace qdx::db::testing;

namespace {

// Perimeter has a three-decimal display format and a lower bound of 0, so one field covers both
// formatting and refusal; Probe is a required 16-character string.
TableDef probesDef() {
    TableDef def;
    def.name = "Probes";
    FieldDef perimeter = field("Perimeter", FieldType::Float);
    perimeter.displayFormat = "##0.000";
    perimeter.minValue = 0;
    def.fields = {field("Probe", FieldType::String, 16, true), perimeter};
    return def;
}

class TableModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        db.create();
        db.createTable(probesDef());
        table.open();
        table.append();
        table.setValue("Probe", "Wilhelmy");
        table.setValue("Perimeter", 39.24);
        table.post();
    }
    // Members are built in declaration order (path, db, table, model), so the model exists before
    // SetUp creates the file and opens the table.
    QString path = scratchFile("Common.abs");
    Database db{"LBCommonData", path};
    Table table{db, probesDef()};
    TableModel model{&table};
};

} // namespace

TEST_F(TableModelTest, CellsShowTheDisplayFormatAndEditTheFullValue) {
    ASSERT_EQ(model.rowCount(), 1);
    ASSERT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Perimeter");
    // 39.24 under "##0.000" displays as "39.240", while the edit role keeps "39.24".
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), "39.240");
    EXPECT_EQ(model.data(model.index(0, 1), Qt::EditRole).toString(), "39.24");
}

TEST_F(TableModelTest, EditingACellEditsTheRecordAndPostWritesTheFile) {
    // setData only moves the table into Edit; the explicit post writes the file, which rawQuery
    // then reads directly.
    ASSERT_TRUE(model.setData(model.index(0, 1), "40.5"));
    EXPECT_EQ(table.state(), TableState::Edit);
    table.post();
    const auto rows = rawQuery(path, "SELECT Perimeter FROM Probes");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(rows[0][0].toDouble(), 40.5);
}

TEST_F(TableModelTest, ANewRecordIsAnExtraRowUntilPostedOrCancelled) {
    int inserted = 0;
    int removed = 0;
    // The counters show that append is reported as one inserted row and cancel as one removed row.
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&] { ++inserted; });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&] { ++removed; });
    table.append();
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(inserted, 1);
    table.cancel();
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(removed, 1);
    table.append();
    // Row 1 is the pending insert, so editing it and posting keeps it as a stored second row.
    ASSERT_TRUE(model.setData(model.index(1, 0), "Plate"));
    table.post();
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), "Plate");
}

TEST_F(TableModelTest, ARefusedValueIsReportedAndTheCellKeepsItsValue) {
    QStringList errors;
    QObject::connect(&model, &TableModel::errorOccurred, [&](const QString& e) { errors << e; });
    // -1 is below Perimeter's minValue of 0, so setData returns false, emits one error naming the
    // field, and the cell still shows 39.240.
    EXPECT_FALSE(model.setData(model.index(0, 1), "-1"));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("Perimeter"));
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), "39.240");
}

TEST_F(TableModelTest, AColumnTitleReplacesTheFieldNameInTheHeader) {
    // An empty title keeps the field name in the header; a non-empty title replaces it.
    model.setColumns({"Probe", "Perimeter"});
    model.setColumnTitles({"", "Perim. [mm]"});
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Probe");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Perim. [mm]");
}
