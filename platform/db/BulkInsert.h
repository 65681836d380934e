#pragma once
// Appends many rows to one table through a single prepared statement inside one transaction
// (a savepoint of a transaction the connection has open): the path for loading large tables.
// Values are bound straight into SQLite, column by column in the table's stored order; Qt
// SQL's per-row binding costs several times SQLite's own work (some 150,000 rows/s against
// 800,000). Nothing is kept unless commit() is called.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

namespace qdx::db {

class Database;

namespace sql {
class Statement;
}

class BulkInsert {
public:
    // Begins the transaction and prepares the insert of every stored column; throws DbError.
    BulkInsert(Database& database, const QString& table);
    ~BulkInsert();
    BulkInsert(const BulkInsert&) = delete;
    BulkInsert& operator=(const BulkInsert&) = delete;

    int columnCount() const { return columns_; }

    // Values of the next row, by column position from 0; a column not set is null.
    void setNull(int column);
    void setInteger(int column, std::int64_t value);
    void setReal(int column, double value);
    void setText(int column, const QString& value);
    void setBlob(int column, const QByteArray& value);
    // Inserts the row and clears the values; throws DbError naming the table.
    void insertRow();
    void commit();

private:
    void checkColumn(int column) const;
    sql::Statement& statement() const; // throws once committed

    struct Impl;
    std::unique_ptr<Impl> impl_;
    QString table_;
    int columns_ = 0;
};

} // namespace qdx::db
