#pragma once
// A Qt item model over a table, for grids: one row per record in the table's current order
// (plus the new record while one is being inserted), one column per chosen field, the display
// format as the display text. Editing a cell edits the table's record in that row; the record
// is posted when the table moves on or is posted.

#include <QAbstractTableModel>
#include <QPointer>
#include <QStringList>

namespace qdx::db {

class Table;

class TableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TableModel(Table* table, QObject* parent = nullptr);

    // The fields shown, in order; empty shows every field.
    void setColumns(const QStringList& fieldNames);
    // The titles of the columns, in order; a column without one shows its field's name.
    void setColumnTitles(const QStringList& titles);
    QString fieldAt(int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    // A value the table refused (range, size, type); the table keeps its old value.
    void errorOccurred(const QString& text);

private:
    int fieldIndex(int column) const;
    void connectTable();

    QPointer<Table> table_;
    QStringList columns_;
    QStringList titles_;
};

} // namespace qdx::db
