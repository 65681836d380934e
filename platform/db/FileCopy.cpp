#include "platform/db/FileCopy.h"

#include "platform/db/DbError.h"
#include "platform/db/Sql.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sqlite3.h>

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

// A new empty file beside the target, under a name no program looks for.
QString makeScratch(const QString& target) {
    for (int attempt = 0;; ++attempt) {
        const QString name =
            target + QStringLiteral(".copy-%1")
                         .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        QFile file(name);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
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

void place(const QString& scratch, const QString& target, Database::CopyMode mode) {
    // A journal or log beside the target is the old file's, or no file's: played back into the
    // copy at its first open, it would change it.
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        QFile::remove(target + QLatin1String(suffix));
    const QByteArray from = QFile::encodeName(scratch);
    const QByteArray to = QFile::encodeName(target);
    const int result =
        mode == Database::CopyMode::Replace
            ? ::rename(from.constData(), to.constData())
            : ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
    if (result != 0)
        throw CopyFailed(errno == EEXIST ? QStringLiteral("the file already exists")
                                         : systemReason(errno));
}

} // namespace

void copyFile(const QString& source, const QString& target, Database::CopyMode mode) {
    QString scratch;
    try {
        if (!QFileInfo(source).isFile())
            throw CopyFailed(QStringLiteral("the file does not exist"));
        if (mode == Database::CopyMode::Create && QFileInfo::exists(target))
            throw CopyFailed(QStringLiteral("the file already exists"));
        scratch = makeScratch(target);
        backUp(source, scratch);
        place(scratch, target, mode);
    } catch (const CopyFailed& failure) {
        if (!scratch.isEmpty())
            removeWithJournals(scratch);
        throw DbError(QStringLiteral("%1 could not be copied to %2: %3")
                          .arg(source, target, failure.reason()));
    }
}

} // namespace qdx::db
