#pragma once
// Makes a column upgrade of an old Paradox table lasting. The table is written again, every
// record and value kept and the added fields NULL, under a temporary name beside it ("~" and
// the file's name); then the original files (table, ".MB" blob file, ".PX"/".Xnn"/".Ynn"
// indexes, which no longer fit the new record) are kept as backups ("<file>.bak", or ".bak2"
// and on when an earlier backup is there) and the new files take their names. A failure at
// any step leaves the original files as they were and throws paradox::ParadoxError.

#include "platform/paradox/FieldDef.h"

#include <QString>

#include <vector>

namespace qdx::convdata {

void rewriteWithAddedFields(const QString& tableFile,
                            const std::vector<paradox::FieldDef>& addedFields);

} // namespace qdx::convdata
