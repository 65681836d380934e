/*
 * Checks TableRows, which feeds a db::Table's records to a report as rows. The fixture creates a
 * database file, records three runs as slow, fast and mid, and then orders the table by frequency.
 * The tests show that the rows follow the table's index, filter and calculated field, that a
 * closed table has no rows, and that a report prints both the rows and the table's current record
 * without moving it.
 */
#include "platform/report/TableRows.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/report/Report.h"
#include "tests/report/PdfText.h"
#include "tests/report/SampleReport.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace qdx::report;
using namespace qdx::report::testing;
namespace db = qdx::db;

namespace {

db::FieldDef field(const QString& name, db::FieldType type) {
    db::FieldDef f;
    f.name = name;
    f.type = type;
    // Only string fields get a size, 40 here; float fields keep the default.
    if (type == db::FieldType::String)
        f.size = 40;
    return f;
}

// Runs of a set, kept in the file in the order they were recorded.
db::TableDef runsDef() {
    db::TableDef def;
    def.name = "OscSrExp";
    db::FieldDef omega = field("Omega", db::FieldType::Float);
    // Omega is calculated, and its values come from the callback set in SetUp.
    omega.calculated = true;
    def.fields = {field("Name", db::FieldType::String), field("Frequency", db::FieldType::Float),
                  omega};
    def.indexes = {{"ixByFrequency", {"Frequency"}, false}};
    return def;
}

class TableRowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        database.create();
        database.createTable(runsDef());
        // Each record gets Omega as twice its Frequency, so 0.1, 0.2 and 0.4 give 0.2, 0.4 and
        // 0.8.
        runs.setCalcFields([](db::Record& r) { r.setValue("Omega", r.asDouble("Frequency") * 2); });
        runs.open();
        for (const auto& [name, frequency] :
             std::vector<std::pair<QString, double>>{{"slow", 0.1}, {"fast", 0.4}, {"mid", 0.2}}) {
            runs.append();
            runs.setValue("Name", name);
            runs.setValue("Frequency", frequency);
            runs.post();
        }
        // Switching to the frequency index after the appends changes the order from slow, fast,
        // mid to slow, mid, fast.
        runs.setIndexName("ixByFrequency");
    }

    db::Database database{"OscData", scratchFile("OSC1.abs")};
    db::Table runs{database, runsDef()};
    // rows is built on runs and reads it each time it is asked, so later changes to the index, the
    // filter or an open table show through.
    TableRows rows{runs};
};

} // namespace

TEST_F(TableRowsTest, RowsFollowTheTablesOrderFilterAndCalculatedFields) {
    ASSERT_EQ(rows.rowCount(), 3);
    EXPECT_EQ(rows.value(0, "Name"), "slow");
    EXPECT_EQ(rows.value(1, "Name"), "mid");
    EXPECT_EQ(rows.value(2, "Name"), "fast");
    // fast is 0.4 Hz, so its Omega is 0.8.
    EXPECT_DOUBLE_EQ(rows.value(2, "Omega").toDouble(), 0.8);

    // Only mid at 0.2 and fast at 0.4 pass the filter, which applies once setFiltered(true) is
    // called.
    runs.setFilter([](const db::Record& r) { return r.asDouble("Frequency") > 0.15; });
    runs.setFiltered(true);
    ASSERT_EQ(rows.rowCount(), 2);
    EXPECT_EQ(rows.value(0, "Name"), "mid");
}

TEST_F(TableRowsTest, AClosedTableHasNoRows) {
    runs.close();
    EXPECT_EQ(rows.rowCount(), 0);
}

TEST_F(TableRowsTest, AReportPrintsATablesRowsAndItsCurrentRecord) {
    runs.first();
    // first and then next makes mid, the second record in frequency order, the current record that
    // the title field prints.
    runs.next();
    Report report;
    report.titleBand().setHeight_mm(8);
    report.titleBand().addField({0, 0, 100, 6}, currentField(runs, "Name"),
                                [](const QVariant& v) { return "current " + v.toString(); });
    SubDetail& group = report.addSubDetail("Runs", 6);
    group.setRows(&rows);
    group.band()
        .addField({0, 0, 40, 6}, Value::column("Name"))
        .addField({50, 0, 40, 6}, Value::column("Omega"));
    const QString file = scratchFile("runs.pdf");
    report.writePdf(file);
    const PdfText text(file);
    EXPECT_EQ(text.count("current mid"), 1);
    // The rows print in index order, each name followed by its Omega.
    EXPECT_TRUE(
        text.all().contains(QRegularExpression("slow\\s+0.2\\s+mid\\s+0.4\\s+fast\\s+0.8\\b")))
        << text.all().toStdString();
    // recNo 1 is still mid, so printing the rows left the table's cursor where it was.
    EXPECT_EQ(runs.recNo(), 1) << "printing moved the cursor";
}
