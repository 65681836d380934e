#pragma once
// Copies of a database file made through SQLite, never as bytes: a recorder keeps the rows it
// committed in the write-ahead log beside its file until a checkpoint, so a byte copy made
// meanwhile misses them, and one made across a checkpoint is torn. The copy holds every
// transaction committed before it began, whatever the source's journal mode, while the source's
// writer goes on. It is in rollback mode with no log beside it, written under a scratch name
// beside the target and put in place only once complete: a copy that fails leaves the target as
// it was and no scratch file.

#include "platform/db/Database.h"

#include <QString>

namespace qdx::db {

// Copies the database file source to target: with Create only where no file of that name
// exists, with Replace over one (its own leftover journals are removed first, so none is played
// back into the copy). A failure throws DbError naming both files and the reason.
void copyFile(const QString& source, const QString& target, Database::CopyMode mode);

} // namespace qdx::db
