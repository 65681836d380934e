#pragma once
// What the column upgrade takes from the definition file before any of it reaches SQL: plain
// table and column names, and a column type from a fixed list, each with the Paradox field it
// makes and the type the mirror declares for it. Anything else is refused, never run. Pure.

#include "platform/paradox/FieldDef.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace qdx::convdata {

// [A-Za-z_][A-Za-z0-9_]*, optionally followed by ".db" in any case.
bool isPlainTableName(const QString& name);
// [A-Za-z_][A-Za-z0-9_]*.
bool isPlainColumnName(const QString& name);

// The Paradox field of a column the upgrade adds, when its name and type are accepted: CHAR(n),
// VARCHAR(n), BLOB(n,k), SMALLINT, INTEGER, BOOLEAN, FLOAT, NUMERIC, MONEY, DATE, TIME,
// TIMESTAMP, in any case.
std::optional<paradox::FieldDef> acceptedColumn(const QString& column, const QString& sqlType);

// The statement that adds a column, as two lines: ALTER TABLE "table", then
// ADD COLUMN column, two blanks, type.
QStringList addColumnStatement(const QString& table, const QString& column, const QString& type);

} // namespace qdx::convdata
