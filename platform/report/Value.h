#pragma once
// Where a field's value comes from, and how it becomes text. A value is read when its band is
// laid out: from a callback, or from a column of the row its band prints. The text comes from
// the field's format function, so callers apply their own number and date formats.

#include <QString>
#include <QVariant>

#include <functional>

namespace qdx::report {

class RowSource;

// The row a band prints: none for a band outside a data band.
struct RowContext {
    const RowSource* rows = nullptr;
    int row = -1;
};

class Value {
public:
    using Getter = std::function<QVariant()>;

    static Value of(Getter get);
    // A column of the row the band prints; reading it in a band without rows is a ReportError.
    static Value column(const QString& name);

    QVariant read(const RowContext& context) const;

private:
    Value() = default;

    Getter get_;
    QString column_;
};

// Turns a field's value into the text printed.
using Format = std::function<QString(const QVariant&)>;

// The default format: empty for null, numbers locale-free with up to 15 significant digits.
QString plainText(const QVariant& value);

} // namespace qdx::report
