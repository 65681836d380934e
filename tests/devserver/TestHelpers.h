#pragma once
// Small helpers of the device server's tests: a form's widget by its name, and the commands
// the pump log shows.

#include <QObject>
#include <QString>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace qdx::test {

// A widget (or action) of a form by its object name; std::logic_error when it has none.
template <typename T> T& child(QObject& form, const char* name) {
    T* found = form.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        throw std::logic_error(std::string("no ") + name);
    return *found;
}

// The commands of a pump log's "Sending" lines, in order.
inline std::vector<std::string> pumpLogCommands(const std::filesystem::path& log) {
    std::ifstream file(log);
    std::vector<std::string> sent;
    const std::string marker = " Sending ";
    for (std::string line; std::getline(file, line);)
        if (const auto at = line.find(marker); at != std::string::npos)
            sent.push_back(line.substr(at + marker.size()));
    return sent;
}

} // namespace qdx::test
