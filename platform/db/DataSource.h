#pragma once
// What data-aware controls attach to: a table, whether typing into a control starts editing
// (auto edit), and a switch that silences the controls' notifications (batch work).

#include <QObject>
#include <QPointer>

#include <vector>

namespace qdx::db {

class Table;

class DataSource : public QObject {
    Q_OBJECT
public:
    explicit DataSource(Table* table = nullptr, QObject* parent = nullptr);

    Table* table() const { return table_; }
    void setTable(Table* table);
    bool autoEdit() const { return autoEdit_; }
    void setAutoEdit(bool autoEdit) { autoEdit_ = autoEdit; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);

    // Puts the table into edit mode for a control that is being typed into; false when auto
    // edit is off and the table is not being edited already.
    bool beginControlEdit();

signals:
    // The current record, its values or the table's state changed (only while enabled).
    void dataChanged();

private:
    void connectTable();

    QPointer<Table> table_;
    bool autoEdit_ = true;
    bool enabled_ = true;
    std::vector<QMetaObject::Connection> connections_;
};

// Silences a data source for a scope (batch work, views frozen while many rows change) and
// gives it back the state it had.
class DataSourcePause {
public:
    explicit DataSourcePause(DataSource& source) : source_(source), was_(source.isEnabled()) {
        source_.setEnabled(false);
    }
    ~DataSourcePause() { source_.setEnabled(was_); }
    DataSourcePause(const DataSourcePause&) = delete;
    DataSourcePause& operator=(const DataSourcePause&) = delete;

private:
    DataSource& source_;
    bool was_;
};

} // namespace qdx::db
