/*
 * Adapts a Table to Qt's item model for grid views. The table's reset and row signals are turned
 * into the matching begin and end calls, so views stay in step with the cursor. Each cell read
 * goes through recordAt, and each cell write moves the table's cursor to that row and edits it
 * there. The column list maps view columns to the table's field indexes.
 */
#include "platform/db/TableModel.h"

#include "platform/db/DbError.h"
#include "platform/db/FieldValue.h"
#include "platform/db/Table.h"

namespace qdx::db {

TableModel::TableModel(Table* table, QObject* parent) : QAbstractTableModel(parent), table_(table) {
    connectTable();
}

void TableModel::connectTable() {
    if (!table_)
        return;
    // These slots rely on the table emitting each about-to signal and its matching done signal as
    // a pair.
    connect(table_, &Table::aboutToReset, this, [this] { beginResetModel(); });
    connect(table_, &Table::wasReset, this, [this] { endResetModel(); });
    connect(table_, &Table::rowAboutToBeInserted, this,
            [this](int row) { beginInsertRows({}, row, row); });
    connect(table_, &Table::rowInserted, this, [this] { endInsertRows(); });
    connect(table_, &Table::rowAboutToBeRemoved, this,
            [this](int row) { beginRemoveRows({}, row, row); });
    connect(table_, &Table::rowRemoved, this, [this] { endRemoveRows(); });
    connect(table_, &Table::rowChanged, this, [this](int row) {
        // A change reported for a row the model does not count, such as one beyond the end, is
        // ignored.
        if (row >= 0 && row < rowCount())
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
    connect(table_, &Table::allRowsChanged, this, [this] {
        // An empty model has no valid corner index, so no signal is sent.
        if (rowCount() > 0 && columnCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    });
}

void TableModel::setColumns(const QStringList& fieldNames) {
    // A new column list changes both the column count and the mapping, so views are reset rather
    // than updated.
    beginResetModel();
    columns_ = fieldNames;
    endResetModel();
}

void TableModel::setColumnTitles(const QStringList& titles) {
    titles_ = titles;
    // Titles affect only the header, so the data is left alone.
    if (columnCount() > 0)
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

QString TableModel::fieldAt(int column) const {
    const int f = fieldIndex(column);
    return f < 0 ? QString() : table_->fields().at(f).name;
}

// With no chosen columns, column n is field n of the table. Otherwise the field is looked up by
// name, and callers treat a negative result as no field.
int TableModel::fieldIndex(int column) const {
    if (!table_ || column < 0)
        return -1;
    if (columns_.isEmpty())
        return column < table_->fieldCount() ? column : -1;
    return column < columns_.size() ? table_->fields().indexOf(columns_[column]) : -1;
}

int TableModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !table_ || !table_->isActive())
        return 0;
    // While the table is inserting, the new record is shown as one extra row after the stored
    // rows.
    return table_->recordCount() + (table_->state() == TableState::Insert ? 1 : 0);
}

int TableModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid() || !table_)
        return 0;
    return columns_.isEmpty() ? table_->fieldCount() : int(columns_.size());
}

QVariant TableModel::data(const QModelIndex& index, int role) const {
    const int f = fieldIndex(index.column());
    // The row is checked against rowCount, so an inactive table gives no data.
    if (!index.isValid() || f < 0 || index.row() >= rowCount())
        return {};
    const FieldDef& def = table_->fields().at(f);
    // Numeric fields are right-aligned, and every other type is left-aligned.
    const bool numeric = def.type == FieldType::Float || def.type == FieldType::Integer ||
                         def.type == FieldType::LargeInt;
    switch (role) {
    case Qt::DisplayRole:
        return displayText(def, table_->recordAt(index.row()).value(f));
    case Qt::EditRole:
        return editText(def, table_->recordAt(index.row()).value(f));
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(numeric ? Qt::AlignRight : Qt::AlignLeft) |
                                   Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    if (section < titles_.size() && !titles_[section].isEmpty())
        return titles_[section];
    return fieldAt(section);
}

Qt::ItemFlags TableModel::flags(const QModelIndex& index) const {
    const int f = fieldIndex(index.column());
    if (!index.isValid() || f < 0)
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // Calculated fields and read-only tables give cells that can be selected but not edited.
    if (!table_->fields().at(f).calculated && !table_->isReadOnly())
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool TableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const int f = fieldIndex(index.column());
    if (role != Qt::EditRole || !index.isValid() || f < 0)
        return false;
    try {
        // The cursor moves only when the cell is in another row; moving may post the record it
        // leaves.
        if (index.row() != table_->recNo())
            table_->moveTo(index.row());
        table_->edit();
        table_->setValue(table_->fields().at(f).name, value);
    } catch (const DbError& e) {
        emit errorOccurred(e.text());
        return false;
    }
    return true;
}

} // namespace qdx::db
