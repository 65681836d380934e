#include "lbcontrol/data/HeaderRow.h"

#include "platform/db/Database.h"
#include "platform/db/Sql.h"
#include "platform/db/Table.h"

#include <QFileInfo>

namespace qdx::lbdata {

namespace {

const QString kExpId = QStringLiteral("Exp_ID");

// Whether the index table holds a row of the Exp_ID, whatever its cursors filter.
bool holdsExperiment(const db::Table& index, qint64 expId) {
    QSqlQuery query =
        db::sql::exec(index.database().connection(),
                      QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? LIMIT 1")
                          .arg(db::sql::ident(index.tableName()), db::sql::ident(kExpId)),
                      {expId});
    return query.next();
}

} // namespace

std::optional<db::Record> readHeaderRow(const QString& fileName, const QString& table) {
    if (!QFileInfo(fileName).isFile())
        return std::nullopt;
    db::Database file(QStringLiteral("Header"), fileName);
    file.open(db::Database::Access::ReadOnly);
    if (!file.tableExists(table))
        return std::nullopt;
    db::Table header(file, table);
    header.open();
    if (header.isEmpty())
        return std::nullopt;
    return header.currentRecord();
}

QVariant headerValue(const db::Record& header, const char* field) {
    const int i = header.indexOf(QLatin1String(field));
    return i < 0 ? QVariant() : header.value(i);
}

void appendIndexRow(db::Table& index, const db::Record& header, std::span<const char* const> fields,
                    const QVariant& fileName) {
    index.append();
    try {
        for (const char* field : fields)
            index.setValue(QLatin1String(field), headerValue(header, field));
        if (!fileName.isNull())
            index.setValue(QStringLiteral("FileName"), fileName);
        index.post();
    } catch (...) {
        index.cancel();
        throw;
    }
}

bool registerFile(db::Table& index, db::Table& lookup, const QString& fileName,
                  const QString& headerTable, std::span<const char* const> fields) {
    const std::optional<db::Record> header = readHeaderRow(fileName, headerTable);
    if (!header || headerValue(*header, "Exp_ID").isNull())
        return false;
    // One look at the index's Exp_ID key instead of reading the whole look-up cursor again:
    // a search registers thousands of files into an index of thousands of rows.
    if (holdsExperiment(index, header->asLargeInt(kExpId)))
        return false;
    appendIndexRow(index, *header, fields, fileName);
    lookup.refresh();
    return true;
}

} // namespace qdx::lbdata
