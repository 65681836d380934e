/*
 * Holds one value per field of a shared field list and finds names through that list. Lookups by
 * name throw DbError for an unknown field, while lookups by position are not checked. The number
 * and boolean readers turn null into 0 or false.
 */
#include "platform/db/Record.h"

#include "platform/db/DbError.h"
#include "platform/db/FieldValue.h"

namespace qdx::db {

Record::Record(std::shared_ptr<const FieldList> fields)
    : fields_(std::move(fields)), values_(size_t(fields_ ? fields_->count() : 0)) {}

int Record::indexOf(const QString& name) const {
    return fields_ ? fields_->indexOf(name) : -1;
}

int Record::requireIndex(const QString& name) const {
    const int i = indexOf(name);
    if (i < 0)
        throw DbError(QStringLiteral("Field '%1' not found").arg(name));
    return i;
}

QVariant Record::value(const QString& name) const {
    return values_[size_t(requireIndex(name))];
}

void Record::setValue(const QString& name, const QVariant& value) {
    values_[size_t(requireIndex(name))] = value;
}

bool Record::isNull(const QString& name) const {
    return db::isNull(value(name));
}

// The position is not checked: i must be below count().
bool Record::isNull(int i) const {
    return db::isNull(values_[size_t(i)]);
}

double Record::asDouble(const QString& name) const {
    const QVariant v = value(name);
    return db::isNull(v) ? 0.0 : v.toDouble();
}

qint64 Record::asLargeInt(const QString& name) const {
    const QVariant v = value(name);
    return db::isNull(v) ? 0 : v.toLongLong();
}

int Record::asInteger(const QString& name) const {
    const QVariant v = value(name);
    return db::isNull(v) ? 0 : v.toInt();
}

bool Record::asBoolean(const QString& name) const {
    const QVariant v = value(name);
    return !db::isNull(v) && v.toBool();
}

QString Record::asString(const QString& name) const {
    // Goes through the field's definition, so the text is the full value without the field's
    // display format.
    const int i = requireIndex(name);
    return editText(fields_->at(i), values_[size_t(i)]);
}

} // namespace qdx::db
