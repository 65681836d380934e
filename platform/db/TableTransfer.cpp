/*
 * Copies, appends and drops tables between two SQLite databases on one connection, inside one
 * transaction. The constructor picks the connection and attaches the other database when they
 * differ, then opens the transaction. Each copy, append or drop runs cross-schema SQL and records
 * the tables it wrote. Commit ends the transaction, detaches the other database and tells the
 * target about every written table. Until commit, nothing is final, and the transaction is
 * destroyed before the attachment.
 */
#include "platform/db/TableTransfer.h"

#include "platform/db/DbError.h"
#include "platform/db/FileLock.h"
#include "platform/db/Sql.h"

#include <optional>

namespace qdx::db {

using sql::exec;
using sql::ident;
using sql::qualified;

namespace {

// Schema names under which the other database is attached.
const QString kSourceAlias = QStringLiteral("qdx_source");
const QString kTargetAlias = QStringLiteral("qdx_target");

// Another program's lock on a file means it is being recorded: nothing is written into it.
void requireNotLockedElsewhere(const Database& db) {
    // A memory database has no file, so it is never checked for another program's lock.
    if (!db.isMemory() && FileLock::isLockedElsewhere(db.fileName()))
        throw DbError(
            QStringLiteral("Cannot write to %1: another program is using it").arg(db.fileName()));
}

// The columns must agree in count, in order, in name (ignoring case), in type and in NOT NULL,
// because insertAll matches them by position.
bool sameColumns(const std::vector<sql::Column>& a, const std::vector<sql::Column>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].name.compare(b[i].name, Qt::CaseInsensitive) != 0 || a[i].type != b[i].type ||
            a[i].notNull != b[i].notNull)
            return false;
    }
    return true;
}

} // namespace

struct TableTransfer::Impl {
    Database& source;
    Database& target;
    // The connection that runs the statements, with the other database attached.
    QSqlDatabase db;
    QString sourceSchema = sql::kMain;
    QString targetSchema = sql::kMain;
    // Declared in this order so the transaction ends first: SQLite detaches no file inside one.
    std::optional<sql::Attachment> attachment;
    std::optional<sql::Transaction> transaction;
    QStringList written;

    Impl(Database& s, Database& t) : source(s), target(t) {}

    // When the source is a file or the target is in memory, the source's connection runs the
    // statements and the target is attached read-write unless both are the same. Otherwise the
    // target's connection runs them and the memory source is attached read-only.
    void pair() {
        if (source.isMemory() || !target.isMemory()) {
            db = source.connection();
            // Canonical names are compared, so two paths to one file use the main schema twice and
            // need no attachment.
            const bool sameFile = source.isMemory() ? target.isMemory()
                                                    : canonicalFileName(source.fileName()) ==
                                                          canonicalFileName(target.fileName());
            if (!sameFile) {
                attachment.emplace(db, target.fileName(), "rw", kTargetAlias);
                targetSchema = kTargetAlias;
            }
        } else {
            db = target.connection();
            attachment.emplace(db, source.fileName(), "ro", kSourceAlias);
            sourceSchema = kSourceAlias;
        }
    }

    // Copies every row of a source table into a target table with the same columns. Into an
    // empty table without indexes SQLite then moves the stored records as they are, in
    // rowid order, without decoding them: a big table loads in half the time.
    void insertAll(const QString& table, const QString& sourceTable) {
        // SELECT * pairs the columns by position, so callers first check that the columns line up.
        exec(db, QStringLiteral("INSERT INTO %1 SELECT * FROM %2")
                     .arg(qualified(targetSchema, table), qualified(sourceSchema, sourceTable)));
    }
    // The target must have no indexes and no rows for a plain full insert to move the records.
    bool canMoveRecords(const QString& table) const {
        return sql::indexesOf(db, targetSchema, table).empty() &&
               !exec(db,
                     QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(qualified(targetSchema, table)))
                    .next();
    }

    std::vector<sql::Column> sourceColumns(const QString& table) const {
        std::vector<sql::Column> columns = sql::columnsOf(db, sourceSchema, table);
        // An empty column list means the source table does not exist.
        if (columns.empty())
            throw DbError(
                QStringLiteral("Table '%1' does not exist in %2")
                    .arg(table, source.isMemory() ? Database::kMemory : source.fileName()));
        return columns;
    }
};

TableTransfer::TableTransfer(Database& source, Database& target)
    : impl_(std::make_unique<Impl>(source, target)) {
    // A read-only target is refused before anything is attached or begun.
    if (target.isOpen() && target.isReadOnly())
        throw DbError(QStringLiteral("Database %1 is open read-only").arg(target.fileName()));
    requireNotLockedElsewhere(target);
    impl_->pair();
    // The transaction opens here, so every later copy, append and drop is one unit until commit.
    impl_->transaction.emplace(impl_->db);
}

TableTransfer::~TableTransfer() = default;

void TableTransfer::copy(const QString& table, const QString& newName, Database::CopyMode mode) {
    Impl& p = *impl_;
    p.target.requireNotOpenAsTable(newName);
    const std::vector<sql::Column> columns = p.sourceColumns(table);
    QStringList declarations;
    // Only each column's name, its checked type and NOT NULL are declared on the new table.
    for (const sql::Column& c : columns) {
        declarations << ident(c.name) + ' ' + sql::checkedType(c.type, table) +
                            (c.notNull ? QStringLiteral(" NOT NULL") : QString());
    }
    // In any other mode, an existing table of that name makes CREATE TABLE fail.
    if (mode == Database::CopyMode::Replace)
        drop(newName);
    exec(p.db,
         QStringLiteral("CREATE TABLE %1 (%2)")
             .arg(qualified(p.targetSchema, newName), declarations.join(QStringLiteral(", "))));
    // The new table is empty and has no indexes, so the rows go in by the plain full insert.
    p.insertAll(newName, table); // the indexes come after the rows
    for (const IndexDef& index : sql::indexesOf(p.db, p.sourceSchema, table))
        sql::createIndex(p.db, p.targetSchema, newName, index);
    p.written << newName;
}

void TableTransfer::append(const QString& sourceTable, const QString& table) {
    Impl& p = *impl_;
    const std::vector<sql::Column> targetColumns = sql::columnsOf(p.db, p.targetSchema, table);
    if (targetColumns.empty())
        throw DbError(
            QStringLiteral("Table '%1' does not exist in %2")
                .arg(table, p.target.isMemory() ? Database::kMemory : p.target.fileName()));
    const std::vector<sql::Column> sourceColumns = p.sourceColumns(sourceTable);
    QStringList names;
    // Takes the target's columns that the source also has, in the target's order and matched
    // ignoring case. For example, target (a, b, c) and source (B, d) give [b]. Source-only columns
    // are dropped, and target-only columns get no value.
    for (const sql::Column& t : targetColumns) {
        for (const sql::Column& s : sourceColumns) {
            if (s.name.compare(t.name, Qt::CaseInsensitive) == 0) {
                names << t.name;
                break;
            }
        }
    }
    // With no shared column, nothing is appended and the table is not recorded as written.
    if (names.isEmpty())
        return;
    // Otherwise the shared columns are named and read in rowid order, so the appended rows keep
    // the source's order.
    if (sameColumns(targetColumns, sourceColumns) && p.canMoveRecords(table))
        p.insertAll(table, sourceTable);
    else
        exec(p.db, QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3 ORDER BY rowid")
                       .arg(qualified(p.targetSchema, table), sql::columnList(names),
                            qualified(p.sourceSchema, sourceTable)));
    p.written << table;
}

void TableTransfer::drop(const QString& table) {
    Impl& p = *impl_;
    // IF EXISTS makes dropping a missing table do nothing. A drop alone is not recorded among the
    // written tables.
    p.target.requireNotOpenAsTable(table);
    exec(p.db, QStringLiteral("DROP TABLE IF EXISTS %1").arg(qualified(p.targetSchema, table)));
}

void TableTransfer::commit() {
    Impl& p = *impl_;
    // A transfer commits once, and a second commit is refused.
    if (!p.transaction)
        throw DbError(QStringLiteral("The transfer is already committed"));
    p.transaction->commit();
    p.transaction.reset();
    // The attachment is released only after the transaction, and only then is the target told
    // about each written table.
    p.attachment.reset();
    for (const QString& table : p.written)
        p.target.refreshTables(table);
}

} // namespace qdx::db
