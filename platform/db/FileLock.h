#pragma once
// An advisory whole-file lock (flock) on a database file. The control program holds one on the
// experiment file it records; other programs never delete or overwrite a file whose lock they
// cannot take. SQLite's own locks are fcntl locks, which flock does not disturb on Linux.

#include "platform/ipc/FileLock.h"

#include <QString>

namespace qdx::db {

class FileLock {
public:
    explicit FileLock(QString fileName);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Takes the exclusive lock without waiting; false when the file is missing or another
    // holder has it.
    bool tryLock();
    void unlock();
    bool isLocked() const { return lock_.isLocked(); }
    const QString& fileName() const { return fileName_; }

    // True when another process keeps the file locked (this process's own locks do not
    // count).
    static bool isLockedElsewhere(const QString& fileName);

private:
    QString fileName_;
    QString heldName_;
    ipc::FileLock lock_;
};

// The name this process knows a file by: its canonical path, or its absolute path while it
// does not exist.
QString canonicalFileName(const QString& fileName);

} // namespace qdx::db
