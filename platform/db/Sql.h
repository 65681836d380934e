#pragma once
// Statement helpers of the record layer, and of code that runs statements of its own on a
// database's connection (the converter's work on its mirror). Table and column names come only
// from fixed schemas or checked input and are still checked and quoted here; every value is
// bound.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

namespace qdx::db::sql {

// A checked, quoted identifier ("LBExp"); anything but letters, digits and '_' throws DbError.
QString ident(const QString& name);
// schema.name, both checked and quoted.
QString qualified(const QString& schema, const QString& name);

// Prepares, binds and runs one statement; a failure throws DbError with SQLite's text.
QSqlQuery exec(const QSqlDatabase& db, const QString& statement, const QVariantList& values = {});

// The "file:" URI of a local file with an access mode ("rw", "ro"): the file is never created.
QString fileUri(const QString& fileName, const char* mode);

// A transaction that rolls back unless committed.
class Transaction {
public:
    explicit Transaction(const QSqlDatabase& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    QSqlDatabase db_;
    bool open_ = false;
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
