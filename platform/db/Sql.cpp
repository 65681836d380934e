#include "platform/db/Sql.h"

#include "platform/db/DbError.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QUrl>

#include <sqlite3.h>

namespace qdx::db::sql {

QString ident(const QString& name) {
    // Anchored pattern: "LBExp" and "_x1" pass, while "a-b", "1x" and "" throw. Because no quote
    // character can get through, wrapping the name in double quotes needs no escaping.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!pattern.match(name).hasMatch())
        throw DbError(QStringLiteral("'%1' is not a valid table, field or index name").arg(name));
    return '"' + name + '"';
}

QString qualified(const QString& schema, const QString& name) {
    return ident(schema) + '.' + ident(name);
}

// The returned query sits before its first row, so callers read it with next(). A DbError carries
// the driver's database text when there is one, and otherwise Qt's own error text.
QSqlQuery exec(const QSqlDatabase& db, const QString& statement, const QVariantList& values) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(statement)) {
        throw DbError(query.lastError().databaseText().isEmpty()
                          ? query.lastError().text()
                          : query.lastError().databaseText());
    }
    // Values bind by position, so their order must match the order of the '?' marks in the
    // statement.
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values[i]);
    if (!query.exec()) {
        throw DbError(query.lastError().databaseText().isEmpty()
                          ? query.lastError().text()
                          : query.lastError().databaseText());
    }
    return query;
}

QString fileUri(const QString& fileName, const char* mode) {
    // The path is made absolute and fully percent-encoded, so with mode "ro" a file named "a b.db"
    // becomes a "file:" URI ending in "a%20b.db?mode=ro".
    const QUrl url = QUrl::fromLocalFile(QFileInfo(fileName).absoluteFilePath());
    return url.toString(QUrl::FullyEncoded) + QStringLiteral("?mode=") + QLatin1String(mode);
}

namespace {

// Open transactions per connection (main thread only): the outermost is a transaction, the
// inner ones savepoints named after their level.
QHash<QString, int> openLevels;

// Level 3 gives "qdx_savepoint_3".
QString savepoint(int level) {
    return QStringLiteral("qdx_savepoint_%1").arg(level);
}

} // namespace

bool inTransaction(const QSqlDatabase& db) {
    // A connection that never opened a transaction reads as 0.
    return openLevels.value(db.connectionName()) > 0;
}

// The first Transaction on a connection begins at level 1; a nested one gets level 2 and the
// statement "SAVEPOINT qdx_savepoint_2". The count is stored only after the statement succeeds, so
// a failed BEGIN leaves the nesting unchanged.
Transaction::Transaction(const QSqlDatabase& db) : db_(db) {
    const int level = openLevels.value(db_.connectionName()) + 1;
    exec(db_, level == 1 ? QStringLiteral("BEGIN IMMEDIATE")
                         : QStringLiteral("SAVEPOINT ") + savepoint(level));
    openLevels[db_.connectionName()] = level_ = level;
}

// A level of 0 means commit already ran. Errors here are not checked, so the destructor never
// throws.
Transaction::~Transaction() {
    if (level_ == 0)
        return;
    QSqlQuery rollback(db_);
    if (level_ == 1) {
        rollback.exec(QStringLiteral("ROLLBACK"));
    } else {
        // ROLLBACK TO undoes the inner writes but leaves the savepoint open, so RELEASE is needed
        // to drop it and return to the outer level.
        rollback.exec(QStringLiteral("ROLLBACK TO ") + savepoint(level_));
        rollback.exec(QStringLiteral("RELEASE ") + savepoint(level_));
    }
    openLevels[db_.connectionName()] = level_ - 1;
}

// If COMMIT or RELEASE fails, exec throws before level_ is cleared, so the destructor still rolls
// back. Releasing an inner savepoint keeps its writes inside the outer transaction.
void Transaction::commit() {
    exec(db_,
         level_ == 1 ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE ") + savepoint(level_));
    openLevels[db_.connectionName()] = level_ - 1;
    level_ = 0;
}

Attachment::Attachment(const QSqlDatabase& db, const QString& fileName, const char* mode,
                       const QString& alias)
    : db_(db), alias_(ident(alias)) {
    try {
        exec(db_, QStringLiteral("ATTACH DATABASE ? AS %1").arg(alias_), {fileUri(fileName, mode)});
    } catch (const DbError& e) {
        // The SQLite error is rethrown with the file name added.
        throw DbError(QStringLiteral("Cannot open database %1: %2").arg(fileName, e.text()));
    }
}

Attachment::~Attachment() {
    QSqlQuery detach(db_);
    // Detach failures are ignored, so destruction never throws.
    detach.exec(QStringLiteral("DETACH DATABASE %1").arg(alias_));
}

const QString kMain = QStringLiteral("main");

std::vector<Column> columnsOf(const QSqlDatabase& db, const QString& schema, const QString& table) {
    QSqlQuery q = exec(db,
                       QStringLiteral("SELECT name, type, \"notnull\" FROM pragma_table_info(?, ?) "
                                      "ORDER BY cid"),
                       {table, schema});
    std::vector<Column> columns;
    while (q.next())
        columns.push_back(
            {q.value(0).toString(), q.value(1).toString().toUpper(), q.value(2).toInt() != 0});
    return columns;
}

QString checkedType(const QString& type, const QString& table) {
    static const QStringList allowed = {QStringLiteral("INTEGER"), QStringLiteral("REAL"),
                                        QStringLiteral("TEXT")};
    // Case-sensitive, exact match: "VARCHAR" or an empty type throws, and so does "text" unless
    // the caller upper-cases it first.
    if (!allowed.contains(type))
        throw DbError(
            QStringLiteral("Table '%1' has a column of unsupported type '%2'").arg(table, type));
    return type;
}

std::vector<IndexDef> indexesOf(const QSqlDatabase& db, const QString& schema,
                                const QString& table) {
    std::vector<IndexDef> indexes;
    // origin 'c' keeps only indexes made by CREATE INDEX and leaves out those SQLite creates for
    // UNIQUE and PRIMARY KEY constraints.
    QSqlQuery list = exec(db,
                          QStringLiteral("SELECT name, \"unique\" FROM pragma_index_list(?, ?) "
                                         "WHERE origin = 'c' ORDER BY name"),
                          {table, schema});
    while (list.next())
        indexes.push_back({list.value(0).toString(), {}, list.value(1).toInt() != 0});
    for (IndexDef& index : indexes) {
        // key = 1 keeps the key columns and drops the trailing rowid column; seqno keeps the
        // declared order.
        QSqlQuery info = exec(db,
                              QStringLiteral("SELECT name FROM pragma_index_xinfo(?, ?) "
                                             "WHERE key = 1 ORDER BY seqno"),
                              {index.name, schema});
        while (info.next()) {
            // An expression column has no name, so it is refused.
            if (info.value(0).isNull())
                throw DbError(QStringLiteral("Index '%1' is not on plain columns").arg(index.name));
            index.fields << info.value(0).toString();
        }
    }
    return indexes;
}

// {"a", "b"} gives "\"a\", \"b\""; an empty list gives an empty string.
QString columnList(const QStringList& names) {
    QStringList quoted;
    for (const QString& n : names)
        quoted << ident(n);
    return quoted.join(QStringLiteral(", "));
}

void createIndex(const QSqlDatabase& db, const QString& schema, const QString& table,
                 const IndexDef& index) {
    // The schema goes on the index name, not on the table. A unique "ix" in schema "aux" on table
    // "T" over a and b gives: CREATE UNIQUE INDEX "aux"."ix" ON "T" ("a", "b").
    exec(db, QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                 .arg(index.unique ? QStringLiteral("UNIQUE ") : QString(),
                      qualified(schema, index.name), ident(table), columnList(index.fields)));
}

Statement::Statement(const QSqlDatabase& db, const QString& statement) {
    // Qt's SQLite driver exposes its connection as a QVariant whose type name is "sqlite3*". Any
    // other driver, or a closed connection, throws. Only the statement is owned here, not the
    // handle.
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0 || !db.isOpen())
        throw DbError(QStringLiteral("The connection has no SQLite handle"));
    handle_ = *static_cast<sqlite3* const*>(handle.constData());
    const QByteArray text = statement.toUtf8();
    if (sqlite3_prepare_v2(handle_, text.constData(), int(text.size()), &stmt_, nullptr) !=
        SQLITE_OK)
        fail();
}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

void Statement::fail() const {
    throw DbError(QString::fromUtf8(sqlite3_errmsg(handle_)));
}

void Statement::check(int result) const {
    if (result != SQLITE_OK)
        fail();
}

// Callers count from 0, SQLite counts from 1, hence i + 1. The same holds for every bind method.
void Statement::bindNull(int i) {
    check(sqlite3_bind_null(stmt_, i + 1));
}

void Statement::bindInteger(int i, qint64 value) {
    check(sqlite3_bind_int64(stmt_, i + 1, value));
}

void Statement::bindReal(int i, double value) {
    check(sqlite3_bind_double(stmt_, i + 1, value));
}

void Statement::bindText(int i, const QString& value) {
    if (value.isNull()) {
        bindNull(i);
        return;
    }
    // SQLite copies the text: the QString may go before the statement runs.
    check(sqlite3_bind_text16(stmt_, i + 1, value.utf16(),
                              int(value.size() * qsizetype(sizeof(char16_t))), SQLITE_TRANSIENT));
}

void Statement::bindBlob(int i, const QByteArray& value) {
    if (value.isNull()) {
        bindNull(i);
        return;
    }
    check(sqlite3_bind_blob(stmt_, i + 1, value.constData(), int(value.size()), SQLITE_TRANSIENT));
}

void Statement::bind(int i, const QVariant& value) {
    const int type = value.metaType().id();
    // Null is checked first, so a null QString or a null int binds NULL. A QByteArray goes through
    // toString and is bound as text, not as a blob.
    if (!value.isValid() || value.isNull()) {
        bindNull(i);
    } else if (type == QMetaType::Double || type == QMetaType::Float) {
        bindReal(i, value.toDouble());
    } else if (type == QMetaType::QString || type == QMetaType::QByteArray) {
        bindText(i, value.toString());
    } else {
        // Booleans and integers of every width as 64-bit integers, anything else as text.
        bool isNumber = false;
        // true binds 1. A type that does not convert to a number falls back to its string form.
        const qint64 n = value.toLongLong(&isNumber);
        if (isNumber)
            bindInteger(i, n);
        else
            bindText(i, value.toString());
    }
}

bool Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    // Any code other than a row or done, such as busy or a constraint failure, throws with the
    // connection's message.
    if (rc != SQLITE_DONE)
        fail();
    return false;
}

void Statement::reset() {
    // After clear_bindings every parameter is NULL, so each new run must bind all of them again.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

Statement::Type Statement::type(int column) const {
    switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_NULL:
        return Type::Null;
    case SQLITE_INTEGER:
        return Type::Integer;
    case SQLITE_FLOAT:
        return Type::Float;
    default:
        // SQLITE_TEXT and SQLITE_BLOB both land here, so blobs are read as text.
        return Type::Text;
    }
}

qint64 Statement::integer(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

double Statement::real(int column) const {
    return sqlite3_column_double(stmt_, column);
}

QString Statement::text(int column) const {
    // The text pointer is fetched before the byte count, so the count is for the UTF-8 form. A
    // NULL column gives an empty QString.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return QString::fromUtf8(bytes, sqlite3_column_bytes(stmt_, column));
}

QVariant Statement::value(int column) const {
    switch (type(column)) {
    case Type::Null:
        return {};
    case Type::Integer:
        return QVariant(qlonglong(integer(column)));
    case Type::Float:
        return QVariant(real(column));
    case Type::Text:
        break;
    }
    return QVariant(text(column));
}

} // namespace qdx::db::sql
