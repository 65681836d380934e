#pragma once
// One record of a table: the values of its stored and calculated fields by name or position.
// Calculated-field functions fill a record with setValue; tables read and write it whole.

#include "platform/db/FieldDef.h"

#include <QVariant>

#include <memory>
#include <utility>
#include <vector>

namespace qdx::db {

class Record {
public:
    Record() = default;
    explicit Record(std::shared_ptr<const FieldList> fields);

    const FieldList* fields() const { return fields_.get(); }
    int count() const { return int(values_.size()); }
    int indexOf(const QString& name) const; // -1 when absent

    // The value of a field; null (an invalid QVariant) when the field is unset. Unknown names
    // throw DbError.
    QVariant value(const QString& name) const;
    const QVariant& value(int i) const { return values_[size_t(i)]; }
    // Sets a value as it is, without the field's checks (calculated fields, loading).
    void setValue(const QString& name, const QVariant& value);
    void setValue(int i, const QVariant& value) { values_[size_t(i)] = value; }
    void setValue(int i, QVariant&& value) { values_[size_t(i)] = std::move(value); }
    // The fast forms for the bulk paths: a value of the same type as the field holds is put
    // into its storage in place.
    template <typename T> void assign(int i, const T& value) { values_[size_t(i)].setValue(value); }
    void clearValue(int i) {
        if (values_[size_t(i)].isValid())
            values_[size_t(i)] = QVariant();
    }

    bool isNull(const QString& name) const;
    bool isNull(int i) const;
    // The value as a number, with null as 0, as the class library's AsFloat did.
    double asDouble(const QString& name) const;
    qint64 asLargeInt(const QString& name) const; // exact: never through a double
    int asInteger(const QString& name) const;
    bool asBoolean(const QString& name) const; // null is false
    QString asString(const QString& name) const;

    // The record's position in its table's current order when the table read it (the walk
    // position of Table::forEachRecord); -1 for a record of no row.
    int recNo() const { return recNo_; }
    void setRecNo(int recNo) { recNo_ = recNo; }

private:
    int requireIndex(const QString& name) const;

    std::shared_ptr<const FieldList> fields_;
    std::vector<QVariant> values_;
    int recNo_ = -1;
};

} // namespace qdx::db
