#pragma once
// A first installation of the LB programs: the program root below the common application-data
// folder with its four folders and an empty common database "LBCommonData.abs" (the lookup
// tables of the schema, no rows). The programs themselves never create that database.

#include <QString>

namespace qdx::lbdata {

// Creates what is missing; an existing file or folder is left as it is. Returns the program
// root. Throws db::DbError or std::runtime_error when something cannot be made.
QString seedProgramRoot();

} // namespace qdx::lbdata
