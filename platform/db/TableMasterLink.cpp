// The master-detail link of a Table: the detail shows only the records whose detail fields
// equal the master's current values, follows the master as it moves, and gives a new record
// the master's key.

#include "platform/db/Table.h"

#include "platform/db/DbError.h"
#include "platform/db/FieldValue.h"
#include "platform/db/Sql.h"

namespace qdx::db {

using sql::ident;

// Reads the master's current values in the order of masterFields_; master_ must be set.
QVariantList Table::masterKey() const {
    QVariantList key;
    for (const QString& f : masterFields_)
        key << master_->value(f);
    return key;
}

// With no link, the condition is empty and matchesNothing stays false. An inactive master, or one
// with no record that is not inserting, sets matchesNothing so the detail shows no rows. Binds are
// appended in the order of detailFields_.
QString Table::masterCondition(QVariantList& binds, bool& matchesNothing) const {
    matchesNothing = false;
    if (!master_)
        return {};
    if (!master_->isActive() || (master_->isEmpty() && master_->state() != TableState::Insert)) {
        matchesNothing = true;
        return {};
    }
    QStringList terms;
    const QVariantList key = masterKey();
    for (int i = 0; i < detailFields_.size(); ++i) {
        const int f = requireField(detailFields_[i]);
        // Uses = rather than IS, so a null master value matches no detail row.
        terms << ident(fields_->at(f).name) + QStringLiteral(" = ?");
        binds << bindValue(storedValue(fields_->at(f), key[i]));
    }
    return terms.join(QStringLiteral(" AND "));
}

void Table::setMasterLink(Table* master, const QStringList& masterFields,
                          const QStringList& detailFields) {
    if (!master || masterFields.size() != detailFields.size() || masterFields.isEmpty())
        throw DbError(QStringLiteral("%1: a master link needs one detail field per master field")
                          .arg(def_.name));
    // Drops any previous link and its connections before the new fields are stored.
    clearMasterLink();
    master_ = master;
    masterFields_ = masterFields;
    detailFields_ = detailFields;
    // The master's state at link time is recorded so that masterMoved reloads only when the active
    // flag or the key really changes.
    lastMasterActive_ = master->isActive();
    lastMasterKey_ = lastMasterActive_ ? masterKey() : QVariantList();
    for (auto signal : {&Table::currentChanged, &Table::wasReset, &Table::stateChanged})
        masterConnections_.push_back(connect(master, signal, this, &Table::masterMoved));
    masterConnections_.push_back(
        connect(master, &QObject::destroyed, this, [this] { master_ = nullptr; }));
    // An open detail rereads its rows at once under the new condition, starting from the first
    // row.
    if (isActive()) {
        current_ = 0;
        reload(-1);
    }
}

void Table::clearMasterLink() {
    for (const QMetaObject::Connection& c : masterConnections_)
        disconnect(c);
    masterConnections_.clear();
    // With no master left, there is no condition to drop and no reload.
    if (!master_)
        return;
    master_ = nullptr;
    masterFields_.clear();
    detailFields_.clear();
    // Without the link more rows may show, so the reload tries to keep the current record.
    if (isActive())
        reload(currentRowid());
}

void Table::masterMoved() {
    const bool active = master_ && master_->isActive();
    const QVariantList key = active ? masterKey() : QVariantList();
    // The master emits currentChanged, wasReset and stateChanged often; a post that leaves the key
    // fields unchanged causes no reload here.
    if (active == lastMasterActive_ && key == lastMasterKey_)
        return;
    lastMasterActive_ = active;
    lastMasterKey_ = key;
    if (!isActive())
        return;
    // An edit in the detail is cancelled, not posted, when the master moves to another key.
    if (isEditing())
        cancel();
    current_ = 0;
    reload(-1);
}

// Sets the detail fields straight on the record in stored form, not through the fields' checks.
void Table::applyMasterKey(Record& record) const {
    if (!master_)
        return;
    const QVariantList key = masterKey();
    for (int i = 0; i < detailFields_.size(); ++i) {
        const int f = requireField(detailFields_[i]);
        record.setValue(f, storedValue(fields_->at(f), key[i]));
    }
}

} // namespace qdx::db
