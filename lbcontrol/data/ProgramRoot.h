#pragma once
// A first installation of the LB programs: the program root below the common application-data
// folder with its four folders and the common database "LBCommonData.abs" (the lookup tables
// of the schema, with the rows the installer gives). The programs themselves never create that
// database.

#include <QString>
#include <QVariant>

#include <utility>
#include <vector>

namespace qdx::lbdata {

// One row: its fields by name; a field left out stays null.
using SeedRow = std::vector<std::pair<QString, QVariant>>;

// What a new common database starts with.
struct FirstRows {
    std::vector<std::pair<QString, SeedRow>> lookups; // table and row, in order
    // The last-used experiment row of the parameter store "LBParameters.abs" (LBExp), which a
    // new experiment starts from; none when empty.
    SeedRow experiment;
};

// Creates what is missing, each file on its own; an existing file or folder is left as it is.
// Only a common database made by this call gets the lookup rows; a missing parameter store is
// made with the experiment row (none when that row is empty). A database is filled under a
// scratch name and then put in place, so a failure leaves no half-filled file behind. Returns the
// program root. Throws db::DbError or std::runtime_error when something cannot be made.
QString seedProgramRoot(const FirstRows& rows = {});

} // namespace qdx::lbdata
