#include "platform/db/RowWriter.h"

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/FieldValue.h"
#include "platform/db/Sql.h"

#include <optional>

namespace qdx::db {

struct RowWriter::Impl {
    Database& db;
    QString table;
    std::vector<FieldDef> fields;
    std::optional<sql::Transaction> transaction;
    std::optional<sql::Statement> insert;

    Impl(Database& d, const TableDef& def) : db(d), table(def.name) {}
};

RowWriter::RowWriter(Database& db, const TableDef& def, const QStringList& fields)
    : impl_(std::make_unique<Impl>(db, def)) {
    if (db.isReadOnly())
        throw DbError(QStringLiteral("Database %1 is open read-only").arg(db.fileName()));
    if (fields.isEmpty()) {
        impl_->fields = def.storedFields();
    } else {
        for (const QString& name : fields) {
            const FieldDef* f = def.field(name);
            if (!f || f->calculated)
                throw DbError(QStringLiteral("%1: Field '%2' not found").arg(def.name, name));
            impl_->fields.push_back(*f);
        }
    }
    QStringList names;
    for (const FieldDef& f : impl_->fields)
        names << f.name;
    const QStringList marks(names.size(), QStringLiteral("?"));
    const QSqlDatabase connection = db.connection();
    impl_->transaction.emplace(connection);
    impl_->insert.emplace(connection, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                          .arg(sql::ident(def.name), sql::columnList(names),
                                               marks.join(QStringLiteral(", "))));
}

RowWriter::~RowWriter() = default;

void RowWriter::append(const QVariantList& values) {
    Impl& w = *impl_;
    if (!w.transaction)
        throw DbError(QStringLiteral("%1: the rows are already committed").arg(w.table));
    if (values.size() != qsizetype(w.fields.size()))
        throw DbError(
            QStringLiteral("%1: a row needs %2 values").arg(w.table).arg(w.fields.size()));
    for (size_t i = 0; i < w.fields.size(); ++i) {
        const FieldDef& f = w.fields[i];
        const QVariant v = assignedValue(f, values[qsizetype(i)]);
        if (f.required && isNull(v))
            throw DbError(QStringLiteral("Field '%1' must have a value").arg(f.name));
        w.insert->bind(int(i), v);
    }
    w.insert->step();
    w.insert->reset();
    ++rows_;
}

void RowWriter::commit() {
    Impl& w = *impl_;
    if (!w.transaction)
        throw DbError(QStringLiteral("%1: the rows are already committed").arg(w.table));
    w.insert.reset();
    w.transaction->commit();
    w.transaction.reset();
    // Inside a caller's transaction the rows are not final yet: the caller refreshes.
    if (!sql::inTransaction(w.db.connection()))
        w.db.refreshTables(w.table);
}

} // namespace qdx::db
