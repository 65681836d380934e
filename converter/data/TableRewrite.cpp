#include "converter/data/TableRewrite.h"

#include "platform/paradox/ParadoxError.h"
#include "platform/paradox/Table.h"
#include "platform/paradox/TableWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace qdx::convdata {

namespace {

struct Move {
    QString from;
    QString to;
};

// The files that belong to a table and would not fit the rewritten one.
QStringList originalFiles(const QString& tableFile) {
    const QFileInfo info(tableFile);
    QStringList files = {info.absoluteFilePath()};
    const QString blob = paradox::Table::locateBlobFile(tableFile);
    if (!blob.isEmpty())
        files << QFileInfo(blob).absoluteFilePath();
    static const QRegularExpression indexSuffix(QStringLiteral("^(PX|[XY][0-9A-F]{2})$"),
                                                QRegularExpression::CaseInsensitiveOption);
    const QFileInfoList siblings = info.dir().entryInfoList(QDir::Files);
    for (const QFileInfo& f : siblings) {
        if (f.completeBaseName().compare(info.completeBaseName(), Qt::CaseInsensitive) == 0 &&
            indexSuffix.match(f.suffix()).hasMatch())
            files << f.absoluteFilePath();
    }
    return files;
}

// ".bak", or the first of ".bak2", ".bak3", ... that no file of the table uses yet.
QString backupSuffix(const QStringList& files) {
    for (int n = 1;; ++n) {
        const QString suffix = n == 1 ? QStringLiteral(".bak") : QStringLiteral(".bak%1").arg(n);
        const bool taken = std::any_of(files.begin(), files.end(), [&](const QString& f) {
            return QFileInfo::exists(f + suffix);
        });
        if (!taken)
            return suffix;
    }
}

void removeIfThere(const QString& file) {
    if (QFileInfo::exists(file) && !QFile::remove(file))
        throw paradox::ParadoxError(file, QStringLiteral("cannot be removed"));
}

// Renames in order; on a failure the renames done are undone and the error thrown.
void renameAll(const std::vector<Move>& moves) {
    std::vector<Move> done;
    for (const Move& m : moves) {
        if (!QFile::rename(m.from, m.to)) {
            for (auto it = done.rbegin(); it != done.rend(); ++it)
                QFile::rename(it->to, it->from);
            throw paradox::ParadoxError(m.from,
                                        QStringLiteral("cannot be renamed to %1").arg(m.to));
        }
        done.push_back(m);
    }
}

} // namespace

void rewriteWithAddedFields(const QString& tableFile,
                            const std::vector<paradox::FieldDef>& addedFields) {
    const QFileInfo info(tableFile);
    const QString dir = info.absolutePath() + '/';
    const QString temp = dir + '~' + info.fileName();
    const QString tempBlob = dir + paradox::Table::blobFileName('~' + info.fileName());
    // What a run that died half-way left behind is ours to replace.
    removeIfThere(temp);
    removeIfThere(tempBlob);
    {
        const paradox::Table source(tableFile);
        paradox::writeWithAddedFields(source, temp, addedFields);
    }
    const QStringList originals = originalFiles(tableFile);
    const QString suffix = backupSuffix(originals);
    std::vector<Move> moves;
    for (const QString& f : originals)
        moves.push_back({f, f + suffix});
    moves.push_back({temp, info.absoluteFilePath()});
    if (QFileInfo::exists(tempBlob))
        moves.push_back({tempBlob, dir + paradox::Table::blobFileName(info.fileName())});
    try {
        renameAll(moves);
    } catch (...) {
        QFile::remove(temp);
        QFile::remove(tempBlob);
        throw;
    }
}

} // namespace qdx::convdata
