#include "platform/db/FileCopy.h"

#include "platform/db/DbError.h"
#include "platform/db/Sql.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qdx::db {

namespace {

// As long as a statement of the record layer waits for another connection's lock.
constexpr int kBusyTimeout_ms = 5000;

struct Closer {
    void operator()(sqlite3* handle) const { sqlite3_close_v2(handle); }
};
using Handle = std::unique_ptr<sqlite3, Closer>;

class CopyFailed {
public:
    explicit CopyFailed(QString reason) : reason_(std::move(reason)) {}
    const QString& reason() const { return reason_; }

private:
    QString reason_;
};

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// What SQLite says of its last failure; for a failed system call the call's own reason ("File
// too large"), which says more than "disk I/O error".
[[noreturn]] void fail(sqlite3* handle) {
    const int primary = sqlite3_errcode(handle) & 0xff;
    const int error = sqlite3_system_errno(handle);
    if ((primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN) && error != 0)
        throw CopyFailed(systemReason(error));
    throw CopyFailed(QString::fromUtf8(sqlite3_errmsg(handle)));
}

Handle openHandle(const QString& name, int flags) {
    sqlite3* handle = nullptr;
    const int result = sqlite3_open_v2(name.toUtf8().constData(), &handle, flags, nullptr);
    Handle owned(handle);
    if (result != SQLITE_OK) {
        if (!handle)
            throw CopyFailed(QString::fromUtf8(sqlite3_errstr(result)));
        fail(handle);
    }
    sqlite3_extended_result_codes(handle, 1);
    sqlite3_busy_timeout(handle, kBusyTimeout_ms);
    return owned;
}

void run(sqlite3* handle, const char* statement) {
    if (sqlite3_exec(handle, statement, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(handle);
}

// The first column of a one-row statement's result.
QString single(sqlite3* handle, const char* statement) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(handle, statement, -1, &raw, nullptr) != SQLITE_OK)
        fail(handle);
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> query(raw, sqlite3_finalize);
    if (sqlite3_step(raw) != SQLITE_ROW)
        fail(handle);
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(raw, 0)));
}

// A new empty file beside the target, under a name no program looks for. One that gets another
// file's permission bits once written is its owner's alone until then.
QString makeScratch(const QString& target, bool ownerOnly) {
    const QFile::Permissions permissions = ownerOnly ? QFile::ReadOwner | QFile::WriteOwner
                                                     : QFile::ReadOwner | QFile::WriteOwner |
                                                           QFile::ReadGroup | QFile::WriteGroup |
                                                           QFile::ReadOther | QFile::WriteOther;
    for (int attempt = 0;; ++attempt) {
        const QString name =
            target + QStringLiteral(".copy-%1")
                         .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        QFile file(name);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, permissions))
            return name;
        if (file.exists() && attempt < 16)
            continue;
        throw CopyFailed(file.errorString());
    }
}

void removeWithJournals(const QString& fileName) {
    for (const char* suffix : {"-journal", "-wal", "-shm", ""})
        QFile::remove(fileName + QLatin1String(suffix));
}

// One read transaction over the source, log included, so the copy is one committed state.
void backUp(const QString& source, const QString& scratch) {
    const Handle from =
        openHandle(sql::fileUri(source, "ro"), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
    // SQLite takes a file too short for a database for an empty one.
    if (single(from.get(), "PRAGMA page_count").toLongLong() == 0)
        throw CopyFailed(QStringLiteral("file is not a database"));
    const Handle to = openHandle(scratch, SQLITE_OPEN_READWRITE);
    run(to.get(), "PRAGMA synchronous=FULL");
    sqlite3_backup* backup = sqlite3_backup_init(to.get(), "main", from.get(), "main");
    if (!backup)
        fail(to.get());
    // A busy source ends the step without counting as the backup's error: the copy is short.
    const int stepped = sqlite3_backup_step(backup, -1);
    if (sqlite3_backup_finish(backup) != SQLITE_OK)
        fail(to.get());
    if (stepped != SQLITE_DONE)
        throw CopyFailed(QString::fromUtf8(sqlite3_errstr(stepped)));
    // The pages carry the source's journal mode: a recorded file's would put the copy in WAL.
    if (single(to.get(), "PRAGMA journal_mode=DELETE")
            .compare(QStringLiteral("delete"), Qt::CaseInsensitive) != 0)
        throw CopyFailed(QStringLiteral("the copy could not leave write-ahead logging"));
}

[[noreturn]] void failToPlace(int error) {
    throw CopyFailed(error == EEXIST ? QStringLiteral("the file already exists")
                                     : systemReason(error));
}

// The errors of link() on a file system that has no hard links.
bool noHardLinks(int error) {
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK;
}

// Puts a new copy in place without ever taking the place of a file that has the name.
void placeNew(const char* scratch, const char* target) {
    if (::renameat2(AT_FDCWD, scratch, AT_FDCWD, target, RENAME_NOREPLACE) == 0)
        return;
    // NFS and many FUSE file systems refuse every rename flag.
    if (errno != EINVAL)
        failToPlace(errno);
    if (::link(scratch, target) == 0) {
        if (::unlink(scratch) == 0)
            return;
        const int error = errno;
        ::unlink(target);
        failToPlace(error);
    }
    if (!noHardLinks(errno))
        failToPlace(errno);
    // The name is taken by a placeholder of our own, which a plain rename then replaces.
    const int placeholder = ::open(target, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (placeholder < 0)
        failToPlace(errno);
    ::close(placeholder);
    if (::rename(scratch, target) == 0)
        return;
    const int error = errno;
    ::unlink(target);
    failToPlace(error);
}

bool isSymLink(const QByteArray& name) {
    struct stat entry {};
    return ::lstat(name.constData(), &entry) == 0 && S_ISLNK(entry.st_mode);
}

QByteArray linkText(const QByteArray& link) {
    for (std::size_t size = PATH_MAX;; size *= 2) {
        QByteArray text(static_cast<qsizetype>(size), Qt::Uninitialized);
        const ssize_t length = ::readlink(link.constData(), text.data(), size);
        if (length < 0)
            return {};
        if (static_cast<std::size_t>(length) < size)
            return text.left(length);
    }
}

// The name with every link and "..", as the system resolves them; none when it names no file.
std::optional<QByteArray> realPath(const QByteArray& name) {
    const std::unique_ptr<char, decltype(&std::free)> resolved(
        ::realpath(name.constData(), nullptr), &std::free);
    if (!resolved)
        return std::nullopt;
    return QByteArray(resolved.get());
}

QByteArray fileNameOf(const QByteArray& name) {
    return name.mid(name.lastIndexOf('/') + 1);
}

// The real folder of a name, to which "/" and a file name are added: empty for the root; as
// spelt where it does not exist.
QByteArray realFolderOf(const QByteArray& name) {
    const qsizetype slash = name.lastIndexOf('/');
    const QByteArray folder =
        slash < 0 ? QByteArray(".") : name.left(std::max<qsizetype>(slash, 1));
    const QByteArray real = realPath(folder).value_or(folder);
    return real == "/" ? QByteArray() : real;
}

void place(const QString& scratch, const QString& target, Database::CopyMode mode) {
    const QByteArray from = QFile::encodeName(scratch);
    const QByteArray to = QFile::encodeName(target);
    if (mode == Database::CopyMode::Create)
        placeNew(from.constData(), to.constData());
    else if (::rename(from.constData(), to.constData()) != 0)
        failToPlace(errno);
    // A journal or log beside the name now is the replaced file's, or no file's: played back
    // into the copy at its first open, it would change it.
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        QFile::remove(target + QLatin1String(suffix));
}

} // namespace

QString replacedFile(const QString& target) {
    QByteArray name = QFile::encodeName(target);
    if (!isSymLink(name))
        return target;
    // As many links as the system follows in one name; a longer chain is a loop.
    for (int depth = 0; depth < 40; ++depth) {
        // A relative link is read from the folder it really lies in, which a name reached
        // through a linked folder does not spell: its ".." is that folder's parent.
        const QByteArray text = linkText(name);
        name = text.startsWith('/') ? text : realFolderOf(name) + '/' + text;
        if (isSymLink(name))
            continue;
        if (const std::optional<QByteArray> file = realPath(name))
            return QFile::decodeName(*file);
        return QFile::decodeName(realFolderOf(name) + '/' + fileNameOf(name));
    }
    return target;
}

void copyFile(const QString& source, const QString& target, Database::CopyMode mode) {
    QString scratch;
    try {
        struct stat from {};
        if (::stat(QFile::encodeName(source).constData(), &from) != 0 || !S_ISREG(from.st_mode))
            throw CopyFailed(QStringLiteral("the file does not exist"));
        const bool replacing = mode == Database::CopyMode::Replace;
        const QString placed = replacing ? replacedFile(target) : target;
        if (replacing && QFileInfo(placed).isSymLink())
            throw CopyFailed(systemReason(ELOOP));
        const QByteArray name = QFile::encodeName(placed);
        // A new copy has its source's permission bits, a replaced file keeps its own, as a file
        // copy and a save leave them; a new name replaced gets the default ones.
        std::optional<mode_t> permissions;
        struct stat existing {};
        if (::stat(name.constData(), &existing) == 0) {
            if (!replacing)
                throw CopyFailed(QStringLiteral("the file already exists"));
            // Renaming over it needs only the folder: a file the user may not write stays.
            if (::access(name.constData(), W_OK) != 0)
                throw CopyFailed(systemReason(errno));
            permissions = existing.st_mode & 0777;
        } else if (!replacing) {
            permissions = from.st_mode & 0777;
        }
        scratch = makeScratch(placed, permissions.has_value());
        backUp(source, scratch);
        // As a file copy did, a file system without permission bits keeps its own.
        if (permissions)
            (void)::chmod(QFile::encodeName(scratch).constData(), *permissions);
        place(scratch, placed, mode);
    } catch (const CopyFailed& failure) {
        if (!scratch.isEmpty())
            removeWithJournals(scratch);
        throw DbError(QStringLiteral("%1 could not be copied to %2: %3")
                          .arg(source, target, failure.reason()));
    }
}

} // namespace qdx::db
