/*
 * Wraps an ipc file lock on one database file and keeps a process-wide count of the locks held
 * here, keyed by canonical name. tryLock adds to that count and unlock takes from it, so
 * isLockedElsewhere answers false for a file this process holds itself before it asks the system.
 */
#include "platform/db/FileLock.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace qdx::db {

namespace {

QHash<QString, int> heldHere; // files this process holds locked (main thread only)

std::filesystem::path nativePath(const QString& fileName) {
    return std::filesystem::path(QFile::encodeName(fileName).toStdString());
}

} // namespace

QString canonicalFileName(const QString& fileName) {
    const QFileInfo info(fileName);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

FileLock::FileLock(QString fileName) : fileName_(std::move(fileName)) {}

FileLock::~FileLock() {
    unlock();
}

bool FileLock::tryLock() {
    if (isLocked())
        return true;
    lock_ = ipc::FileLock::acquireFile(nativePath(fileName_));
    if (!isLocked())
        return false;
    // Kept from the time of locking so that unlock decrements the same key that was incremented.
    heldName_ = canonicalFileName(fileName_);
    ++heldHere[heldName_];
    return true;
}

void FileLock::unlock() {
    if (!isLocked())
        return;
    lock_ = ipc::FileLock(); // closing the descriptor releases the flock
    if (--heldHere[heldName_] <= 0)
        heldHere.remove(heldName_);
}

bool FileLock::isLockedElsewhere(const QString& fileName) {
    if (heldHere.contains(canonicalFileName(fileName)))
        return false;
    return ipc::FileLock::isFileHeld(nativePath(fileName));
}

} // namespace qdx::db
