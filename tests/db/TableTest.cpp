/*
 * Tests Table, a cursor over one table of a Database file, against a real scratch file. append or
 * edit opens a record in Insert or Edit state. setValue checks each assignment against the field's
 * type, size and range and throws DbError on refusal. post writes the record and cancel drops it.
 * Further tests cover index order, locate, filters, calculated fields that are never stored,
 * master-detail links, definitions read back from the file, and tables that close with their
 * database.
 */
#include "platform/db/Table.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "tests/db/DbTestSupport.h"

#include <gtest/gtest.h>

using namespace qdx::db;
using namespace qdx::db::testing;

namespace {

// The tests show that both bounds are accepted and that any value past either one is refused.
FieldDef ranged(const QString& name, FieldType type, double lo, double hi) {
    FieldDef f = field(name, type);
    f.minValue = lo;
    f.maxValue = hi;
    return f;
}

// Six stored fields plus the calculated Twice; IxByUser orders records by User.
TableDef paramsDef() {
    TableDef def;
    def.name = "Params";
    def.fields = {field("Exp_ID", FieldType::LargeInt),
                  field("User", FieldType::String, 16, true),
                  ranged("NoOfCycles", FieldType::Integer, 1, 1000),
                  ranged("LowerLimit", FieldType::Float, -150, 0),
                  field("Horizontal", FieldType::Boolean),
                  field("FileName", FieldType::String, 128)};
    // A calculated field is filled by the setCalcFields callback and never written, so the stored
    // definition keeps six fields.
    FieldDef twice = field("Twice", FieldType::Float);
    twice.calculated = true;
    def.fields.push_back(twice);
    def.indexes = {{"IxByUser", {"User"}, false}};
    return def;
}

// Every cursor here works on a real file.
class TableCursor : public ::testing::Test {
protected:
    void SetUp() override {
        db.create();
        db.createTable(paramsDef());
        t.open();
    }
    // FileName is assigned only when given and otherwise stays null.
    void add(const QString& user, int cycles, const QString& file = {}) {
        t.append();
        t.setValue("User", user);
        t.setValue("NoOfCycles", cycles);
        if (!file.isEmpty())
            t.setValue("FileName", file);
        t.post();
    }
    // Walks every visible record in the current order and filter, leaving the cursor at eof.
    QStringList users() {
        QStringList names;
        for (t.first(); !t.eof(); t.next())
            names << t.value("User").toString();
        return names;
    }

    QString path = scratchFile("Params.abs");
    Database db{"File", path};
    Table t{db, paramsDef()};
};

} // namespace

TEST_F(TableCursor, ARefusedAssignmentKeepsTheOldValue) {
    add("anna", 5);
    t.edit();
    // LowerLimit is set first so that its kept value is -20 rather than null.
    t.setValue("LowerLimit", -20);
    struct Case {
        const char* field;
        QVariant value;
        QVariant kept;
    } cases[] = {
        {"NoOfCycles", 0, 5},          {"NoOfCycles", 1001, 5},
        {"NoOfCycles", "many", 5},     {"LowerLimit", 0.5, -20.0},
        {"LowerLimit", -150.5, -20.0}, {"User", "seventeen chars!!", "anna"},
    };
    // Every case must throw and leave the buffered value unchanged. 0 and 1001 lie outside
    // 1..1000, "many" is not a number, 0.5 and -150.5 lie outside -150..0, and the 17-character
    // text exceeds User's size of 16.
    for (const Case& c : cases) {
        EXPECT_THROW(t.setValue(c.field, c.value), DbError) << c.field;
        EXPECT_EQ(t.value(c.field), c.kept) << c.field;
    }
    t.setValue("NoOfCycles", 1000); // the bounds themselves are allowed
    t.setValue("LowerLimit", -150);
    t.post();
    EXPECT_EQ(t.value("NoOfCycles").toInt(), 1000);
}

TEST_F(TableCursor, ARequiredFieldLeftEmptyRefusesThePostAndEmptyTextIsNull) {
    t.append();
    t.setValue("NoOfCycles", 3);
    // Empty text is stored as null, so the required User is still missing. The failed post keeps
    // the table in Insert, and User can then be set and posted.
    t.setValue("User", "");
    EXPECT_TRUE(t.isNull("User"));
    EXPECT_THROW(t.post(), DbError);
    EXPECT_EQ(t.state(), TableState::Insert);
    t.setValue("User", "bert");
    t.post();
    EXPECT_EQ(t.state(), TableState::Browse);
    EXPECT_EQ(db.rowCount("Params"), 1);
}

TEST_F(TableCursor, AssigningOutsideEditModeIsRefused) {
    add("anna", 1);
    // In Browse every assignment throws, whether to a stored field or to the calculated Twice.
    EXPECT_THROW(t.setValue("NoOfCycles", 2), DbError);
    EXPECT_THROW(t.setValue("Twice", 2), DbError);
}

TEST_F(TableCursor, AFilledRecordIsAppendedWholeThroughTheFieldChecks) {
    // appendRecord applies the same field checks and recomputes Twice as 2 * 4 = 8, discarding the
    // 99. Each refused record throws without writing anything, and the state stays Browse.
    t.setCalcFields([](Record& r) { r.setValue("Twice", 2 * r.asDouble("NoOfCycles")); });
    Record r = t.newRecord();
    r.setValue("User", "anna");
    r.setValue("NoOfCycles", 4);
    r.setValue("Twice", 99); // calculated: computed again, never stored
    t.appendRecord(r);
    EXPECT_EQ(t.state(), TableState::Browse);
    EXPECT_EQ(db.rowCount("Params"), 1);
    EXPECT_EQ(t.value("Twice").toDouble(), 8);

    r.setValue("NoOfCycles", 1001);
    EXPECT_THROW(t.appendRecord(r), DbError);
    r.setValue("NoOfCycles", 2);
    r.setValue("User", QVariant());
    EXPECT_THROW(t.appendRecord(r), DbError);
    EXPECT_EQ(t.state(), TableState::Browse);
    EXPECT_EQ(db.rowCount("Params"), 1);
}

TEST_F(TableCursor, RecordsKeepStoredOrderAndAnIndexOrdersThem) {
    add("zoe", 1);
    add("adam", 2);
    add("mia", 3);
    EXPECT_EQ(users(), (QStringList{"zoe", "adam", "mia"}));
    // Without an index records come back in the order they were posted; IxByUser sorts them by
    // User, and an unknown index name throws.
    t.setIndexName("IxByUser");
    EXPECT_EQ(users(), (QStringList{"adam", "mia", "zoe"}));
    EXPECT_THROW(t.setIndexName("IxNone"), DbError);
}

TEST_F(TableCursor, MovingAwayPostsAModifiedRecordAndDropsAnUntouchedInsert) {
    add("anna", 1);
    add("bert", 2);
    t.first();
    t.edit();
    t.setValue("NoOfCycles", 9);
    // Moving with next posts the edited record (NoOfCycles 9); moving away from an untouched
    // append drops it, so the count stays 2.
    t.next();
    EXPECT_EQ(t.state(), TableState::Browse);
    t.append();
    t.last();
    EXPECT_EQ(t.recordCount(), 2);
    t.first();
    EXPECT_EQ(t.value("NoOfCycles").toInt(), 9);
}

TEST_F(TableCursor, CancelRestoresTheStoredValuesAndDeleteMovesToTheNextRecord) {
    add("anna", 1);
    add("bert", 2);
    add("cleo", 3);
    t.first();
    t.edit();
    t.setValue("User", "changed");
    // cancel restores anna. remove moves the cursor to the following record, and after the last
    // record it moves to the one before: removing cleo leaves anna. remove on an empty table
    // throws.
    t.cancel();
    EXPECT_EQ(t.value("User").toString(), "anna");
    t.next();
    t.remove();
    EXPECT_EQ(t.value("User").toString(), "cleo");
    EXPECT_EQ(users(), (QStringList{"anna", "cleo"}));
    t.last();
    t.remove();
    EXPECT_EQ(t.value("User").toString(), "anna");
    t.remove();
    EXPECT_TRUE(t.isEmpty());
    EXPECT_THROW(t.remove(), DbError);
}

TEST_F(TableCursor, EditOnAnEmptyTableAppends) {
    t.edit();
    EXPECT_EQ(t.state(), TableState::Insert);
}

TEST_F(TableCursor, LocateMatchesTextExactlyUnlessAskedOtherwise) {
    add("anna", 1, "/data/LB1.abs");
    add("bert", 2, "/data/lb1.abs");
    add("cleo", 3, "/data/LB10.abs");
    // By default text must match exactly, and a failed locate leaves the cursor on bert. With
    // caseInsensitive and with partialKey (a prefix), anna is the first match. The list form
    // matches the text "3" against the integer NoOfCycles. Exp_ID is never set, so null finds a
    // record.
    ASSERT_TRUE(t.locate("FileName", "/data/lb1.abs"));
    EXPECT_EQ(t.value("User").toString(), "bert");
    EXPECT_FALSE(t.locate("FileName", "/DATA/LB1.ABS"));
    EXPECT_EQ(t.value("User").toString(), "bert"); // a failed locate does not move
    ASSERT_TRUE(t.locate("FileName", "/DATA/LB1.ABS", {.caseInsensitive = true}));
    EXPECT_EQ(t.value("User").toString(), "anna");
    ASSERT_TRUE(t.locate("FileName", "/data/LB1", {.partialKey = true}));
    EXPECT_EQ(t.value("User").toString(), "anna");
    ASSERT_TRUE(t.locate(QStringList{"User", "NoOfCycles"}, QVariantList{"cleo", "3"}));
    EXPECT_EQ(t.value("FileName").toString(), "/data/LB10.abs");
    EXPECT_TRUE(t.locate("Exp_ID", QVariant())); // null finds null
}

TEST_F(TableCursor, AFilterHidesRecordsAndComesOffAgain) {
    add("anna", 1);
    add("bert", 20);
    add("cleo", 300);
    // Only records with 20 or more cycles are visible, so dora's posted record with 2 cycles stays
    // hidden until filtering is switched off.
    t.setFilter([](const Record& r) { return r.asInteger("NoOfCycles") >= 20; });
    t.setFiltered(true);
    EXPECT_EQ(users(), (QStringList{"bert", "cleo"}));
    t.append();
    t.setValue("User", "dora");
    t.setValue("NoOfCycles", 2);
    t.post();
    EXPECT_EQ(t.recordCount(), 2); // posted, but filtered out
    t.setFiltered(false);
    EXPECT_EQ(t.recordCount(), 4);
}

TEST_F(TableCursor, CalculatedFieldsFollowEveryReadAndAssignment) {
    // The callback runs on every read and assignment, so LowerLimit -20 gives Twice -40 during the
    // insert. Bert has no LowerLimit, so his Twice stays null. recordAt(0) still yields -40
    // although the field is never stored.
    t.setCalcFields([](Record& r) {
        if (!r.isNull("LowerLimit"))
            r.setValue("Twice", 2 * r.asDouble("LowerLimit"));
    });
    t.append();
    t.setValue("User", "anna");
    t.setValue("LowerLimit", -20);
    EXPECT_DOUBLE_EQ(t.value("Twice").toDouble(), -40);
    t.post();
    add("bert", 1);
    EXPECT_TRUE(t.isNull("Twice"));
    EXPECT_DOUBLE_EQ(t.recordAt(0).value("Twice").toDouble(), -40);
    EXPECT_EQ(db.storedDefinition("Params").fields.size(), 6u); // not stored
}

TEST_F(TableCursor, ADetailShowsTheRecordsOfTheMastersCurrentKey) {
    add("anna", 1);
    add("bert", 2);
    TableDef detailDef;
    detailDef.name = "Layers";
    detailDef.fields = {field("User", FieldType::String, 16), field("LayerNo", FieldType::Integer)};
    db.createTable(detailDef);
    Table detail(db, detailDef);
    detail.open();
    // The detail shows only records whose User matches the master's current record, and its
    // appends take User from the master. With the master closed, the detail shows no records.
    detail.setMasterLink(&t, {"User"}, {"User"});
    t.first();
    for (int layer : {1, 2, 3}) {
        detail.append(); // the link field comes from the master
        detail.setValue("LayerNo", layer);
        detail.post();
    }
    t.next();
    EXPECT_EQ(detail.recordCount(), 0);
    detail.append();
    EXPECT_EQ(detail.value("User").toString(), "bert");
    detail.setValue("LayerNo", 7);
    detail.post();
    t.first();
    EXPECT_EQ(detail.recordCount(), 3);
    EXPECT_EQ(detail.value("LayerNo").toInt(), 1);
    t.close();
    EXPECT_EQ(detail.recordCount(), 0);
}

TEST_F(TableCursor, AStoredFieldMissingFromTheFileFailsTheOpen) {
    TableDef wider = paramsDef();
    // The file lacks WaitToDip, so open throws a DbError that names it and the table stays
    // inactive.
    wider.fields.insert(wider.fields.begin() + 2, field("WaitToDip", FieldType::Float));
    Table t2(db, wider);
    try {
        t2.open();
        FAIL() << "opened without WaitToDip";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.text().contains("WaitToDip"));
    }
    EXPECT_FALSE(t2.isActive());
}

TEST_F(TableCursor, AGenericTableReadsItsFieldsFromTheFile) {
    add("anna", 4);
    // Built from a table name alone, the table takes its six fields from the file, without Twice.
    Table generic(db, QString("Params"));
    generic.open();
    EXPECT_EQ(generic.fieldCount(), 6);
    EXPECT_EQ(generic.value("User").toString(), "anna");
    EXPECT_EQ(generic.value("NoOfCycles").toLongLong(), 4);
}

TEST_F(TableCursor, ClosingTheDatabaseClosesItsTables) {
    add("anna", 1);
    // Closing the database deactivates the table, so moving the cursor afterwards throws.
    db.close();
    EXPECT_FALSE(t.isActive());
    EXPECT_THROW(t.first(), DbError);
}
