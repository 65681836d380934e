#include "lbcontrol/data/HeaderRow.h"

#include "platform/db/Database.h"
#include "platform/db/Table.h"

#include <QFileInfo>

namespace qdx::lbdata {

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

} // namespace qdx::lbdata
