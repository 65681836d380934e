#pragma once
// Helpers of the meter's tests: a settings table over a registry without the meter's keys, and
// a current folder of the test's own for the permutation cache files.

#include "plim/PersistData.h"
#include "tests/support/TestEnvironment.h"

#include <filesystem>
#include <memory>

namespace qdx::test {

inline std::unique_ptr<plim::TPersistentTable> freshSettings() {
    Registry(RegistryHive::LocalMachine).deleteKey("SOFTWARE\\Qdx\\Plim");
    Registry(RegistryHive::CurrentUser).deleteKey("SOFTWARE\\Qdx\\Plim");
    return std::make_unique<plim::TPersistentTable>(plim::plimSettings());
}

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

} // namespace qdx::test
