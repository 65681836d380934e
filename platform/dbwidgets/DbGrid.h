#pragma once
// A grid over the table of a data source: its rows follow the table's current record both
// ways, cells edit the record (when the source allows editing), refused values are shown.

#include <QStringList>
#include <QTableView>

namespace qdx::db {
class DataSource;
class TableModel;
} // namespace qdx::db

namespace qdx::dbwidgets {

class DbGrid : public QTableView {
    Q_OBJECT
public:
    explicit DbGrid(QWidget* parent = nullptr);

    // The fields shown, in order; empty shows every field.
    void setDataSource(db::DataSource* source, const QStringList& fields = {});
    db::DataSource* dataSource() const { return source_; }
    db::TableModel* tableModel() const { return model_; }

private:
    void followTable();
    void rowSelected(const QModelIndex& current);

    db::DataSource* source_ = nullptr;
    db::TableModel* model_ = nullptr;
    bool syncing_ = false;
};

} // namespace qdx::dbwidgets
