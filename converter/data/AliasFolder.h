#pragma once
// Where the old tables of the database alias "LB" are: the folder in the registry string "LB"
// under the current user's "SOFTWARE\Qdx\Orvel\1.0\Aliases".

#include <QString>

namespace qdx::convdata {

// Throws std::runtime_error when the alias is not set or its folder does not exist.
QString lbAliasFolder();

} // namespace qdx::convdata
