#pragma once
// The header row of a database file (LBExp of an experiment file, OscExp of a set file), read
// through a connection of its own so nothing the program has open or loaded is touched, and
// the index rows (LBExpBrw, LBOscExpBrw) made from it.

#include "platform/db/Record.h"

#include <QString>
#include <QVariant>

#include <optional>
#include <span>

namespace qdx::db {
class Table;
}

namespace qdx::lbdata {

// The first row of the table, its fields as the file has them; nothing when the path is no
// regular file or the file lacks the table or its row. A file that is not a database throws
// db::DbError.
std::optional<db::Record> readHeaderRow(const QString& fileName, const QString& table);

// A field of a header that may lack it (a file of another program's layout): null.
QVariant headerValue(const db::Record& header, const char* field);

// Appends an index row of the header's fields and the file name (null leaves it empty) and
// posts it; a post that fails leaves no row (db::DbError).
void appendIndexRow(db::Table& index, const db::Record& header, std::span<const char* const> fields,
                    const QVariant& fileName);

// Registers a file in an index: appends its row unless the file has no header (the first row
// of headerTable) with an Exp_ID, or the index table holds that Exp_ID already (whatever the
// browser's cursor filters). The look-up cursor then sees the new row. True when a row was
// appended.
bool registerFile(db::Table& index, db::Table& lookup, const QString& fileName,
                  const QString& headerTable, std::span<const char* const> fields);

} // namespace qdx::lbdata
