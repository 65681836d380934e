#pragma once
// The stored description of a table: its fields in order (stored ones, then calculated ones),
// with the checks a field applies to a value, and its indexes. Tables are created from it.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

namespace qdx::db {

// How a value is held: LargeInt qint64, Integer int, Float double, Boolean bool, DateTime double
// (days since 1899-12-30), String and Memo QString. Null is an invalid QVariant.
enum class FieldType { LargeInt, Integer, Float, Boolean, DateTime, String, Memo };

struct FieldDef {
    QString name;
    FieldType type = FieldType::Float;
    int size = 0;          // most characters of a String
    bool required = false; // a post is refused while the field is null
    std::optional<double> minValue;
    std::optional<double> maxValue;
    QString displayFormat; // "##0.000" patterns for numbers
    QVariant defaultValue; // the value of the table's default row; invalid: none
    bool calculated = false;
};

struct IndexDef {
    QString name;
    QStringList fields;
    bool unique = false;
};

struct TableDef {
    QString name;
    std::vector<FieldDef> fields;
    std::vector<IndexDef> indexes;

    const FieldDef* field(const QString& fieldName) const;
    const IndexDef* index(const QString& indexName) const;
    std::vector<FieldDef> storedFields() const;
};

// The fields of a table's records, stored ones first, with a case-insensitive name lookup.
class FieldList {
public:
    explicit FieldList(const std::vector<FieldDef>& fields);

    int count() const { return int(fields_.size()); }
    int storedCount() const { return storedCount_; }
    const FieldDef& at(int i) const { return fields_[size_t(i)]; }
    int indexOf(const QString& name) const; // -1 when absent
    const std::vector<FieldDef>& all() const { return fields_; }

private:
    std::vector<FieldDef> fields_;
    QHash<QString, int> byName_;      // lower case
    QHash<QString, int> byExactName_; // as defined: the usual lookup, without a lower-case copy
    int storedCount_ = 0;
};

// SQLite column type of a field type: INTEGER, REAL or TEXT only, so affinity never turns
// "007" into 7.
QString sqlType(FieldType type);

} // namespace qdx::db
