#pragma once
// A scratch folder for a transport log: the log file made at a given size, and read back.

#include "tests/support/TestEnvironment.h"

#include <QString>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace qdx::test {

struct LogFolder {
    explicit LogFolder(const char* fileName) : dir(scratchDir()), name(fileName) {}
    std::filesystem::path file() const { return dir / name; }
    QString folder() const { return QString::fromStdString(dir.string()); }
    void create(std::uintmax_t size) const {
        std::ofstream{file()};
        std::filesystem::resize_file(file(), size);
    }
    std::string content() const {
        std::ifstream in(file(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::filesystem::path dir;
    const char* name;
};

} // namespace qdx::test
