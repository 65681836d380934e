// Table::locate: finding the first record of the current order whose fields equal a key.

#include "platform/db/Table.h"

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/FieldValue.h"
#include "platform/db/Sql.h"

#include <QSet>

namespace qdx::db {

using sql::exec;
using sql::ident;

namespace {

// One field of a key: null matches only null; texts follow the options; integers compare as
// 64-bit numbers whatever type the key came in.
bool fieldMatches(const FieldDef& f, const QVariant& have, const QVariant& want,
                  LocateOptions options) {
    if (db::isNull(want) || db::isNull(have))
        return db::isNull(want) == db::isNull(have);
    if (f.type == FieldType::String || f.type == FieldType::Memo) {
        const Qt::CaseSensitivity cs =
            options.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
        const QString h = have.toString();
        const QString w = want.toString();
        return options.partialKey ? h.startsWith(w, cs) : h.compare(w, cs) == 0;
    }
    if (f.type == FieldType::LargeInt || f.type == FieldType::Integer)
        return have.toLongLong() == want.toLongLong();
    return have == want;
}

} // namespace

// Wraps the single field and value in one-element lists, so it follows the same checks and search
// as a multi-field key.
bool Table::locate(const QString& field, const QVariant& value, LocateOptions options) {
    return locate(QStringList{field}, QVariantList{value}, options);
}

bool Table::locate(const QStringList& fieldNames, const QVariantList& values,
                   LocateOptions options) {
    // The search runs in browse mode, so any edit in progress is settled first by checkBrowseMode.
    requireActive();
    checkBrowseMode();
    // A key must give exactly one value per field and at least one field; anything else is refused
    // before any lookup.
    if (fieldNames.size() != values.size() || fieldNames.isEmpty())
        throw DbError(QStringLiteral("%1: locate needs one value per field").arg(def_.name));
    std::vector<int> indexes;
    bool allStored = true;
    for (const QString& n : fieldNames) {
        indexes.push_back(requireField(n));
        // A calculated field has no column in the database, so one calculated field in the key
        // rules out the SQL lookup.
        allStored = allStored && !fields_->at(indexes.back()).calculated;
    }
    // Only an exact, case-sensitive, whole-value key on stored columns can be left to SQLite;
    // every other key is compared record by record in code.
    const int found = allStored && !options.caseInsensitive && !options.partialKey
                          ? findExactKey(indexes, values)
                          : findByScan(indexes, values, options);
    if (found < 0)
        return false;
    // A found record is a real position, so both ends are cleared before it becomes current.
    bof_ = eof_ = false;
    setCurrent(found);
    return true;
}

// Exact keys: SQLite compares with the columns' own types (text byte for byte).
int Table::findExactKey(const std::vector<int>& indexes, const QVariantList& values) const {
    // Each term uses IS rather than =, so a null key value matches a null column. The value is
    // first converted to the field's stored form.
    QStringList terms;
    QVariantList binds;
    for (size_t i = 0; i < indexes.size(); ++i) {
        const FieldDef& f = fields_->at(indexes[i]);
        terms << ident(f.name) + QStringLiteral(" IS ?");
        binds << bindValue(storedValue(f, values[int(i)]));
    }
    QSqlQuery q = exec(
        database().connection(),
        QStringLiteral("SELECT rowid FROM %1 WHERE %2").arg(ident(def_.name), terms.join(" AND ")),
        binds);
    // The query ignores the index, filter and master link. Walking rows_ in order and taking the
    // first rowid that was hit gives the first match in the current order and skips rows that are
    // not shown. For example, hits {7, 3} with rows_ [3, 9, 7] give row 0.
    QSet<qint64> hits;
    while (q.next())
        hits.insert(q.value(0).toLongLong());
    if (hits.isEmpty())
        return -1;
    for (size_t row = 0; row < rows_.size(); ++row) {
        if (hits.contains(rows_[row]))
            return int(row);
    }
    return -1;
}

// Reads every record through recordAt, one statement per row, until the first match. This is the
// path for calculated fields and for text options.
int Table::findByScan(const std::vector<int>& indexes, const QVariantList& values,
                      LocateOptions options) const {
    const auto matches = [&](const Record& r) {
        for (size_t i = 0; i < indexes.size(); ++i) {
            const FieldDef& f = fields_->at(indexes[i]);
            if (!fieldMatches(f, r.value(indexes[i]), storedValue(f, values[int(i)]), options))
                return false;
        }
        return true;
    };
    for (int row = 0; row < recordCount(); ++row) {
        if (matches(recordAt(row)))
            return row;
    }
    return -1;
}

} // namespace qdx::db
