#pragma once
// Every test process runs in its own world: a private namespace for named objects and
// private runtime, configuration and data folders, all removed when the process ends.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qdx::test {

class TestEnvironment {
public:
    TestEnvironment();
    ~TestEnvironment();
    TestEnvironment(const TestEnvironment&) = delete;
    TestEnvironment& operator=(const TestEnvironment&) = delete;

    static const TestEnvironment& instance();

    const std::filesystem::path& root() const { return root_; }
    const std::string& objectNamespace() const { return namespace_; }

private:
    void removeNamedObjects() const;

    std::filesystem::path root_;
    std::string namespace_;
    TestEnvironment* previous_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
    int ownerPid_;
};

// A fresh folder below the private root, named after the running test.
std::filesystem::path scratchDir(const std::string& hint = {});

// The folder that holds the project's programs (hadrix, qdxsim, ...).
std::filesystem::path programDir();

// The root of the source tree, for committed fixtures.
std::filesystem::path sourceDir();

} // namespace qdx::test
