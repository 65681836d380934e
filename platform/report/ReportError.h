#pragma once
// What the report engine throws: a report that cannot be written, or a band asking for data it
// was not given. The text names the file or the field.

#include <stdexcept>
#include <string>

#include <QString>

namespace qdx::report {

class ReportError : public std::runtime_error {
public:
    explicit ReportError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

} // namespace qdx::report
