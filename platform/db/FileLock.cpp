#include "platform/db/FileLock.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qdx::db {

namespace {

QHash<QString, int> heldHere; // files this process holds locked (main thread only)

QString lockName(const QString& fileName) {
    const QString canonical = QFileInfo(fileName).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(fileName).absoluteFilePath() : canonical;
}

} // namespace

FileLock::FileLock(QString fileName) : fileName_(std::move(fileName)) {}

FileLock::~FileLock() {
    unlock();
}

bool FileLock::tryLock() {
    if (fd_ >= 0)
        return true;
    // Never created here: a lock on a file that is not there protects nothing.
    const int fd = ::open(QFile::encodeName(fileName_).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int rc;
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    heldName_ = lockName(fileName_);
    ++heldHere[heldName_];
    return true;
}

void FileLock::unlock() {
    if (fd_ < 0)
        return;
    ::close(fd_); // closing the descriptor releases the flock
    fd_ = -1;
    if (--heldHere[heldName_] <= 0)
        heldHere.remove(heldName_);
}

bool FileLock::isLockedElsewhere(const QString& fileName) {
    if (!QFile::exists(fileName) || heldHere.contains(lockName(fileName)))
        return false;
    FileLock probe(fileName);
    return !probe.tryLock();
}

} // namespace qdx::db
