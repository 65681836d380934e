// The column upgrade: a check counts the typed columns "LBDB.XML" lists and the old tables
// lack and changes nothing; a fix adds them on the mirror and rewrites the Paradox files, the
// originals kept as backups; what the upgrade refuses is reported once and never run.

#include "converter/data/ColumnUpgrade.h"
#include "converter/data/Mirror.h"
#include "converter/data/TTableFixer.h"
#include "converter/data/TXDataInfo.h"
#include "platform/paradox/ParadoxError.h"
#include "platform/paradox/PrimaryIndex.h"
#include "platform/paradox/RecordCursor.h"
#include "platform/paradox/Table.h"
#include "platform/prompt/ScriptedPrompt.h"
#include "tests/converter/OldTables.h"
#include "tests/paradox/IndexFiles.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

using namespace qdx::convdata;
using namespace qdx::convdata::testing;
using qdx::PromptButton;
using qdx::ScriptedPrompt;

namespace {

// One entry of a test definition: the table it belongs to, the column name and the type text; an
// empty type marks a column the fixer leaves alone.
struct Column {
    const char* table;
    const char* name;
    const char* type;
};

// The standard columns the old tables lack, one already there, one without a type.
const std::vector<Column> kStandard = {{"LBDipPar", "Horizontal", "BOOLEAN"},
                                       {"LBDipPar", "WaitToDip", "FLOAT"},
                                       {"LBDipPar", "Trough", "SMALLINT"},
                                       {"LBDipPar", "Untyped", ""},
                                       {"LBExp", "Subphase_ST", "FLOAT"}};

// Builds one database under the given alias, writes it as LBDB.XML in the definition scratch
// folder and returns the path. A new table entry starts only when the table name differs from the
// previous column's, so the columns of one table must be adjacent in the list; interleaving them
// would give the same table twice.
QString writeDefinition(const std::vector<Column>& columns, const QString& alias = "LB") {
    TXSessionInfo root;
    auto& db = *root.databases.emplace_back(std::make_unique<TXGlobalDataBaseInfo>());
    db.name = alias;
    for (const Column& c : columns) {
        if (db.tables.empty() || db.tables.back()->name != c.table)
            db.tables.emplace_back(std::make_unique<TXDataBaseInfo>())->name = c.table;
        auto& field = *db.tables.back()->fields.emplace_back(std::make_unique<TXFieldInfo>());
        field.name = c.name;
        field.type = c.type;
    }
    const QString path = scratchFolder("definition") + "/LBDB.XML";
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(writeDbStructure(root).join('\n').toLatin1());
    return path;
}

// Every file of a folder with its bytes.
std::map<QString, QByteArray> snapshot(const QString& folder) {
    // Keyed by file name, so comparing two snapshots catches any file added, removed or changed.
    // Only files are listed, so a folder made under a table's name, as in the rewrite-failure
    // test, is absent from both snapshots.
    std::map<QString, QByteArray> files;
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        QFile file(folder + '/' + name);
        file.open(QIODevice::ReadOnly);
        files[name] = file.readAll();
    }
    return files;
}

// Reads every record in the order the plain cursor gives, with one QVariant per field; an invalid
// QVariant is an empty field, which the tests use to check the new columns.
std::vector<QVariantList> paradoxRows(const QString& file) {
    const qdx::paradox::Table table(file);
    qdx::paradox::RecordCursor cursor(table);
    std::vector<QVariantList> rows;
    while (cursor.next()) {
        QVariantList row;
        for (int i = 0; i < table.fieldCount(); ++i)
            row << cursor.value(i);
        rows.push_back(row);
    }
    return rows;
}

class TableFixer : public ::testing::Test {
protected:
    // Each test gets its own scratch folder, filled with the old tables before the body runs.
    QString folder = scratchFolder();
    void SetUp() override { writeOldTables(folder); }
};

TEST_F(TableFixer, ACheckCountsTypedMissingColumnsAndWritesNothing) {
    const auto before = snapshot(folder);
    Mirror mirror(folder);
    TTableFixer fixer(writeDefinition(kStandard), mirror);
    EXPECT_TRUE(fixer.NeedsUpdate());
    // Of kStandard's five columns, Trough is already in LBDipPar and Untyped has no type, so
    // Horizontal, WaitToDip and Subphase_ST make the count of 3.
    EXPECT_EQ(fixer.missingColumns(), 3);
    // Table and column names match whatever their case.
    EXPECT_TRUE(fixer.ColumnMissing("lbdippar", "horizontal"));
    EXPECT_FALSE(fixer.ColumnMissing("LBDipPar", "trough"));
    // Equal snapshots before and after show that the check wrote no file.
    EXPECT_EQ(snapshot(folder), before);
}

TEST_F(TableFixer, AFixAddsTheColumnsLastinglyAndKeepsTheOriginalsAsBackups) {
    const auto before = snapshot(folder);
    const auto oldRows = paradoxRows(folder + "/LBEXP.DB");
    {
        // The mirror and the fixer live in this block, so both are gone before the files are read
        // back.
        Mirror mirror(folder);
        TTableFixer fixer(writeDefinition(kStandard), mirror);
        fixer.FixTables();
        EXPECT_EQ(fixer.addedColumns(), 3);
        EXPECT_FALSE(fixer.NeedsUpdate());
        EXPECT_EQ(fixer.missingColumns(), 0);
        // The mirror runs the statement with its own type for each.
        const auto columns = mirror.columns("LBDipPar");
        // The 11 old columns plus Horizontal and WaitToDip; index 11 is the first new one, and
        // BOOLEAN and FLOAT come out as INTEGER and REAL.
        ASSERT_EQ(columns.size(), 13u);
        EXPECT_EQ(columns[11].name, "Horizontal");
        EXPECT_EQ(columns[11].sqlType, "INTEGER");
        EXPECT_EQ(columns[12].sqlType, "REAL");
    }
    const auto after = snapshot(folder);
    // Every rewritten Paradox file, the blob file included, keeps its old bytes under a .bak name;
    // LBTR0RES.DB, which the definition does not name, is untouched, and the temporary ~ file is
    // gone.
    for (const char* file : {"LBDIPPAR.DB", "LBEXP.DB", "LBEXP.MB"})
        EXPECT_EQ(after.at(QString(file) + ".bak"), before.at(file)) << file;
    EXPECT_EQ(after.at("LBTR0RES.DB"), before.at("LBTR0RES.DB"));
    EXPECT_EQ(after.count("~LBEXP.DB"), 0u);

    // Each new column is the field its type makes, after the old ones, and empty in every row.
    using qdx::paradox::FieldDef;
    using qdx::paradox::FieldType;
    // For each table: its field count before the upgrade and the fields expected after it, with
    // BOOLEAN as Logical and FLOAT as Number.
    const struct {
        const char* file;
        int oldFields;
        std::vector<FieldDef> added;
    } upgraded[] = {
        {"LBDIPPAR.DB",
         11,
         {{"Horizontal", FieldType::Logical, 0}, {"WaitToDip", FieldType::Number, 0}}},
        {"LBEXP.DB", 36, {{"Subphase_ST", FieldType::Number, 0}}},
    };
    for (const auto& u : upgraded) {
        const qdx::paradox::Table table(folder + '/' + u.file);
        std::vector<FieldDef> added;
        // The fields from oldFields on are the ones the rewrite appended.
        for (int i = u.oldFields; i < table.fieldCount(); ++i)
            added.push_back(table.field(i));
        EXPECT_EQ(added, u.added) << u.file;
        for (const QVariantList& row : paradoxRows(folder + '/' + u.file))
            for (int i = u.oldFields; i < row.size(); ++i)
                EXPECT_FALSE(row[i].isValid()) << u.file << " field " << i;
    }

    // Rows keep their count and order; each row's old values are unchanged, and one empty
    // Subphase_ST value follows them.
    const auto newRows = paradoxRows(folder + "/LBEXP.DB");
    ASSERT_EQ(newRows.size(), oldRows.size());
    for (size_t i = 0; i < oldRows.size(); ++i) {
        EXPECT_EQ(newRows[i].mid(0, oldRows[i].size()), oldRows[i]) << i;
        EXPECT_EQ(newRows[i].size(), oldRows[i].size() + 1);
        EXPECT_FALSE(newRows[i].last().isValid());
    }

    // The next start finds every column.
    Mirror next(folder);
    // A fresh mirror over the same folder finds nothing missing, so the added columns outlast the
    // first mirror.
    EXPECT_FALSE(TTableFixer(writeDefinition(kStandard), next).NeedsUpdate());
}

TEST_F(TableFixer, RefusedDefinitionsAreReportedOnceAndNeverRun) {
    Mirror mirror(folder);
    // A type carrying SQL, a table name with a quote and a semicolon, and a column name with a
    // space are all refused: the check counts none of them, and across the check and the fix
    // exactly three ERROR prompts appear.
    TTableFixer fixer(writeDefinition({{"LBDipPar", "Evil", "FLOAT); DROP TABLE x"},
                                       {"LBDipPar\"; DROP", "C", "FLOAT"},
                                       {"LBDipPar", "Bad Name", "FLOAT"}}),
                      mirror);
    ScriptedPrompt prompt;
    EXPECT_FALSE(fixer.NeedsUpdate());
    fixer.FixTables();
    EXPECT_EQ(fixer.addedColumns(), 0);
    ASSERT_EQ(prompt.shown().size(), 3u);
    for (const auto& shown : prompt.shown())
        EXPECT_EQ(shown.caption, "ERROR");
    // The message quotes the refused type text as written.
    EXPECT_TRUE(prompt.messages()[0].contains("FLOAT); DROP TABLE x"));
    // A refused column still counts as missing for ColumnMissing, and the mirror keeps its 11
    // columns.
    EXPECT_TRUE(fixer.ColumnMissing("LBDipPar", "Evil"));
    EXPECT_EQ(mirror.columns("LBDipPar").size(), 11u);
}

TEST_F(TableFixer, AFileThatDoesNotParseIsReportedOnceWithItsLine) {
    const QString path = scratchFolder("definition") + "/LBDB.XML";
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    // The TABLE element is never closed, so parsing fails on the third line.
    file.write("<DATABASEDEFINITION>\n<DBDEF>\n<TABLE></DBDEF>\n");
    file.close();
    Mirror mirror(folder);
    TTableFixer fixer(path, mirror);
    ScriptedPrompt prompt;
    EXPECT_FALSE(fixer.NeedsUpdate());
    fixer.FixTables();
    // Though both the check and the fix read the file, the parse error is shown only once.
    ASSERT_EQ(prompt.messages().size(), 1);
    EXPECT_TRUE(prompt.messages()[0].contains("line 3")) << prompt.messages()[0].toStdString();
}

TEST_F(TableFixer, AMissingTableOrAliasIsAnErrorThatEndsTheProgram) {
    Mirror mirror(folder);
    // A definition naming a table that does not exist throws ParadoxError when the check runs; an
    // alias other than LB throws std::runtime_error.
    EXPECT_THROW(TTableFixer(writeDefinition({{"LBGone", "C", "FLOAT"}}), mirror).NeedsUpdate(),
                 qdx::paradox::ParadoxError);
    EXPECT_THROW(TTableFixer(writeDefinition(kStandard, "OTHER"), mirror).NeedsUpdate(),
                 std::runtime_error);
    // A table whose columns have no type is never opened.
    EXPECT_FALSE(TTableFixer(writeDefinition({{"LBGone", "C", ""}}), mirror).NeedsUpdate());
}

TEST_F(TableFixer, ATableThatCannotBeRewrittenStaysAsItWasAndIsReported) {
    // Each case makes a folder under a name the rewrite must create, so that step fails for
    // LBDipPar; in the second case the BLOB column Notes makes the rewrite write a new
    // LBDIPPAR.MB, which the folder of that name blocks.
    const struct {
        const char* name;
        const char* taken; // made a folder, so no file can take the name
        std::vector<Column> definition;
    } cases[] = {
        {"the temporary name", "~LBDIPPAR.DB", kStandard},
        // The table is in its backup and the new one in its place when the new .MB fails.
        {"the new blob file's name",
         "LBDIPPAR.MB",
         {{"LBDipPar", "Horizontal", "BOOLEAN"},
          {"LBDipPar", "Notes", "BLOB(240,1)"},
          {"LBExp", "Subphase_ST", "FLOAT"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh folder of old tables; the fixture's own folder is left
        // unused.
        folder = scratchFolder();
        writeOldTables(folder);
        QDir(folder).mkdir(c.taken);
        const auto before = snapshot(folder);
        Mirror mirror(folder);
        TTableFixer fixer(writeDefinition(c.definition), mirror);
        ScriptedPrompt prompt;
        fixer.FixTables();
        // LBExp's Subphase_ST is still added, so one table's failure does not stop the others.
        EXPECT_EQ(fixer.addedColumns(), 1); // LBExp's
        ASSERT_EQ(prompt.messages().size(), 1);
        EXPECT_TRUE(prompt.messages()[0].contains("LBDipPar"))
            << prompt.messages()[0].toStdString();
        // After the failure LBDipPar's columns still count as missing, its bytes are as before,
        // and no backup or leftover new blob file remains.
        EXPECT_TRUE(fixer.ColumnMissing("LBDipPar", "Horizontal"));
        const auto after = snapshot(folder);
        EXPECT_EQ(after.at("LBDIPPAR.DB"), before.at("LBDIPPAR.DB"));
        EXPECT_EQ(after.count("LBDIPPAR.DB.bak"), 0u);
        EXPECT_EQ(after.count("~LBDIPPAR.MB"), 0u);
    }
}

namespace {

// The definition of the upgrade of LBDipPar alone.
const std::vector<Column> kDipPar = {{"LBDipPar", "Horizontal", "BOOLEAN"},
                                     {"LBDipPar", "WaitToDip", "FLOAT"}};

// The Exp_IDs of a table read in the order of its primary index.
std::vector<std::int64_t> idsInKeyOrder(const QString& file) {
    // Walks the records through the primary index, so the order is key order; field 0 is read as a
    // millisecond timestamp.
    const qdx::paradox::Table table(file);
    const qdx::paradox::PrimaryIndex index(table);
    qdx::paradox::RecordCursor cursor(table, index);
    std::vector<std::int64_t> ids;
    while (cursor.next())
        ids.push_back(cursor.timestampMs(0));
    return ids;
}

} // namespace

TEST(KeyedTableFixer, AKeyedTableIsRewrittenWithANewPrimaryIndex) {
    const QString folder = scratchFolder();
    OldTablesOptions options;
    options.keyedDipParRows = 150; // four blocks of 40
    writeOldTables(folder, options);
    const auto before = snapshot(folder);
    const std::vector<std::int64_t> keys = idsInKeyOrder(folder + "/LBDIPPAR.DB");
    // Asking for 150 rows gives 151 keys, so the keyed table holds one row more than the option
    // adds.
    ASSERT_EQ(keys.size(), 151u);
    {
        Mirror mirror(folder);
        TTableFixer fixer(writeDefinition(kDipPar), mirror);
        ScriptedPrompt prompt;
        fixer.FixTables();
        EXPECT_EQ(fixer.addedColumns(), 2);
        // A keyed table upgrades without a single prompt.
        EXPECT_TRUE(prompt.shown().empty()) << prompt.messages().join('\n').toStdString();
    }
    const auto after = snapshot(folder);
    // Both the data file and its primary index are backed up unchanged, and the temporary index
    // file is gone.
    for (const char* file : {"LBDIPPAR.DB", "LBDIPPAR.PX"})
        EXPECT_EQ(after.at(QString(file) + ".bak"), before.at(file)) << file;
    EXPECT_EQ(after.count("~LBDIPPAR.PX"), 0u);

    // The rewritten table opens with its new index, and the index gives the keys in order.
    const qdx::paradox::Table upgraded(folder + "/LBDIPPAR.DB");
    EXPECT_EQ(upgraded.primaryKeyFields(), 1);
    EXPECT_EQ(upgraded.fieldCount(), 13);
    // The new index walks the same keys in the same order as the old one did, and that order is
    // ascending.
    EXPECT_EQ(idsInKeyOrder(folder + "/LBDIPPAR.DB"), keys);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    const auto rows = paradoxRows(folder + "/LBDIPPAR.DB");
    ASSERT_EQ(rows.size(), 151u);
    // The first row's new Horizontal field is empty, while its old second field keeps its value.
    EXPECT_FALSE(rows[0][11].isValid());
    EXPECT_EQ(rows[0][1], 10.0);
}

TEST(KeyedTableFixer, ATableWhoseIndexesCannotBeRebuiltIsRefusedAndLeftAsItWas) {
    const struct {
        const char* name;
        std::function<void(const QString& folder)> spoil;
        const char* reason;
    } cases[] = {
        {"secondary indexes",
         [](const QString& folder) {
             // Adds the secondary index files LBDIPPAR.X02 and LBDIPPAR.Y02 that the expected
             // reason names.
             qdx::paradox::testing::writeSecondaryIndex(folder + "/LBDIPPAR.DB", "02", {2});
         },
         "LBDIPPAR.DB: its secondary indexes (LBDIPPAR.X02, LBDIPPAR.Y02) cannot be written "
         "anew, so it is not rewritten"},
        {"an index that is not its own",
         [](const QString& folder) {
             QFile index(folder + "/LBDIPPAR.PX");
             index.open(QIODevice::ReadWrite);
             // Cuts the primary index to 40 bytes, shorter than the fixer accepts for a primary
             // index.
             index.resize(40);
         },
         "LBDIPPAR.PX: is too short to be a primary index"},
    };
    for (const auto& c : cases) {
        const QString folder = scratchFolder();
        OldTablesOptions options;
        options.keyedDipParRows = 40;
        writeOldTables(folder, options);
        c.spoil(folder);
        const auto before = snapshot(folder);
        Mirror mirror(folder);
        TTableFixer fixer(writeDefinition(kStandard), mirror);
        ScriptedPrompt prompt;
        fixer.FixTables();
        EXPECT_EQ(fixer.addedColumns(), 1) << c.name; // LBExp's
        ASSERT_EQ(prompt.messages().size(), 1) << c.name;
        // The message is the fixed opening line followed by the case's reason.
        EXPECT_TRUE(prompt.messages()[0].startsWith(
            "The table LBDipPar could not be given its new columns and is unchanged:\n"))
            << prompt.messages()[0].toStdString();
        EXPECT_TRUE(prompt.messages()[0].endsWith(c.reason)) << prompt.messages()[0].toStdString();
        EXPECT_TRUE(fixer.ColumnMissing("LBDipPar", "Horizontal")) << c.name;
        const auto after = snapshot(folder);
        // Every file except LBExp's, which its own upgrade may change, keeps its bytes, and
        // neither a backup nor a temporary file of LBDIPPAR.DB is left.
        for (const auto& [file, bytes] : before) {
            if (!file.startsWith("LBEXP")) {
                EXPECT_EQ(after.at(file), bytes) << c.name << ": " << file.toStdString();
            }
        }
        EXPECT_EQ(after.count("LBDIPPAR.DB.bak"), 0u) << c.name;
        EXPECT_EQ(after.count("~LBDIPPAR.DB"), 0u) << c.name;
    }
}

// One missing column is enough to ask, and Ok adds it.
TEST_F(TableFixer, OneMissingColumnIsAskedForAndAdded) {
    Mirror mirror(folder);
    ScriptedPrompt prompt;
    // The answer is set before the run, which shows the question and, on Ok, adds the column and
    // returns true.
    prompt.answer(PromptButton::Ok);
    const QString definition = writeDefinition({{"LBExp", "Subphase_ST", "FLOAT"}});
    TTableFixer check(definition, mirror);
    EXPECT_TRUE(check.NeedsUpdate());
    EXPECT_EQ(check.missingColumns(), 1);
    EXPECT_TRUE(runColumnUpgrade(mirror, definition));
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].caption, "Database update");
    EXPECT_FALSE(TTableFixer(definition, mirror).ColumnMissing("LBExp", "Subphase_ST"));
    // The 36 old LBExp fields plus Subphase_ST.
    EXPECT_EQ(qdx::paradox::Table(folder + "/LBEXP.DB").fieldCount(), 37);
}

TEST_F(TableFixer, TheStartAsksOnlyWhenColumnsAreMissing) {
    const QString question = "Database structure must be updated. This can take up to 30 "
                             "minutes. Press Ok to continue, Cancel to exit";
    Mirror mirror(folder);
    ScriptedPrompt prompt;
    // With no definition file at the path, the run returns true without asking.
    EXPECT_TRUE(runColumnUpgrade(mirror, folder + "/none/LBDB.XML"));
    EXPECT_TRUE(prompt.shown().empty());

    const QString definition = writeDefinition(kStandard);
    prompt.answer(PromptButton::Cancel);
    // Cancel makes the run return false after one prompt with the fixed caption and text and the
    // Ok and Cancel buttons.
    EXPECT_FALSE(runColumnUpgrade(mirror, definition));
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].caption, "Database update");
    EXPECT_EQ(prompt.shown()[0].text, question);
    EXPECT_EQ(prompt.shown()[0].buttons, PromptButton::Ok | PromptButton::Cancel);

    prompt.answer(PromptButton::Ok);
    // After Ok the columns are in place; a further run, with the shown prompts cleared, finds
    // nothing missing and asks nothing.
    EXPECT_TRUE(runColumnUpgrade(mirror, definition));
    EXPECT_FALSE(TTableFixer(definition, mirror).NeedsUpdate());
    prompt.clear();
    EXPECT_TRUE(runColumnUpgrade(mirror, definition));
    EXPECT_TRUE(prompt.shown().empty());
}

} // namespace
