#pragma once
// The meter's settings table over a registry without the meter's keys.

#include "plim/Persistdata.h"

#include <memory>

namespace qdx::test {

inline std::unique_ptr<plim::TPersistentTable> freshSettings() {
    Registry(RegistryHive::LocalMachine).deleteKey("SOFTWARE\\Qdx\\Plim");
    Registry(RegistryHive::CurrentUser).deleteKey("SOFTWARE\\Qdx\\Plim");
    return std::make_unique<plim::TPersistentTable>(plim::plimSettings());
}

} // namespace qdx::test
