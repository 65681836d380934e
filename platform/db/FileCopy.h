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

// Copies the database file source to target. With Create only where no file of that name
// exists, also on file systems that refuse an atomic no-replace rename (NFS, FUSE); the copy
// gets its source's permission bits. With Replace over a file the user may write, which keeps
// its permission bits; a symbolic link stays and the file it points to is replaced. Journals
// left beside the name are removed once the copy is in place, so none is played back into it.
// A failure throws DbError naming both files and the reason.
void copyFile(const QString& source, const QString& target, Database::CopyMode mode);

// The file a replacing copy of target takes the place of: the end of the chain of symbolic
// links target names, resolved as the system resolves it (a relative link from the folder it
// really lies in), existing or not; target itself when it is no link or the chain is a loop.
QString replacedFile(const QString& target);

} // namespace qdx::db
