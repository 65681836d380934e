#pragma once
// The report's view of platform/db tables: the rows of a table in its current order, with its
// filter and master link, calculated fields included; and a field of a table's current record.
// Reading never moves the table's cursor.

#include "platform/report/RowSource.h"
#include "platform/report/Value.h"

namespace qdx::db {
class Table;
}

namespace qdx::report {

class TableRows : public RowSource {
public:
    explicit TableRows(const db::Table& table) : table_(table) {}

    int rowCount() const override;
    QVariant value(int row, const QString& column) const override;

private:
    const db::Table& table_;
};

// A field of the table's current record, read when its band is laid out.
Value currentField(const db::Table& table, const QString& column);

} // namespace qdx::report
