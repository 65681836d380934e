#pragma once
// The key=value options of one line of a chain file, read with defaults; keys nobody asked for
// are reported so a misspelt option does not pass unnoticed.

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qdx::sim {

class Options {
public:
    Options() = default;
    explicit Options(std::map<std::string, std::string> values) : values_(std::move(values)) {}

    std::string text(const std::string& key, const std::string& fallback);
    double number(const std::string& key, double fallback);
    // "low:high"
    std::pair<double, double> range(const std::string& key, std::pair<double, double> fallback);
    // A bus address in hexadecimal ("A0"); -1 when absent.
    int address(const std::string& key);

    // Texts of the problems met so far: unreadable values and unknown keys.
    std::vector<std::string> problems() const;

private:
    const std::string* take(const std::string& key);

    std::map<std::string, std::string> values_;
    std::set<std::string> used_;
    std::vector<std::string> bad_;
};

} // namespace qdx::sim
