#pragma once
// The header row of a database file (LBExp of an experiment file, OscExp of a set file), read
// through a connection of its own so nothing the program has open or loaded is touched.

#include "platform/db/Record.h"

#include <QString>

#include <optional>

namespace qdx::lbdata {

// The first row of the table, its fields as the file has them; nothing when the path is no
// regular file or the file lacks the table or its row. A file that is not a database throws
// db::DbError.
std::optional<db::Record> readHeaderRow(const QString& fileName, const QString& table);

} // namespace qdx::lbdata
