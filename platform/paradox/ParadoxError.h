#pragma once
// The one exception of the Paradox layer: what failed, with the file it failed on, in a text
// fit to show the operator.

#include <QString>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace qdx::paradox {

class ParadoxError : public std::runtime_error {
public:
    explicit ParadoxError(const QString& text)
        : std::runtime_error(text.toStdString()), text_(text) {}
    ParadoxError(const QString& file, const QString& what)
        : ParadoxError(QStringLiteral("%1: %2").arg(file, what)) {}
    const QString& text() const { return text_; }

private:
    QString text_;
};

// The text of errno, for the message of a failed system call.
inline QString errnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace qdx::paradox
