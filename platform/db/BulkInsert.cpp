/*
 * Implements batched inserts. The constructor refuses read-only databases, opens an
 * sql::Transaction, and prepares one INSERT with a placeholder for each stored column. The set
 * functions bind by position, and insertRow steps and then resets the statement. commit destroys
 * the statement before committing the transaction. After that, statement() throws, so further
 * binds, inserts or a second commit raise DbError.
 */
#include "platform/db/BulkInsert.h"

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Sql.h"

#include <optional>

namespace qdx::db {

struct BulkInsert::Impl {
    // Declared in this order so the statement is finished before the transaction ends.
    std::optional<sql::Transaction> transaction;
    // Members are destroyed in reverse order, so the statement goes before the transaction.
    std::optional<sql::Statement> insert;
};

BulkInsert::BulkInsert(Database& database, const QString& table)
    : impl_(std::make_unique<Impl>()), table_(table) {
    if (database.isReadOnly())
        throw DbError(QStringLiteral("Database %1 is open read-only").arg(database.fileName()));
    const QSqlDatabase connection = database.connection();
    // The column count comes from the stored definition, so placeholder positions follow the
    // table's stored column order.
    columns_ = int(database.storedDefinition(table).fields.size());
    const QStringList marks(columns_, QStringLiteral("?"));
    impl_->transaction.emplace(connection);
    try {
        impl_->insert.emplace(
            connection,
            QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(sql::ident(table), marks.join(", ")));
    } catch (const DbError& e) {
        // If this throws, impl_ is destroyed while the exception leaves the constructor, taking
        // the begun transaction object with it.
        throw DbError(QStringLiteral("Cannot insert into %1 (prepare): %2").arg(table_, e.text()));
    }
}

BulkInsert::~BulkInsert() = default;

sql::Statement& BulkInsert::statement() const {
    if (!impl_->insert)
        throw DbError(QStringLiteral("The rows of %1 are committed already").arg(table_));
    return *impl_->insert;
}

void BulkInsert::checkColumn(int column) const {
    // Out-of-range positions are rejected here with the table's name, before reaching the
    // statement.
    if (column < 0 || column >= columns_)
        throw DbError(QStringLiteral("Table %1 has no column %2").arg(table_).arg(column));
}

void BulkInsert::setNull(int column) {
    checkColumn(column);
    statement().bindNull(column);
}

void BulkInsert::setInteger(int column, std::int64_t value) {
    checkColumn(column);
    statement().bindInteger(column, value);
}

void BulkInsert::setReal(int column, double value) {
    checkColumn(column);
    statement().bindReal(column, value);
}

void BulkInsert::setText(int column, const QString& value) {
    checkColumn(column);
    statement().bindText(column, value);
}

void BulkInsert::setBlob(int column, const QByteArray& value) {
    checkColumn(column);
    statement().bindBlob(column, value);
}

void BulkInsert::insertRow() {
    sql::Statement& insert = statement();
    try {
        insert.step();
    } catch (const DbError& e) {
        // Reset on failure too, so the statement is ready for the next row after the caller
        // handles the error.
        insert.reset();
        throw DbError(QStringLiteral("Cannot insert into %1 (row): %2").arg(table_, e.text()));
    }
    insert.reset();
}

void BulkInsert::commit() {
    // Called only for its check: a second commit throws here instead of committing twice.
    statement();
    // The statement is finished before the commit, as the member order also ensures on
    // destruction.
    impl_->insert.reset();
    try {
        impl_->transaction->commit();
    } catch (const DbError& e) {
        throw DbError(QStringLiteral("Cannot insert into %1 (commit): %2").arg(table_, e.text()));
    }
}

} // namespace qdx::db
