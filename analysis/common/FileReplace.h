#pragma once
// Replacing a file by a copy of an experiment or set file, as the exports of one experiment do.
// The copy is made through SQLite (db::copyFile), so it holds what a recorder still writing the
// source has committed, and is renamed over the target only once it is complete, so a copy that
// fails (a full disk) leaves the target as it was and no scratch file behind. A
// file that a recorder holds locked, or that this program has open as a database, is never
// replaced: the recorder would go on writing into a removed file, and the program would lose
// what it keeps there (the browse index). Through a symbolic link, the file it points to is
// the one checked and replaced; the link stays.

#include <QString>

namespace qdx::analysiscommon {

// Why the target may not be replaced, naming it; empty when it may (or does not exist).
QString replaceRefusal(const QString& target);

// Copies source over target; empty when done, else why not. Copying a file onto itself does
// nothing.
QString copyReplacing(const QString& source, const QString& target);

// Copies source to target where no file of that name exists; empty when done, else why not.
QString copyToNewFile(const QString& source, const QString& target);

} // namespace qdx::analysiscommon
