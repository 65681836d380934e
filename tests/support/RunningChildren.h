#pragma once
// The children a process runs, as the kernel lists them: a test finds the helpers a program
// started by their name.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qdx::test {

// The children of a process that run a program (by its name as the kernel keeps it); one that
// has ended and waits to be reaped does not count.
inline std::vector<int> runningChildren(int parent, const std::string& program) {
    std::vector<int> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // A process that ends while it is looked at fails the read: getline takes that as no
        // line, where reading through the stream's buffer would throw.
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        if (!std::getline(stat, text))
            continue;
        const std::size_t open = text.find('(');
        const std::size_t close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::istringstream rest(text.substr(close + 2));
        char state = 0;
        int parentOf = 0;
        rest >> state >> parentOf;
        if (parentOf == parent && state != 'Z' &&
            text.substr(open + 1, close - open - 1) == program)
            children.push_back(std::stoi(name));
    }
    return children;
}

} // namespace qdx::test
