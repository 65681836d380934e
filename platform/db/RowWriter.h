#pragma once
// A bulk insert of rows given as field values: the named fields of a table definition, each
// value through its field's checks as an assignment and a post make them (type, size, range,
// required), bound straight into SQLite in one transaction (a savepoint of the caller's
// Transaction when one is open). After commit all the rows are there; destroyed uncommitted,
// none is.

#include "platform/db/FieldDef.h"

#include <QStringList>
#include <QVariantList>

#include <memory>

namespace qdx::db {

class BulkInsert;
class Database;

class RowWriter {
public:
    // Writes the given fields of the definition's table (empty: every stored field, in order);
    // the file's other columns stay null.
    RowWriter(Database& db, const TableDef& def, const QStringList& fields = {});
    ~RowWriter();
    RowWriter(const RowWriter&) = delete;
    RowWriter& operator=(const RowWriter&) = delete;

    // One value per field, in the writer's order; a refused value throws DbError.
    void append(const QVariantList& values);
    qint64 rowsWritten() const { return rows_; }
    // Keeps the rows; the open cursors on the table read again (inside a caller's Transaction
    // the caller refreshes them once that is committed).
    void commit();

private:
    Database& db_;
    QString table_;
    std::vector<FieldDef> fields_;
    std::vector<int> columns_; // of each field in the table's stored order
    std::unique_ptr<BulkInsert> insert_;
    qint64 rows_ = 0;
};

} // namespace qdx::db
