#pragma once
// The settings of both meter programs: 22 values in the machine's "Controlset" key and one in
// the user's "ControlSet" key below "SOFTWARE\Qdx\Plim". Both programs keep one table over the
// same keys, so they share their settings through the registry.

#include "plim/Persistenttable.h"

namespace qdx::plim {

// The two key groups in table order.
std::span<const PersistentGroupDeclaration> plimSettings();

// The program's table, made on first use; it commits when the program ends.
TPersistentTable& persistentTable();

// Every lookup of the programs goes through here: from the first one on, the table writes back.
TRegistryDefinition& persistentEntry(TPersistentTable& table, const QString& name);
TRegistryDefinition& persistentEntry(const QString& name);

} // namespace qdx::plim
