#pragma once
// Statement helpers of the record layer, and of code that runs statements of its own on a
// database's connection (the converter's work on its mirror). Table and column names come only
// from fixed schemas or checked input and are still checked and quoted here; every value is
// bound.

#include "platform/db/FieldDef.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace qdx::db::sql {

// A checked, quoted identifier ("LBExp"); anything but letters, digits and '_' throws DbError.
QString ident(const QString& name);
// schema.name, both checked and quoted.
QString qualified(const QString& schema, const QString& name);

// Prepares, binds and runs one statement; a failure throws DbError with SQLite's text.
QSqlQuery exec(const QSqlDatabase& db, const QString& statement, const QVariantList& values = {});

// The "file:" URI of a local file with an access mode ("rw", "ro"): the file is never created.
QString fileUri(const QString& fileName, const char* mode);

// The schema name of a connection's own database.
extern const QString kMain;

// A column as the file declares it.
struct Column {
    QString name;
    QString type; // upper case
    bool notNull = false;
};

std::vector<Column> columnsOf(const QSqlDatabase& db, const QString& schema, const QString& table);
// The declared types this system writes; anything else read from a file is refused rather than
// pasted into a statement.
QString checkedType(const QString& type, const QString& table);
std::vector<IndexDef> indexesOf(const QSqlDatabase& db, const QString& schema,
                                const QString& table);
// "a", "b": checked and quoted, comma-separated.
QString columnList(const QStringList& names);
void createIndex(const QSqlDatabase& db, const QString& schema, const QString& table,
                 const IndexDef& index);

// A transaction that rolls back unless committed. Inside another one of the same connection
// it is a savepoint, so what the inner one wrote goes with the outer one.
class Transaction {
public:
    explicit Transaction(const QSqlDatabase& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    QSqlDatabase db_;
    int level_ = 0; // 1 for the outermost; 0 once committed or rolled back
};

// True while a Transaction of the connection is open.
bool inTransaction(const QSqlDatabase& db);

// A statement on the connection's own SQLite handle, for the bulk paths: rows are streamed and
// written without Qt SQL's per-value round trip. Same connection, so the same transactions.
class Statement {
public:
    enum class Type { Null, Integer, Float, Text };

    Statement(const QSqlDatabase& db, const QString& statement);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds in order (0 first), each value as bindValue would give it to Qt SQL.
    void bind(int i, const QVariant& value);
    void bindNull(int i);
    void bindInteger(int i, qint64 value);
    void bindReal(int i, double value);
    void bindText(int i, const QString& value); // a null text is null
    void bindBlob(int i, const QByteArray& value);
    // Runs to the next row: true while there is one. A failure throws DbError.
    bool step();
    // Clears the bindings' use so the statement can run again with new ones.
    void reset();

    Type type(int column) const;
    qint64 integer(int column) const;
    double real(int column) const;
    QString text(int column) const;
    QVariant value(int column) const; // null, qlonglong, double or QString

private:
    void check(int result) const;
    [[noreturn]] void fail() const;

    sqlite3* handle_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

// Another database file attached to a connection for the life of the object.
class Attachment {
public:
    Attachment(const QSqlDatabase& db, const QString& fileName, const char* mode,
               const QString& alias);
    ~Attachment();
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

private:
    QSqlDatabase db_;
    QString alias_; // quoted
};

} // namespace qdx::db::sql
