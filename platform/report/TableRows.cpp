/*
 * Adapts a db::Table to RowSource by reading records by index, and wraps a column of the table's
 * current record as a Value that is read when its band is laid out.
 */
#include "platform/report/TableRows.h"

#include "platform/db/Table.h"

namespace qdx::report {

int TableRows::rowCount() const {
    return table_.isActive() ? table_.recordCount() : 0;
}

QVariant TableRows::value(int row, const QString& column) const {
    return table_.recordAt(row).value(column);
}

Value currentField(const db::Table& table, const QString& column) {
    return Value::of([&table, column] { return table.value(column); });
}

} // namespace qdx::report
