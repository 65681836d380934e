#include "platform/db/Sql.h"

#include "platform/db/DbError.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QUrl>

namespace qdx::db::sql {

QString ident(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!pattern.match(name).hasMatch())
        throw DbError(QStringLiteral("'%1' is not a valid table, field or index name").arg(name));
    return '"' + name + '"';
}

QString qualified(const QString& schema, const QString& name) {
    return ident(schema) + '.' + ident(name);
}

QSqlQuery exec(const QSqlDatabase& db, const QString& statement, const QVariantList& values) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(statement)) {
        throw DbError(query.lastError().databaseText().isEmpty()
                          ? query.lastError().text()
                          : query.lastError().databaseText());
    }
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
    const QUrl url = QUrl::fromLocalFile(QFileInfo(fileName).absoluteFilePath());
    return url.toString(QUrl::FullyEncoded) + QStringLiteral("?mode=") + QLatin1String(mode);
}

Transaction::Transaction(const QSqlDatabase& db) : db_(db) {
    exec(db_, QStringLiteral("BEGIN IMMEDIATE"));
    open_ = true;
}

Transaction::~Transaction() {
    if (open_) {
        QSqlQuery rollback(db_);
        rollback.exec(QStringLiteral("ROLLBACK"));
    }
}

void Transaction::commit() {
    exec(db_, QStringLiteral("COMMIT"));
    open_ = false;
}

Attachment::Attachment(const QSqlDatabase& db, const QString& fileName, const char* mode,
                       const QString& alias)
    : db_(db), alias_(ident(alias)) {
    try {
        exec(db_, QStringLiteral("ATTACH DATABASE ? AS %1").arg(alias_), {fileUri(fileName, mode)});
    } catch (const DbError& e) {
        throw DbError(QStringLiteral("Cannot open database %1: %2").arg(fileName, e.text()));
    }
}

Attachment::~Attachment() {
    QSqlQuery detach(db_);
    detach.exec(QStringLiteral("DETACH DATABASE %1").arg(alias_));
}

} // namespace qdx::db::sql
