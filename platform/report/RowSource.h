#pragma once
// The rows a data band prints, one band per row: a count and the value of a named column of a
// row. The engine knows no table; an owner adapts its data (TableRows for platform/db tables,
// CallbackRows for anything else).

#include <QString>
#include <QVariant>

#include <functional>
#include <utility>

namespace qdx::report {

class RowSource {
public:
    virtual ~RowSource() = default;

    virtual int rowCount() const = 0;
    // The value of a column of a row, 0 <= row < rowCount(); null for an empty value.
    virtual QVariant value(int row, const QString& column) const = 0;
};

// Rows given by two functions.
class CallbackRows : public RowSource {
public:
    using Count = std::function<int()>;
    using Cell = std::function<QVariant(int row, const QString& column)>;

    CallbackRows(Count count, Cell value) : count_(std::move(count)), value_(std::move(value)) {}

    int rowCount() const override { return count_(); }
    QVariant value(int row, const QString& column) const override { return value_(row, column); }

private:
    Count count_;
    Cell value_;
};

} // namespace qdx::report
