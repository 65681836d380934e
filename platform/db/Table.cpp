/*
 * Implements a cursor over one SQLite table, with Field as a small handle that reads the current
 * buffer and writes through setValueAt. Opening loads only the rowids of the visible rows into
 * rows_, in index, filter and master order. Records are read by rowid on demand and cached, and
 * the current or edited record lives in buffer_. State moves between Inactive, Browse, Edit and
 * Insert. Every move first calls checkBrowseMode, which flushes registered updaters and then posts
 * or cancels the pending edit. A posted row is patched into rows_ when the view is in stored
 * order, and otherwise the rows are reloaded. Signals bracket every change so that views stay in
 * step.
 */
#include "platform/db/Table.h"

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/FieldValue.h"
#include "platform/db/Sql.h"

#include <algorithm>

namespace qdx::db {

using sql::exec;
using sql::ident;

namespace {
// Once the cache holds this many records it is emptied entirely rather than evicting one entry.
constexpr size_t kCacheLimit = 4096;
} // namespace

// ---- Field

const FieldDef& Field::def() const {
    return table_->fields().at(index_);
}

QVariant Field::value() const {
    return table_->currentRecord().value(index_);
}

void Field::setValue(const QVariant& value) {
    table_->setValueAt(index_, value);
}

bool Field::isNull() const {
    return db::isNull(value());
}

// A null value reads as 0, 0.0 or false in all the as* accessors, instead of whatever the QVariant
// conversion would give.
double Field::asDouble() const {
    return isNull() ? 0.0 : value().toDouble();
}

qint64 Field::asLargeInt() const {
    return isNull() ? 0 : value().toLongLong();
}

int Field::asInteger() const {
    return isNull() ? 0 : value().toInt();
}

bool Field::asBoolean() const {
    return !isNull() && value().toBool();
}

QString Field::asString() const {
    return editText(def(), value());
}

QString Field::displayText() const {
    return db::displayText(def(), value());
}

// ---- Table

Table::Table(Database& database, TableDef definition, QObject* parent)
    : QObject(parent), db_(&database) {
    // The definition is set before registering, so the Database never sees a table without fields
    // or a buffer.
    setDefinition(std::move(definition));
    db_->addTable(this);
}

Table::Table(Database& database, const QString& tableName, QObject* parent)
    : QObject(parent), db_(&database), fieldsFromFile_(true) {
    TableDef def;
    def.name = tableName;
    setDefinition(std::move(def));
    db_->addTable(this);
}

Table::~Table() {
    if (db_) {
        // The state is set directly, so the destructor emits no signals.
        state_ = TableState::Inactive;
        db_->removeTable(this);
    }
}

Database& Table::database() const {
    if (!db_)
        throw DbError(QStringLiteral("Table '%1' has lost its database").arg(def_.name));
    return *db_;
}

void Table::setDefinition(TableDef def) {
    def_ = std::move(def);
    // Records share this const field list. The cache is cleared because cached records were built
    // on the old list.
    fields_ = std::make_shared<const FieldList>(def_.fields);
    buffer_ = Record(fields_);
    cache_.clear();
}

void Table::setTableName(const QString& name) {
    if (isActive())
        throw DbError(QStringLiteral("Cannot rename the open table '%1'").arg(def_.name));
    def_.name = name;
}

int Table::requireField(const QString& name) const {
    const int i = fields_->indexOf(name);
    if (i < 0)
        throw DbError(QStringLiteral("%1: Field '%2' not found").arg(def_.name, name));
    return i;
}

void Table::requireActive() const {
    if (!isActive())
        throw DbError(
            QStringLiteral("Cannot perform this operation on a closed table '%1'").arg(def_.name));
}

void Table::requireWritable() const {
    requireActive();
    if (readOnly_ || database().isReadOnly())
        throw DbError(QStringLiteral("Cannot modify the read-only table '%1'").arg(def_.name));
}

bool Table::exists() const {
    return database().tableExists(def_.name);
}

void Table::createTable() {
    // A table whose fields come from the file has no field list of its own to create a table from.
    if (fieldsFromFile_)
        throw DbError(QStringLiteral("Table '%1' has no stored field list").arg(def_.name));
    database().createTable(def_);
}

void Table::deleteTable() {
    close();
    database().dropTable(def_.name);
}

void Table::emptyTable() {
    // When open, a pending edit is flushed and writability is checked first. A closed table skips
    // both checks.
    if (isActive()) {
        checkBrowseMode();
        requireWritable();
    }
    database().emptyTable(def_.name); // refreshes this cursor when open
}

void Table::open() {
    if (isActive())
        return;
    Database& db = database();
    const TableDef stored = db.storedDefinition(def_.name);
    // With a declared definition, every stored field must exist in the file; extra columns in the
    // file are allowed.
    if (fieldsFromFile_) {
        setDefinition(stored);
    } else {
        for (const FieldDef& f : def_.storedFields()) {
            if (!stored.field(f.name))
                throw DbError(
                    QStringLiteral("%1: Field '%2' not found in the file").arg(def_.name, f.name));
        }
    }
    emit aboutToReset();
    state_ = TableState::Browse;
    modified_ = false;
    cache_.clear();
    // On failure the table goes back to Inactive and wasReset still follows aboutToReset, so views
    // are not left half-reset.
    try {
        loadRows();
    } catch (...) {
        state_ = TableState::Inactive;
        rows_.clear();
        emit wasReset();
        throw;
    }
    // The cursor starts on the first row with bof set; eof is set only when there are no rows.
    current_ = rows_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = rows_.empty();
    loadBuffer(current_);
    emit wasReset();
    emit stateChanged();
    emit currentChanged();
}

void Table::close() {
    if (!isActive())
        return;
    emit aboutToReset();
    state_ = TableState::Inactive;
    rows_.clear();
    current_ = -1;
    bof_ = eof_ = true;
    modified_ = false;
    // The buffer becomes a fresh record, so no values from the old row survive the close.
    buffer_ = Record(fields_);
    cache_.clear();
    emit wasReset();
    emit stateChanged();
    emit currentChanged();
}

void Table::refresh() {
    requireActive();
    checkBrowseMode();
    reload(currentRowid());
}

// The cursor returns to the row holding keepRowid if it is still listed. Otherwise the old
// position is clamped: old row 7 with 5 rows left becomes row 4. If loading fails, the table stays
// active with no rows.
void Table::reload(qint64 keepRowid) {
    emit aboutToReset();
    cache_.clear();
    const int oldCurrent = current_;
    try {
        loadRows();
    } catch (...) {
        rows_.clear();
        current_ = -1;
        buffer_ = Record(fields_);
        emit wasReset();
        throw;
    }
    int row = -1;
    if (keepRowid >= 0) {
        const auto it = std::find(rows_.begin(), rows_.end(), keepRowid);
        if (it != rows_.end())
            row = int(it - rows_.begin());
    }
    if (row < 0 && !rows_.empty())
        row = std::clamp(oldCurrent, 0, int(rows_.size()) - 1);
    current_ = row;
    // bof is also true when the table is empty (row -1).
    bof_ = row <= 0;
    eof_ = rows_.empty();
    loadBuffer(row);
    emit wasReset();
    emit currentChanged();
}

int Table::recNo() const {
    // An inserted row counts as one past the last: with 10 rows, append gives 10.
    if (state_ == TableState::Insert)
        return recordCount();
    return current_;
}

bool Table::inStoredOrder() const {
    // Only in this order can a posted insert be added at the end of rows_ without a reload.
    return indexName_.isEmpty() && !(filtered_ && filter_) && !master_;
}

QString Table::selectList() const {
    QStringList columns;
    for (int i = 0; i < fields_->storedCount(); ++i)
        columns << ident(fields_->at(i).name);
    return columns.join(QStringLiteral(", "));
}

void Table::walk(const std::vector<int>& columns,
                 const std::function<void(qint64, const sql::Statement&)>& visit) const {
    QVariantList binds;
    bool nothing = false;
    // masterCondition fills binds; "nothing" means no row can match, so no query is run.
    const QString where = masterCondition(binds, nothing);
    if (nothing)
        return;
    QStringList order;
    if (!indexName_.isEmpty()) {
        const IndexDef* index = def_.index(indexName_);
        if (!index)
            throw DbError(QStringLiteral("%1: Index '%2' not found").arg(def_.name, indexName_));
        // Index fields are resolved through the field list, so the columns are named as the fields
        // spell them.
        for (const QString& f : index->fields)
            order << ident(fields_->at(requireField(f)).name);
    }
    // rowid breaks ties between equal keys, so the order is the same on every load.
    order << QStringLiteral("rowid");
    // rowid is always column 0, so entry c of columns is read from statement column c + 1. For an
    // index on Name with columns {0, 2}: SELECT rowid, "A", "C" FROM "T" ORDER BY "Name", rowid.
    QString list = QStringLiteral("rowid");
    for (int i : columns)
        list += QStringLiteral(", ") + ident(fields_->at(i).name);
    sql::Statement select(database().connection(),
                          QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4")
                              .arg(list, ident(def_.name),
                                   where.isEmpty() ? QString() : " WHERE " + where,
                                   order.join(QStringLiteral(", "))));
    for (int i = 0; i < binds.size(); ++i)
        select.bind(i, binds[i]);
    while (select.step())
        visit(select.integer(0), select);
}

std::vector<int> Table::storedColumns() const {
    // Stored fields take the first storedCount slots, and calculated fields follow them.
    std::vector<int> columns(size_t(fields_->storedCount()));
    for (int i = 0; i < fields_->storedCount(); ++i)
        columns[size_t(i)] = i;
    return columns;
}

void Table::loadRows() {
    rows_.clear();
    const bool filtering = filtered_ && filter_;
    // Without a filter only rowids are read. With one, each row is filled and calculated so the
    // filter can judge it, and its recNo is its position among the rows kept so far.
    const std::vector<int> columns = filtering ? storedColumns() : std::vector<int>();
    Record record(fields_);
    walk(columns, [&](qint64 rowid, const sql::Statement& row) {
        if (filtering) {
            fillRecord(record, row, columns);
            record.setRecNo(int(rows_.size()));
            calculate(record);
            if (!filter_(record))
                return;
        }
        rows_.push_back(rowid);
    });
}

// Streams from the file independently of rows_ and the cursor position. One Record is reused for
// every row, so visit must copy anything it keeps.
void Table::forEachRecord(const std::function<void(const Record&)>& visit,
                          RecordFields fields) const {
    requireActive();
    const bool filtering = filtered_ && filter_;
    const std::vector<int> columns = storedColumns();
    Record record(fields_);
    int position = 0;
    walk(columns, [&](qint64, const sql::Statement& row) {
        fillRecord(record, row, columns);
        record.setRecNo(position);
        // The filter sees calculated fields, as it does when the cursor loads its rows.
        if (filtering || fields == RecordFields::All)
            calculate(record);
        if (filtering && !filter_(record))
            return;
        ++position;
        visit(record);
    });
}

void Table::forEachRecord(const std::function<void(const Record&)>& visit,
                          const QStringList& storedFields, RecordFields fields) const {
    requireActive();
    // A filter needs whole records, so the narrow read falls back to all stored columns.
    if (filtered_ && filter_) {
        forEachRecord(visit, fields);
        return;
    }
    std::vector<int> columns;
    // Slots not named here are never filled; a calculated field cannot be read from the file and
    // throws.
    for (const QString& name : storedFields) {
        const int i = requireField(name);
        if (fields_->at(i).calculated)
            throw DbError(QStringLiteral("%1: Field '%2' is not stored").arg(def_.name, name));
        columns.push_back(i);
    }
    Record record(fields_);
    int position = 0;
    walk(columns, [&](qint64, const sql::Statement& row) {
        fillRecord(record, row, columns);
        record.setRecNo(position++);
        if (fields == RecordFields::All)
            calculate(record);
        visit(record);
    });
}

namespace {

// A column of a streamed row into the field's slot of a record: the common cases straight
// from SQLite's value (in place when the slot holds that type already), anything else through
// the conversion of values read from a file.
void fillValue(Record& record, int i, const FieldDef& f, const sql::Statement& row, int column) {
    using Type = sql::Statement::Type;
    const Type type = row.type(column);
    if (type == Type::Null) {
        record.clearValue(i);
        return;
    }
    switch (f.type) {
    case FieldType::Float:
    case FieldType::DateTime:
        if (type == Type::Float) {
            record.assign(i, row.real(column));
            return;
        }
        break;
    case FieldType::LargeInt:
        if (type == Type::Integer) {
            record.assign(i, qlonglong(row.integer(column)));
            return;
        }
        break;
    case FieldType::Integer:
        // An integer that does not fit an int, such as 3000000000, falls through to the general
        // conversion.
        if (type == Type::Integer && row.integer(column) == int(row.integer(column))) {
            record.assign(i, int(row.integer(column)));
            return;
        }
        break;
    case FieldType::Boolean:
        if (type == Type::Integer) {
            record.assign(i, row.integer(column) != 0);
            return;
        }
        break;
    case FieldType::String:
    case FieldType::Memo:
        if (type == Type::Text) {
            record.setValue(i, QVariant(row.text(column)));
            return;
        }
        break;
    }
    // Any type mismatch goes through storedValue, which converts values read from a file.
    record.setValue(i, storedValue(f, row.value(column)));
}

} // namespace

void Table::fillRecord(Record& record, const sql::Statement& row,
                       const std::vector<int>& columns) const {
    // c + 1 skips the rowid in column 0.
    for (size_t c = 0; c < columns.size(); ++c)
        fillValue(record, columns[c], fields_->at(columns[c]), row, int(c) + 1);
}

Record Table::fromQuery(const QSqlQuery& query) const {
    Record r(fields_);
    // The query columns must follow selectList's order: stored fields by index.
    for (int i = 0; i < fields_->storedCount(); ++i)
        r.setValue(i, storedValue(fields_->at(i), query.value(i)));
    return r;
}

Record Table::readRecord(qint64 rowid, int row) const {
    QSqlQuery q = exec(
        database().connection(),
        QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(selectList(), ident(def_.name)),
        {rowid});
    if (!q.next())
        return emptyRecord(); // deleted behind our back
    Record r = fromQuery(q);
    r.setRecNo(row);
    calculate(r);
    return r;
}

void Table::calculate(Record& record) const {
    // Nothing is done without a calc function or without calculated fields.
    if (!calc_ || fields_->count() == fields_->storedCount())
        return;
    // Every pass starts from null: a field the function leaves alone is null, not stale.
    for (int i = fields_->storedCount(); i < fields_->count(); ++i)
        record.clearValue(i);
    calc_(record);
}

Record Table::recordAt(int row) const {
    // The buffer stands for the row being edited, for the insert row (recNo == recordCount, which
    // would otherwise be out of range) and for the current row.
    if (row == recNo() && (isEditing() || row == current_))
        return buffer_;
    if (row < 0 || row >= recordCount()) {
        // Out-of-range rows get an empty record that is not calculated, unlike emptyRecord().
        Record empty(fields_);
        return empty;
    }
    const qint64 rowid = rows_[size_t(row)];
    const auto it = cache_.find(rowid);
    if (it != cache_.end())
        return it->second;
    if (cache_.size() >= kCacheLimit)
        cache_.clear();
    // emplace returns the cached entry, which is copied out on return.
    return cache_.emplace(rowid, readRecord(rowid, row)).first->second;
}

void Table::setCurrent(int row) {
    // No range check: callers pass -1 or a valid row.
    current_ = row;
    loadBuffer(row);
    emit currentChanged();
}

qint64 Table::currentRowid() const {
    return current_ >= 0 ? rows_[size_t(current_)] : -1;
}

void Table::loadBuffer(int row) {
    buffer_ = row >= 0 ? readRecord(rows_[size_t(row)], row) : emptyRecord();
}

Record Table::emptyRecord() const {
    Record empty(fields_);
    calculate(empty);
    return empty;
}

void Table::updateRecord() {
    // The loop runs over a copy, so an updater may add or remove updaters while it runs.
    for (const auto& updater : std::vector(updaters_))
        updater.second();
}

void Table::addRecordUpdater(QObject* owner, std::function<void()> flush) {
    // Each owner has at most one updater; registering again replaces it, and the entry goes when
    // the owner is destroyed.
    removeRecordUpdater(owner);
    updaters_.emplace_back(owner, std::move(flush));
    connect(owner, &QObject::destroyed, this, [this, owner] { removeRecordUpdater(owner); });
}

void Table::removeRecordUpdater(QObject* owner) {
    std::erase_if(updaters_, [owner](const auto& u) { return u.first == owner; });
}

void Table::checkBrowseMode() {
    if (!isEditing())
        return;
    // Editors push their text into the buffer first. Post can throw, for example on a required
    // field, and then the table stays in edit mode.
    updateRecord();
    if (modified_)
        post();
    else
        cancel();
}

void Table::first() {
    requireActive();
    checkBrowseMode();
    bof_ = true;
    eof_ = rows_.empty();
    setCurrent(rows_.empty() ? -1 : 0);
}

void Table::last() {
    requireActive();
    checkBrowseMode();
    eof_ = true;
    // On an empty table setCurrent(-1) runs, and both bof and eof end up true.
    bof_ = rows_.empty();
    setCurrent(int(rows_.size()) - 1);
}

void Table::next() {
    requireActive();
    checkBrowseMode();
    if (current_ + 1 < recordCount()) {
        bof_ = false;
        eof_ = false;
        setCurrent(current_ + 1);
    } else {
        eof_ = true;
    }
}

void Table::prior() {
    requireActive();
    checkBrowseMode();
    if (current_ > 0) {
        bof_ = false;
        eof_ = false;
        setCurrent(current_ - 1);
    } else {
        bof_ = true;
    }
}

void Table::moveTo(int row) {
    requireActive();
    checkBrowseMode();
    if (rows_.empty())
        return;
    // moveTo(50) with 10 rows goes to row 9; bof and eof are cleared even at the ends.
    row = std::clamp(row, 0, recordCount() - 1);
    bof_ = eof_ = false;
    if (row != current_)
        setCurrent(row);
}

void Table::append() {
    requireWritable();
    checkBrowseMode();
    // The new row is not in rows_ until post; its index is one past the last row.
    const int row = recordCount();
    emit rowAboutToBeInserted(row);
    state_ = TableState::Insert;
    buffer_ = Record(fields_);
    buffer_.setRecNo(row);
    // The master key is set before calculating, so calculated fields can see it.
    applyMasterKey(buffer_);
    calculate(buffer_);
    // Left unmodified, a later checkBrowseMode cancels an append nobody typed into.
    modified_ = false;
    emit rowInserted(row);
    emit stateChanged();
    emit currentChanged();
}

void Table::appendRecord(const Record& values) {
    append();
    try {
        // Only stored fields found by name in values are copied, each through assignedValue; the
        // others stay null.
        for (int i = 0; i < fields_->storedCount(); ++i) {
            const FieldDef& f = fields_->at(i);
            const int from = values.indexOf(f.name);
            if (from >= 0)
                buffer_.setValue(i, assignedValue(f, values.value(from)));
        }
        modified_ = true;
        calculate(buffer_);
        post();
    } catch (...) {
        cancel();
        throw;
    }
}

void Table::edit() {
    if (isEditing())
        return;
    requireWritable();
    // Editing an empty table starts an insert instead.
    if (rows_.empty()) {
        append();
        return;
    }
    state_ = TableState::Edit;
    modified_ = false;
    emit stateChanged();
}

void Table::post() {
    if (!isEditing())
        return;
    updateRecord();
    requireValues();
    const bool inserting = state_ == TableState::Insert;
    // The write comes before the state change, so a failed write leaves the table editing with its
    // buffer intact.
    const qint64 rowid = writeBuffer(inserting);
    state_ = TableState::Browse;
    modified_ = false;
    cache_.erase(rowid);
    if (inStoredOrder()) {
        if (inserting)
            rows_.push_back(rowid);
        current_ = inserting ? recordCount() - 1 : current_;
        // The buffer is read back from the file, so it holds the values as stored.
        buffer_ = readRecord(rowid, current_);
        bof_ = eof_ = false;
        emit rowChanged(current_);
        emit stateChanged();
        emit currentChanged();
    } else {
        emit stateChanged();
        // reload puts the cursor on the posted row, or on a clamped position if the filter or
        // master hides it.
        reload(rowid);
    }
}

void Table::requireValues() const {
    for (int i = 0; i < fields_->storedCount(); ++i) {
        const FieldDef& f = fields_->at(i);
        if (f.required && db::isNull(buffer_.value(i)))
            throw DbError(QStringLiteral("Field '%1' must have a value").arg(f.name));
    }
}

qint64 Table::writeBuffer(bool inserting) {
    QStringList names;
    QVariantList values;
    for (int i = 0; i < fields_->storedCount(); ++i) {
        // Every stored field is written each time, changed or not.
        names << ident(fields_->at(i).name);
        values << bindValue(buffer_.value(i));
    }
    QSqlDatabase db = database().connection();
    if (inserting) {
        const QStringList marks(names.size(), QStringLiteral("?"));
        QSqlQuery q = exec(db,
                           QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(ident(def_.name), names.join(", "), marks.join(", ")),
                           values);
        return q.lastInsertId().toLongLong();
    }
    const qint64 rowid = rows_[size_t(current_)];
    QStringList sets;
    for (const QString& n : names)
        sets << n + QStringLiteral(" = ?");
    // The rowid binds last, to match the WHERE mark that follows the SET list.
    values << rowid;
    exec(db,
         QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(ident(def_.name), sets.join(", ")),
         values);
    return rowid;
}

void Table::cancel() {
    if (!isEditing())
        return;
    const bool inserting = state_ == TableState::Insert;
    // An insert row was never in rows_, so its removal is announced at index recordCount.
    if (inserting)
        emit rowAboutToBeRemoved(recordCount());
    state_ = TableState::Browse;
    modified_ = false;
    if (inserting)
        emit rowRemoved(recordCount());
    emit stateChanged();
    // Rereading the current row throws away the edited values in the buffer.
    setCurrent(current_);
    if (!inserting)
        emit rowChanged(current_);
}

void Table::remove() {
    requireActive();
    if (state_ == TableState::Insert) {
        cancel();
        return;
    }
    // A pending edit is cancelled, not posted, before the delete.
    cancel();
    requireWritable();
    if (current_ < 0)
        throw DbError(
            QStringLiteral("Cannot perform this operation on an empty table '%1'").arg(def_.name));
    const qint64 rowid = rows_[size_t(current_)];
    exec(database().connection(),
         QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(ident(def_.name)), {rowid});
    cache_.erase(rowid);
    const int row = current_;
    emit rowAboutToBeRemoved(row);
    rows_.erase(rows_.begin() + row);
    emit rowRemoved(row);
    eof_ = rows_.empty();
    // The cursor keeps its index, or moves to the new last row: deleting row 4 of 5 leaves row 3.
    setCurrent(rows_.empty() ? -1 : std::min(row, recordCount() - 1));
}

Field Table::fieldByName(const QString& name) {
    return Field(this, requireField(name));
}

QVariant Table::value(const QString& name) const {
    return buffer_.value(requireField(name));
}

void Table::setValue(const QString& name, const QVariant& value) {
    setValueAt(requireField(name), value);
}

bool Table::isNull(const QString& name) const {
    return db::isNull(value(name));
}

void Table::setValueAt(int index, const QVariant& value) {
    const FieldDef& f = fields_->at(index);
    // Calculated fields are read-only, and a value can be set only while editing.
    if (f.calculated)
        throw DbError(QStringLiteral("Field '%1' cannot be modified").arg(f.name));
    if (!isEditing())
        throw DbError(QStringLiteral("%1: Dataset not in edit or insert mode").arg(def_.name));
    const QVariant checked = assignedValue(f, value); // throws and keeps the old value
    buffer_.setValue(index, checked);
    modified_ = true;
    // Calculated fields are recomputed after every assignment.
    calculate(buffer_);
    emit valuesChanged();
    emit rowChanged(recNo());
}

void Table::setIndexName(const QString& name) {
    // Names compare case-insensitively; an empty name means stored order.
    if (name.compare(indexName_, Qt::CaseInsensitive) == 0)
        return;
    if (!name.isEmpty() && !def_.index(name))
        throw DbError(QStringLiteral("%1: Index '%2' not found").arg(def_.name, name));
    if (isActive())
        checkBrowseMode();
    indexName_ = name;
    if (isActive())
        reload(currentRowid());
}

void Table::setFilter(FilterFunction filter) {
    filter_ = std::move(filter);
    // With filtering off the function is only stored for later, and no reload happens.
    if (isActive() && filtered_) {
        checkBrowseMode();
        reload(currentRowid());
    }
}

void Table::setFiltered(bool filtered) {
    if (filtered == filtered_)
        return;
    if (isActive())
        checkBrowseMode();
    filtered_ = filtered;
    if (isActive())
        reload(currentRowid());
}

void Table::setCalcFields(CalcFunction calc) {
    calc_ = std::move(calc);
    recalculate();
}

void Table::recalculate() {
    // Cached records hold calculated values from the old function, so they are dropped; only the
    // buffer is recalculated right away.
    cache_.clear();
    calculate(buffer_);
    if (isActive()) {
        emit valuesChanged();
        emit allRowsChanged();
    }
}

} // namespace qdx::db
