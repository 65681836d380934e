#pragma once
// The column upgrade of the old tables: counts the typed columns that "LBDB.XML" lists and the
// tables lack, and adds them. An addition runs as a checked ALTER TABLE on the mirror and is
// made lasting by rewriting the table's Paradox file (TableRewrite); a table whose rewrite
// fails keeps its old file, loses the mirror's additions too, and is reported. Definitions the
// upgrade refuses (names that are not plain, types off the fixed list) and a definition file
// that cannot be read are reported once and never run. A database other than the alias "LB",
// or a table missing from it, is an error that ends the program (it is thrown).

#include "converter/data/TXDataInfo.h"
#include "platform/db/Sql.h"
#include "platform/paradox/FieldDef.h"

#include <QSet>
#include <QString>

#include <memory>
#include <vector>

namespace qdx::convdata {

class Mirror;

class TTableFixer {
public:
    TTableFixer(QString path, Mirror& mirror);

    // A check pass; true when columns are missing.
    bool NeedsUpdate();
    // A check pass and, when columns are missing, a fix pass.
    void FixTables();

    int missingColumns() const { return missing_; }
    int addedColumns() const { return added_; }

    void CheckColumns(const QString& path, bool fix);
    bool ColumnMissing(const QString& table, const QString& column);
    void FixColumn(const QString& database, const QString& table, const TXFieldInfo& field,
                   bool fix);
    void AddColumn(const QString& table, const paradox::FieldDef& column, bool fix);

private:
    void openTable(const QString& database, const QString& table);
    // Makes the additions to the table being fixed lasting, or takes them back.
    void finishTable();
    void report(const QString& text);

    QString path_;
    Mirror& mirror_;
    int missing_ = 0;
    int added_ = 0;
    QSet<QString> reported_;
    QString fixing_; // the table whose additions are pending
    std::unique_ptr<db::sql::Transaction> transaction_;
    std::vector<paradox::FieldDef> pending_;
};

} // namespace qdx::convdata
