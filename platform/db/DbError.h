#pragma once
// The one exception of the record layer: a database failure with a text fit to show the
// operator (file, table and field named).

#include <QString>

#include <stdexcept>

namespace qdx::db {

class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& text)
        : std::runtime_error(text.toLocal8Bit().toStdString()), text_(text) {}
    const QString& text() const { return text_; }

private:
    QString text_;
};

} // namespace qdx::db
