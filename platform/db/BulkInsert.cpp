#include "platform/db/BulkInsert.h"

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Sql.h"

#include <QSqlDriver>

#include <sqlite3.h>

namespace qdx::db {

namespace {

// The handle under Qt's connection: the QSQLITE driver links the same SQLite library.
sqlite3* handleOf(const QSqlDatabase& db) {
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw DbError(QStringLiteral("The database connection is not an SQLite connection"));
    sqlite3* raw = *static_cast<sqlite3* const*>(handle.constData());
    if (!raw)
        throw DbError(QStringLiteral("The database connection is closed"));
    return raw;
}

} // namespace

BulkInsert::BulkInsert(Database& database, const QString& table) : table_(table) {
    if (database.isReadOnly())
        throw DbError(QStringLiteral("Database %1 is open read-only").arg(database.fileName()));
    const QSqlDatabase connection = database.connection();
    db_ = handleOf(connection);
    columns_ = int(database.storedDefinition(table).fields.size());
    QStringList marks;
    for (int i = 0; i < columns_; ++i)
        marks << QStringLiteral("?");
    const QByteArray statement = QStringLiteral("INSERT INTO %1 VALUES (%2)")
                                     .arg(sql::ident(table), marks.join(QStringLiteral(", ")))
                                     .toUtf8();
    check(sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), "begin");
    open_ = true;
    check(
        sqlite3_prepare_v2(db_, statement.constData(), int(statement.size()), &statement_, nullptr),
        "prepare");
}

BulkInsert::~BulkInsert() {
    sqlite3_finalize(statement_);
    if (open_)
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void BulkInsert::check(int result, const char* step) {
    if (result == SQLITE_OK || result == SQLITE_DONE)
        return;
    throw DbError(QStringLiteral("Cannot insert into %1 (%2): %3")
                      .arg(table_, QLatin1String(step), QString::fromUtf8(sqlite3_errmsg(db_))));
}

void BulkInsert::checkColumn(int column) const {
    if (column < 0 || column >= columns_)
        throw DbError(QStringLiteral("Table %1 has no column %2").arg(table_).arg(column));
}

void BulkInsert::setNull(int column) {
    checkColumn(column);
    sqlite3_bind_null(statement_, column + 1);
}

void BulkInsert::setInteger(int column, std::int64_t value) {
    checkColumn(column);
    sqlite3_bind_int64(statement_, column + 1, value);
}

void BulkInsert::setReal(int column, double value) {
    checkColumn(column);
    sqlite3_bind_double(statement_, column + 1, value);
}

void BulkInsert::setText(int column, const QString& value) {
    checkColumn(column);
    if (value.isNull()) {
        sqlite3_bind_null(statement_, column + 1);
        return;
    }
    // The statement copies the text: the QString may go before the row is inserted.
    sqlite3_bind_text16(statement_, column + 1, value.utf16(),
                        int(value.size() * qsizetype(sizeof(char16_t))), SQLITE_TRANSIENT);
}

void BulkInsert::setBlob(int column, const QByteArray& value) {
    checkColumn(column);
    if (value.isNull()) {
        sqlite3_bind_null(statement_, column + 1);
        return;
    }
    sqlite3_bind_blob(statement_, column + 1, value.constData(), int(value.size()),
                      SQLITE_TRANSIENT);
}

void BulkInsert::insertRow() {
    const int result = sqlite3_step(statement_);
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
    check(result, "row");
}

void BulkInsert::commit() {
    sqlite3_finalize(statement_);
    statement_ = nullptr;
    check(sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr), "commit");
    open_ = false;
}

} // namespace qdx::db
