/*
 * Resolves the writer's fields once, in the constructor: first against the table definition, then
 * against the columns of the file's stored table. Each append then only converts the values and
 * binds them into the BulkInsert by stored column index. commit hands the rows to the bulk insert
 * and refreshes the table's open cursors, unless a caller's transaction is still open.
 */
#include "platform/db/RowWriter.h"

#include "platform/db/BulkInsert.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/FieldValue.h"
#include "platform/db/Sql.h"

namespace qdx::db {

RowWriter::RowWriter(Database& db, const TableDef& def, const QStringList& fields)
    : db_(db), table_(def.name) {
    if (fields.isEmpty()) {
        fields_ = def.storedFields();
    } else {
        for (const QString& name : fields) {
            const FieldDef* f = def.field(name);
            if (!f || f->calculated)
                throw DbError(QStringLiteral("%1: Field '%2' not found").arg(def.name, name));
            fields_.push_back(*f);
        }
    }
    // Column positions come from the file's own layout, not from the definition, so each value
    // lands in its column even when the file orders its columns differently. Names match
    // case-insensitively.
    const TableDef stored = db.storedDefinition(table_);
    for (const FieldDef& f : fields_) {
        const auto at =
            std::find_if(stored.fields.begin(), stored.fields.end(), [&f](const FieldDef& column) {
                return column.name.compare(f.name, Qt::CaseInsensitive) == 0;
            });
        if (at == stored.fields.end())
            throw DbError(
                QStringLiteral("%1: Field '%2' not found in the file").arg(table_, f.name));
        columns_.push_back(int(at - stored.fields.begin()));
    }
    insert_ = std::make_unique<BulkInsert>(db, table_);
}

RowWriter::~RowWriter() = default;

void RowWriter::append(const QVariantList& values) {
    if (values.size() != qsizetype(fields_.size()))
        throw DbError(QStringLiteral("%1: a row needs %2 values").arg(table_).arg(fields_.size()));
    for (size_t i = 0; i < fields_.size(); ++i) {
        const FieldDef& f = fields_[i];
        // Conversion and checks come first. Empty text becomes null here, so a required field
        // refuses it just as it refuses an invalid QVariant.
        const QVariant v = assignedValue(f, values[qsizetype(i)]);
        const int column = columns_[i];
        if (isNull(v)) {
            if (f.required)
                throw DbError(QStringLiteral("Field '%1' must have a value").arg(f.name));
            insert_->setNull(column);
            continue;
        }
        switch (f.type) {
        case FieldType::LargeInt:
        case FieldType::Integer:
        case FieldType::Boolean:
            // Booleans are stored as the integers 0 and 1.
            insert_->setInteger(column, v.toLongLong());
            break;
        case FieldType::Float:
        case FieldType::DateTime:
            insert_->setReal(column, v.toDouble());
            break;
        case FieldType::String:
        case FieldType::Memo:
            insert_->setText(column, v.toString());
            break;
        }
    }
    insert_->insertRow();
    ++rows_;
}

void RowWriter::commit() {
    insert_->commit();
    // Inside a caller's transaction the rows are not final yet: the caller refreshes.
    if (!sql::inTransaction(db_.connection()))
        db_.refreshTables(table_);
}

} // namespace qdx::db
