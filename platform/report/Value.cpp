/*
 * A Value is either a getter that ignores the row or a column name read from the row context, and
 * read prefers the getter. plainText prints floating values with 15 significant digits, so 2.50
 * prints as 2.5.
 */
#include "platform/report/Value.h"

#include "platform/report/ReportError.h"
#include "platform/report/RowSource.h"

namespace qdx::report {

Value Value::of(Getter get) {
    Value value;
    value.get_ = std::move(get);
    return value;
}

Value Value::column(const QString& name) {
    Value value;
    value.column_ = name;
    return value;
}

QVariant Value::read(const RowContext& context) const {
    if (get_)
        return get_();
    // A column value read with no rows in its context is a ReportError naming the column.
    if (!context.rows)
        throw ReportError(
            QStringLiteral("The field of column \"%1\" is outside a band with rows").arg(column_));
    return context.rows->value(context.row, column_);
}

QString plainText(const QVariant& value) {
    if (value.isNull())
        return {};
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return QString::number(value.toDouble(), 'g', 15);
    return value.toString();
}

} // namespace qdx::report
