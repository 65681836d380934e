#include "analysis/common/FileReplace.h"

#include "platform/db/Database.h"
#include "platform/db/FileLock.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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

QString copyFailure(const QString& source, const QString& target, const QString& reason) {
    return source + QStringLiteral(" could not be copied to ") + target + QStringLiteral(": ") +
           reason;
}

// The copy itself; empty when it is complete and in place.
QString copyInto(const QString& source, const QString& target) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return copyFailure(source, target, in.errorString());
    // Never written in place, not even where no scratch file can be made beside the target: a
    // half-written target is what this avoids.
    QSaveFile out(target);
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly))
        return copyFailure(source, target, out.errorString());
    constexpr qint64 kChunk = 1 << 20;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(kChunk);
        if (in.error() != QFileDevice::NoError)
            return copyFailure(source, target, in.errorString());
        if (chunk.isEmpty())
            break;
        // A short write says nothing of why; the next one fails with the reason.
        for (qint64 written = 0; written < chunk.size();) {
            const qint64 n = out.write(chunk.constData() + written, chunk.size() - written);
            if (n <= 0)
                return copyFailure(source, target, out.errorString());
            written += n;
        }
    }
    if (!out.commit())
        return copyFailure(source, target, out.errorString());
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
    if (const QString failure = copyInto(source, target); !failure.isEmpty())
        return failure;
    // Journals the old file left would be played back into the copy.
    const QString placed = QFileInfo(target).canonicalFilePath();
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        QFile::remove(placed + QLatin1String(suffix));
    return {};
}

} // namespace qdx::analysiscommon
