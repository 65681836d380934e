#pragma once
// Writes tables of one database into another as one change: every copy, append and drop of a
// transfer reaches the target together at commit, or none does when the transfer ends
// uncommitted. Copies keep the column types, order, NOT NULL flags, indexes and rows in stored
// (rowid) order; appends match columns by name. Nothing is written into a file that another
// program holds locked. SQLite attaches the other file for the transfer's life, so no
// transaction of the connection may be open when a transfer begins.

#include "platform/db/Database.h"

#include <QString>

#include <memory>

namespace qdx::db {

class TableTransfer {
public:
    // The target is a MEMORY database that is open, or a database file that exists (open or
    // not, never open read-only).
    TableTransfer(Database& source, Database& target);
    ~TableTransfer();
    TableTransfer(const TableTransfer&) = delete;
    TableTransfer& operator=(const TableTransfer&) = delete;

    // Creates newName in the target as a copy of the source's table; with Replace a target
    // table of that name is dropped first.
    void copy(const QString& table, const QString& newName,
              Database::CopyMode mode = Database::CopyMode::Create);
    // Appends every row of the source's table to the target's table, column by column name:
    // a column the source lacks stays null, one the target lacks is left out.
    void append(const QString& sourceTable, const QString& table);
    // Drops the target's table when there is one.
    void drop(const QString& table);
    // Makes the writes one change; the target's open cursors on written tables read again.
    void commit();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace qdx::db
