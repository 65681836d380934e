// Replacing a file by a copy through symbolic links, as the exports of one experiment do: the
// file the system resolves the link to is the one checked and replaced.

#include "analysis/common/FileReplace.h"
#include "platform/db/Database.h"
#include "platform/db/Sql.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace qdx;

namespace {

// A database file with one row holding the note.
void writeExperiment(const QString& path, const QString& note) {
    db::Database file(QStringLiteral("Written"), path);
    file.create();
    db::sql::exec(file.connection(), QStringLiteral("CREATE TABLE Rows (Note TEXT)"));
    db::sql::exec(file.connection(), QStringLiteral("INSERT INTO Rows VALUES (?)"), {note});
}

QString noteOf(const QString& path) {
    db::Database file(QStringLiteral("Read"), path);
    file.open(db::Database::Access::ReadOnly);
    QSqlQuery rows = db::sql::exec(file.connection(), QStringLiteral("SELECT Note FROM Rows"));
    return rows.next() ? rows.value(0).toString() : QString();
}

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// A data folder reached through a link holds a link "../f.abs": its ".." is the parent of the
// folder the link really lies in, not of the folder as named, where an unrelated file stays.
TEST(FileReplace, ARelativeLinkInALinkedFolderReplacesTheFileTheSystemResolvesItTo) {
    const QString w = QString::fromStdString(test::scratchDir("linked-folder").string());
    ASSERT_TRUE(QDir(w).mkpath("real/sub"));
    ASSERT_TRUE(QFile::link(w + "/real/sub", w + "/d"));
    ASSERT_EQ(::symlink("../f.abs", QFile::encodeName(w + "/real/sub/lnk.abs").constData()), 0);
    const QString meant = w + "/real/f.abs";
    writeExperiment(meant, "the linked experiment");
    const QString unrelated = w + "/f.abs";
    {
        QFile file(unrelated);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("an unrelated file");
    }
    const QString source = w + "/source.abs";
    writeExperiment(source, "the exported experiment");
    const QString named = w + "/d/lnk.abs";

    {
        db::Database open(QStringLiteral("Open"), meant);
        open.open();
        EXPECT_EQ(analysiscommon::copyReplacing(source, named),
                  QFileInfo(meant).canonicalFilePath() +
                      " is open in this program: it was not replaced");
    }
    EXPECT_EQ(noteOf(meant), "the linked experiment");

    EXPECT_EQ(analysiscommon::copyReplacing(source, named), "");
    EXPECT_EQ(noteOf(meant), "the exported experiment");
    EXPECT_TRUE(QFileInfo(named).isSymLink());
    EXPECT_EQ(bytesOf(unrelated), "an unrelated file");
    EXPECT_EQ(QDir(w).entryList(QDir::Files, QDir::Name), QStringList({"f.abs", "source.abs"}));
}
