#pragma once
// The pick lists of the search combos of both windows: the sorted distinct values of a field
// of an index, the combo's text emptied.

#include <QString>

class QComboBox;

namespace qdx::db {
class Table;
}

namespace qdx::oscforms {

void fillPickList(QComboBox* combo, const db::Table& table, const QString& field);

} // namespace qdx::oscforms
