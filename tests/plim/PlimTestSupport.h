#pragma once
// Helpers of the meter's tests: a current folder of the test's own for the permutation cache
// files, the text of what a call raises, whole files read and written.

#include "tests/support/TestEnvironment.h"

#include <QFile>

#include <filesystem>
#include <functional>
#include <string>

namespace qdx::test {

// Makes a scratch folder the current one for the life of the object.
class ScratchFolder {
public:
    ScratchFolder() : previous_(std::filesystem::current_path()), dir_(scratchDir()) {
        std::filesystem::current_path(dir_);
    }
    ~ScratchFolder() { std::filesystem::current_path(previous_); }
    const std::filesystem::path& path() const { return dir_; }

private:
    std::filesystem::path previous_;
    std::filesystem::path dir_;
};

// The text of what f raises.
inline std::string raised(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(nothing raised)";
}

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

} // namespace qdx::test
