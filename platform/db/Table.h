#pragma once
// A cursor over one table of a database, in the manner of the class library's table
// component: a current record with fields by name, the browse, edit and insert states,
// append, edit, post, cancel and delete with the fields' checks, locate, an order by one of
// the stored indexes, a record filter, a master-detail link, and calculated fields computed by
// a plain function of the record. Without an index, rows keep their stored (rowid) order.

#include "platform/db/FieldDef.h"
#include "platform/db/Record.h"

#include <QObject>
#include <QSqlQuery>
#include <QVariant>

#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qdx::db {

class Database;
class Table;

namespace sql {
class Statement;
}

enum class TableState { Inactive, Browse, Edit, Insert };

// What a walk over the records computes: every field, or the stored ones only.
enum class RecordFields { All, Stored };

struct LocateOptions {
    bool caseInsensitive = false;
    bool partialKey = false; // a text field matches when it starts with the key
};

// A handle on one field of a table's current record.
class Field {
public:
    Field(Table* table, int index) : table_(table), index_(index) {}

    const FieldDef& def() const;
    const QString& name() const { return def().name; }
    QVariant value() const;
    // Assigns through the field's checks; a refused value leaves the old one (DbError).
    void setValue(const QVariant& value);
    void clear() { setValue(QVariant()); }
    bool isNull() const;
    double asDouble() const; // null is 0
    qint64 asLargeInt() const;
    int asInteger() const;
    bool asBoolean() const;
    QString asString() const;
    QString displayText() const;

private:
    Table* table_;
    int index_;
};

class Table : public QObject {
    Q_OBJECT
public:
    using CalcFunction = std::function<void(Record&)>;
    using FilterFunction = std::function<bool(const Record&)>;

    // A table with its stored field list (stored fields in order, calculated ones anywhere)
    // and index list.
    Table(Database& database, TableDef definition, QObject* parent = nullptr);
    // A table whose fields are read from the database when it opens.
    Table(Database& database, const QString& tableName, QObject* parent = nullptr);
    ~Table() override;

    Database& database() const;
    const QString& tableName() const { return def_.name; }
    void setTableName(const QString& name); // only while closed
    const TableDef& definition() const { return def_; }

    // The table in the database.
    bool exists() const;
    void createTable(); // from the stored field and index lists
    void deleteTable(); // closes the cursor first
    void emptyTable();

    void open();
    void close(); // an edit in progress is dropped
    bool isActive() const { return state_ != TableState::Inactive; }
    // Reads the rows again and keeps the current record when it is still there.
    void refresh();
    TableState state() const { return state_; }
    bool isEditing() const { return state_ == TableState::Edit || state_ == TableState::Insert; }
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool isReadOnly() const { return readOnly_; }

    int recordCount() const { return int(rows_.size()); }
    bool isEmpty() const { return rows_.empty(); }
    // Position of the current record in the current order; recordCount() while a new record
    // is being inserted; -1 when there is none.
    int recNo() const;
    bool bof() const { return bof_; }
    bool eof() const { return eof_; }
    // Moving posts a modified record and cancels an unmodified one first.
    void first();
    void last();
    void next();
    void prior();
    void moveTo(int row);

    void append();
    // A record of this table's fields, all null, its calculated fields computed: to be filled
    // and handed to appendRecord.
    Record newRecord() const { return emptyRecord(); }
    // Appends and posts a record with the stored values of values (matched by field name,
    // through the fields' checks), computing the calculated fields once. A refused value
    // cancels the append (DbError).
    void appendRecord(const Record& values);
    void edit(); // on an empty table: append
    void post(); // refused (DbError) while a required field is null
    void cancel();
    void remove(); // deletes the current record
    bool isModified() const { return modified_; }

    const FieldList& fields() const { return *fields_; }
    int fieldCount() const { return fields_->count(); }
    Field fieldByName(const QString& name);
    QVariant value(const QString& name) const;
    void setValue(const QString& name, const QVariant& value);
    bool isNull(const QString& name) const;
    // The current record (the edit buffer while editing), calculated fields included; all
    // null when there is none.
    const Record& currentRecord() const { return buffer_; }
    // A record of the current order, calculated fields included.
    Record recordAt(int row) const;
    // Every record of the current order (index, filter, master link) as one streaming read
    // gives them, each with its position as recNo; the cursor stays where it is and a record
    // being inserted is not among them. The record handed over is reused for the next one.
    // The bulk path for big tables: recordAt reads one row per statement.
    void forEachRecord(const std::function<void(const Record&)>& visit,
                       RecordFields fields = RecordFields::All) const;
    // The same walk reading only the named stored fields (the others stay null), with or
    // without the calculated ones (which must then need no other stored field): the fastest
    // way through a big table for a few columns. A filtered table is read whole.
    void forEachRecord(const std::function<void(const Record&)>& visit,
                       const QStringList& storedFields,
                       RecordFields fields = RecordFields::Stored) const;

    // Makes the first record in the current order whose fields equal the values current.
    bool locate(const QString& field, const QVariant& value, LocateOptions options = {});
    bool locate(const QStringList& fieldNames, const QVariantList& values,
                LocateOptions options = {});

    // Orders the rows by one of the stored indexes (empty: stored order).
    void setIndexName(const QString& name);
    const QString& indexName() const { return indexName_; }
    void setFilter(FilterFunction filter);
    void setFiltered(bool filtered);
    bool isFiltered() const { return filtered_; }
    // Shows only the records whose detail fields equal the master's current values.
    void setMasterLink(Table* master, const QStringList& masterFields,
                       const QStringList& detailFields);
    void clearMasterLink();
    void setCalcFields(CalcFunction calc);
    // Computes the calculated fields again (they may read other tables).
    void recalculate();

    // A data-aware control with typing not yet assigned: its flush runs before every post and
    // before the cursor moves on, and may throw to stop them. Removed with the owner.
    void addRecordUpdater(QObject* owner, std::function<void()> flush);
    void removeRecordUpdater(QObject* owner);

signals:
    void stateChanged();
    void currentChanged();
    void valuesChanged(); // the current record's values changed while editing
    void aboutToReset();
    void wasReset();
    void rowAboutToBeInserted(int row);
    void rowInserted(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    void rowChanged(int row);
    void allRowsChanged();

private:
    friend class Database;
    friend class Field;

    void setDefinition(TableDef def);
    int requireField(const QString& name) const;
    void requireActive() const;
    void requireWritable() const;
    void checkBrowseMode();
    void updateRecord();
    bool inStoredOrder() const;
    QString selectList() const;
    void loadRows();
    // Runs the select of the current order (master link, index) and hands over each row:
    // the rowid, then the given stored fields.
    void walk(const std::vector<int>& columns,
              const std::function<void(qint64 rowid, const sql::Statement& row)>& visit) const;
    std::vector<int> storedColumns() const; // every stored field
    void fillRecord(Record& record, const sql::Statement& row,
                    const std::vector<int>& columns) const;
    // The record of a row at a position of the current order.
    Record readRecord(qint64 rowid, int row) const;
    Record fromQuery(const QSqlQuery& query) const;
    Record emptyRecord() const; // all null, calculated fields computed
    void calculate(Record& record) const;
    void setCurrent(int row);
    qint64 currentRowid() const; // -1 when there is no current record
    // The buffer gets the record of a row of the current order, or the empty record for -1.
    void loadBuffer(int row);
    void reload(qint64 keepRowid);
    void setValueAt(int index, const QVariant& value);
    void requireValues() const; // DbError for a required field left null
    // Inserts the buffer as a new row or updates the current one; returns the row's rowid.
    qint64 writeBuffer(bool inserting);

    // locate (TableLocate.cpp): the row of the first match in the current order, or -1.
    int findExactKey(const std::vector<int>& indexes, const QVariantList& values) const;
    int findByScan(const std::vector<int>& indexes, const QVariantList& values,
                   LocateOptions options) const;

    // The master link (TableMasterLink.cpp).
    QString masterCondition(QVariantList& binds, bool& matchesNothing) const;
    void masterMoved();
    QVariantList masterKey() const;
    void applyMasterKey(Record& record) const; // a new record takes the master's key

    Database* db_;
    TableDef def_;
    bool fieldsFromFile_ = false;
    std::shared_ptr<const FieldList> fields_;
    TableState state_ = TableState::Inactive;
    std::vector<qint64> rows_;
    int current_ = -1;
    bool bof_ = true;
    bool eof_ = true;
    Record buffer_;
    bool modified_ = false;
    bool readOnly_ = false;
    QString indexName_;
    FilterFunction filter_;
    bool filtered_ = false;
    Table* master_ = nullptr;
    QStringList masterFields_;
    QStringList detailFields_;
    QVariantList lastMasterKey_;
    bool lastMasterActive_ = false;
    std::vector<QMetaObject::Connection> masterConnections_;
    CalcFunction calc_;
    std::vector<std::pair<QObject*, std::function<void()>>> updaters_;
    mutable std::unordered_map<qint64, Record> cache_;
};

} // namespace qdx::db
