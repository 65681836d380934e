#pragma once
// Appends many rows to a table of a database through one prepared INSERT, inside one
// transaction (a savepoint of the caller's Transaction when one is open): after commit all the
// rows are there, destroyed uncommitted none is. Each value passes its field's checks as an
// assignment and a post do (type, size, range, required).

#include "platform/db/FieldDef.h"

#include <QStringList>
#include <QVariantList>

#include <memory>

namespace qdx::db {

class Database;

class RowWriter {
public:
    // Writes the given fields of the definition's table (empty: every stored field, in order).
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
    struct Impl;
    std::unique_ptr<Impl> impl_;
    qint64 rows_ = 0;
};

} // namespace qdx::db
