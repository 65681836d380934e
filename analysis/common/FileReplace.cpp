#include "analysis/common/FileReplace.h"

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/FileCopy.h"
#include "platform/db/FileLock.h"

#include <QFileInfo>

namespace qdx::analysiscommon {

namespace {

bool sameFile(const QString& a, const QString& b) {
    const QFileInfo first(a);
    const QFileInfo second(b);
    return first.exists() && second.exists() &&
           first.canonicalFilePath() == second.canonicalFilePath();
}

QString inUse(const QString& target) {
    return target + QStringLiteral(" is in use by a recording program: it was not replaced");
}

// The copy; empty when done, else why not.
QString copied(const QString& source, const QString& target, db::Database::CopyMode mode) {
    try {
        db::copyFile(source, target, mode);
    } catch (const db::DbError& e) {
        return e.text();
    }
    return {};
}

} // namespace

QString replaceRefusal(const QString& target) {
    const QFileInfo info(target);
    if (!info.exists())
        return {};
    if (!info.isFile())
        return target + QStringLiteral(" is no file: it was not replaced");
    if (db::Database::isFileOpen(target))
        return target + QStringLiteral(" is open in this program: it was not replaced");
    if (db::FileLock::isLockedElsewhere(target))
        return inUse(target);
    return {};
}

QString copyReplacing(const QString& source, const QString& target) {
    if (sameFile(source, target))
        return {};
    if (const QString refusal = replaceRefusal(target); !refusal.isEmpty())
        return refusal;
    // Held until the copy is in place, so no recorder takes the old file meanwhile.
    db::FileLock lock(target);
    if (QFileInfo::exists(target) && !lock.tryLock())
        return db::FileLock::isLockedElsewhere(target)
                   ? inUse(target)
                   : target + QStringLiteral(" cannot be replaced");
    return copied(source, target, db::Database::CopyMode::Replace);
}

QString copyToNewFile(const QString& source, const QString& target) {
    return copied(source, target, db::Database::CopyMode::Create);
}

} // namespace qdx::analysiscommon
