// Copies of a database file through SQLite: whole while another process records the file (its
// rows still in the log), after that recorder was killed, and while it goes on writing; placed
// only once complete, never over a file they may not replace, also where the file system refuses
// a rename flag or hard links; with the permissions a file copy and a save left, and through a
// symbolic link as a save wrote.

#include "platform/db/FileCopy.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Sql.h"
#include "tests/db/DbTestSupport.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ForkedChild.h"
#include "tests/support/RecorderProcess.h"
#include "tests/support/SystemCallRefusal.h"
#include "tests/support/WholeCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace qdx;
using db::Database;
using db::DbError;
using db::testing::rawQuery;
using db::testing::scratchFile;

namespace {

const QString kTable = QStringLiteral("Rows");
const QString kCounter = QStringLiteral("Record_no");
constexpr int kRecorded = 200;

// A file in rollback mode with one row to follow: the recorders' template.
QString writeTemplate(const QString& name) {
    const QString path = scratchFile(name);
    Database file("Template", path);
    file.create();
    for (const char* statement :
         {"CREATE TABLE Rows (Record_no INTEGER NOT NULL, Value REAL, Note TEXT)",
          "CREATE UNIQUE INDEX RowsByNumber ON Rows (Record_no)",
          "INSERT INTO Rows VALUES (1, 0.5, 'the first row of the experiment')"})
        db::sql::exec(file.connection(), statement);
    return path;
}

test::RecordedFile recording(const QString& file, bool goOn = false) {
    return {writeTemplate("template.abs"), file, kTable, kCounter, kRecorded, goOn};
}

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Every name in the folder, links to no file included.
QStringList entriesIn(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QString errorOfCopy(const QString& source, const QString& target, Database::CopyMode mode) {
    try {
        db::copyFile(source, target, mode);
    } catch (const DbError& e) {
        return e.text();
    }
    return {};
}

// The copy made in a child process once prepare has changed what the child may do: 0 when it
// ended with the error expected (none: done), 1 with another, 2 when prepare failed.
int copyInAChild(const QString& source, const QString& target, Database::CopyMode mode,
                 const std::function<bool()>& prepare, const QString& expected) {
    test::ForkedChild child([&] {
        if (!prepare())
            return 2;
        const QString error = errorOfCopy(source, target, mode);
        if (error == expected)
            return 0;
        std::fprintf(stderr, "the copy in the child: \"%s\"\n", qPrintable(error));
        return 1;
    });
    return child.wait().value_or(-1);
}

int modeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The process's umask while the object lives, so the default permissions are known.
class Umask {
public:
    explicit Umask(mode_t mask) : previous_(::umask(mask)) {}
    ~Umask() { ::umask(previous_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t previous_;
};

} // namespace

// Each source as a recorder leaves it: the copy has every row committed before it began, in a
// sound file in rollback mode, and the source keeps its recorder's log.
TEST(FileCopy, HoldsEveryRowCommittedBeforeItBeganWhateverStateTheSourceIsIn) {
    struct Case {
        const char* what;
        std::function<std::unique_ptr<test::RecorderProcess>(const QString& file)> prepare;
        qint64 rows;
        bool goesOn;    // rows is the least the copy holds
        bool logBeside; // the source's rows lie in its log while it is copied
    };
    const Case cases[] = {
        {"a file in rollback mode",
         [](const QString& file) {
             QFile::copy(writeTemplate("plain.abs"), file);
             return nullptr;
         },
         1, false, false},
        {"a file its recorder holds, the rows in its log",
         [](const QString& file) {
             return std::make_unique<test::RecorderProcess>(recording(file));
         },
         1 + kRecorded, false, true},
        {"a file whose recorder was killed, its log left beside it",
         [](const QString& file) {
             test::RecorderProcess recorder(recording(file));
             recorder.kill();
             return nullptr;
         },
         1 + kRecorded, false, true},
        {"a file its recorder goes on writing",
         [](const QString& file) {
             return std::make_unique<test::RecorderProcess>(recording(file, true));
         },
         1 + kRecorded, true, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString source = scratchFile(QStringLiteral("LB%1.abs").arg(++n));
        const QString copy = scratchFile(QStringLiteral("copy%1.abs").arg(n));
        const std::unique_ptr<test::RecorderProcess> recorder = c.prepare(source);
        EXPECT_EQ(QFile::exists(source + "-wal"), c.logBeside);

        ASSERT_EQ(errorOfCopy(source, copy, Database::CopyMode::Create), "");
        const qint64 rows = test::rowsOfWholeCopy(copy, kTable, kCounter);
        if (c.goesOn)
            EXPECT_GE(rows, c.rows);
        else
            EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(QFile::exists(source + "-wal"), c.logBeside);
        if (recorder) {
            ASSERT_TRUE(recorder->stop());
            EXPECT_GE(rawQuery(source, "SELECT count(*) FROM Rows")[0][0].toLongLong(), rows);
        }
    }
}

TEST(FileCopy, ReplacesAFileOnlyWhenAskedAndLeavesNoOldJournalBesideTheCopy) {
    const QString source = writeTemplate("LB1.abs");
    const QString target = scratchFile("copy.abs");
    const QString folder = QFileInfo(target).absolutePath();
    const QByteArray old("an older file");
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    EXPECT_EQ(errorOfCopy(source, target, Database::CopyMode::Create),
              source + " could not be copied to " + target + ": the file already exists");
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), old);
    f.close();

    // Left by the old file: played back into a copy that took its name, they would change it.
    for (const char* suffix : {"-journal", "-wal"}) {
        QFile journal(target + suffix);
        ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
        journal.write(QByteArray(4096, '\x37'));
    }
    ASSERT_EQ(errorOfCopy(source, target, Database::CopyMode::Replace), "");
    EXPECT_EQ(test::rowsOfWholeCopy(target, kTable, kCounter), 1);
    EXPECT_EQ(filesIn(folder), QStringList({"copy.abs"}));
}

// Whatever fails, the target is as it was (here: none) and no scratch file is left.
TEST(FileCopy, AFailedCopyNamesBothFilesAndWhyAndLeavesNothingBehind) {
    const QString folder = QString::fromStdString(test::scratchDir("failures").string());
    const QString big = writeTemplate("big.abs");
    {
        Database file("Big", big);
        file.open();
        db::sql::exec(file.connection(), "WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 "
                                         "FROM n WHERE i < 3000) INSERT INTO Rows SELECT i, i, "
                                         "'a row long enough to fill pages' FROM n");
    }
    const QString notADatabase = folder + "/text.abs";
    const QString empty = folder + "/empty.abs";
    for (const auto& [path, bytes] :
         {std::pair{notADatabase, QByteArray(3000, 'x')}, std::pair{empty, QByteArray()}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    const QStringList before = filesIn(folder);
    struct Case {
        const char* what;
        QString source;
        QString target;
        QString reason;
        qint64 sizeLimit = 0;
    };
    const Case cases[] = {
        {"a file that holds no database", notADatabase, folder + "/c1.abs",
         "file is not a database"},
        {"an empty file", empty, folder + "/c2.abs", "file is not a database"},
        {"a missing file", folder + "/gone.abs", folder + "/c3.abs", "the file does not exist"},
        {"a missing folder", big, folder + "/missing/c4.abs", "No such file or directory"},
        {"a full disk", big, folder + "/c5.abs", "File too large", QFileInfo(big).size() / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        if (c.sizeLimit > 0) {
            const test::FileSizeLimit full(c.sizeLimit);
            error = errorOfCopy(c.source, c.target, Database::CopyMode::Create);
        } else {
            error = errorOfCopy(c.source, c.target, Database::CopyMode::Create);
        }
        EXPECT_EQ(error, c.source + " could not be copied to " + c.target + ": " + c.reason);
        EXPECT_EQ(filesIn(folder), before);
    }
}

// Where the file system refuses rename's no-replace flag (NFS, FUSE) a new copy is still placed,
// and never over a name another file took meanwhile: here a link to no file yet, which the
// up-front check does not see. Nothing beside a name the copy did not replace is removed.
TEST(FileCopy, IsPlacedWhereRenameFlagsOrHardLinksAreRefusedAndRemovesNothingItDidNotReplace) {
    const QString source = writeTemplate("source.abs");
    const QString log = QStringLiteral("-wal");
    const QByteArray logBytes(4096, '\x37');
    enum class Before { Nothing, TakenByLink, OldFileWithJournal };
    auto both = [](std::vector<test::SystemCallRefusal> a, std::vector<test::SystemCallRefusal> b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* what;
        Database::CopyMode mode;
        std::vector<test::SystemCallRefusal> refusals;
        Before before;
        QString reason; // empty: copied
    };
    const Case cases[] = {
        {"rename flags refused, as on NFS",
         Database::CopyMode::Create,
         test::renameFlagsRefused(),
         Before::Nothing,
         {}},
        {"rename flags and hard links refused",
         Database::CopyMode::Create,
         both(test::renameFlagsRefused(), test::hardLinksRefused()),
         Before::Nothing,
         {}},
        {"a name taken meanwhile",
         Database::CopyMode::Create,
         {},
         Before::TakenByLink,
         "the file already exists"},
        {"a name taken meanwhile, rename flags refused", Database::CopyMode::Create,
         test::renameFlagsRefused(), Before::TakenByLink, "the file already exists"},
        {"a name taken meanwhile, rename flags and hard links refused", Database::CopyMode::Create,
         both(test::renameFlagsRefused(), test::hardLinksRefused()), Before::TakenByLink,
         "the file already exists"},
        {"a replacing rename that fails", Database::CopyMode::Replace, test::renamesRefused(EIO),
         Before::OldFileWithJournal, "Input/output error"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder =
            QString::fromStdString(test::scratchDir("placing" + std::to_string(++n)).string());
        const QString target = folder + "/copy.abs";
        QStringList expected = {"copy.abs"};
        if (c.before == Before::TakenByLink) {
            ASSERT_TRUE(QFile::link("elsewhere.abs", target));
            writeBytes(target + log, logBytes);
            expected << "copy.abs" + log;
        } else if (c.before == Before::OldFileWithJournal) {
            writeBytes(target, "an older file");
            writeBytes(target + "-journal", logBytes);
            expected << "copy.abs-journal";
        }

        const auto refuse = [&] {
            return c.refusals.empty() || test::refuseSystemCalls(c.refusals);
        };
        EXPECT_EQ(copyInAChild(source, target, c.mode, refuse,
                               c.reason.isEmpty() ? QString()
                                                  : source + " could not be copied to " + target +
                                                        ": " + c.reason),
                  0);
        EXPECT_EQ(entriesIn(folder), expected);
        switch (c.before) {
        case Before::Nothing:
            EXPECT_EQ(test::rowsOfWholeCopy(target, kTable, kCounter), 1);
            break;
        case Before::TakenByLink:
            EXPECT_EQ(QFileInfo(target).symLinkTarget(), folder + "/elsewhere.abs");
            EXPECT_EQ(bytesOf(target + log), logBytes);
            break;
        case Before::OldFileWithJournal:
            EXPECT_EQ(bytesOf(target), "an older file");
            EXPECT_EQ(bytesOf(target + "-journal"), logBytes);
            break;
        }
    }
}

// A new copy has its source's permission bits, as a file copy gave it; a replaced file keeps its
// own, and a new name replaced gets the default ones, as a save left them. The modes differ from
// every default a umask could give.
TEST(FileCopy, ANewCopyHasItsSourcesPermissionsAndAReplacedFileKeepsItsOwn) {
    const Umask mask(022);
    const QString source = writeTemplate("source.abs");
    ASSERT_EQ(::chmod(QFile::encodeName(source).constData(), 0640), 0);
    struct Case {
        const char* what;
        Database::CopyMode mode;
        int before; // the target's mode; 0: no target
        int after;
    };
    const Case cases[] = {
        {"a new copy", Database::CopyMode::Create, 0, 0640},
        {"a replaced file", Database::CopyMode::Replace, 0660, 0660},
        {"a replaced file only its owner reads", Database::CopyMode::Replace, 0600, 0600},
        {"a new name replaced", Database::CopyMode::Replace, 0, 0644},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString target = scratchFile(QStringLiteral("permissions%1.abs").arg(++n));
        if (c.before != 0) {
            writeBytes(target, "an older file");
            ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), mode_t(c.before)), 0);
        }
        ASSERT_EQ(errorOfCopy(source, target, c.mode), "");
        EXPECT_EQ(test::rowsOfWholeCopy(target, kTable, kCounter), 1);
        EXPECT_EQ(modeOf(target), c.after);
    }
}

// Renaming over a file needs only its folder, but a file the user may not write is not replaced,
// as a save refused it. Root writes any file: the child then copies as nobody.
TEST(FileCopy, AFileTheUserMayNotWriteIsNotReplaced) {
    QTemporaryDir shared(QDir::tempPath() + "/qdx-readonly-XXXXXX");
    ASSERT_TRUE(shared.isValid());
    const QString folder = shared.path();
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    const QString source = folder + "/source.abs";
    ASSERT_TRUE(QFile::copy(writeTemplate("template.abs"), source));
    ASSERT_EQ(::chmod(QFile::encodeName(source).constData(), 0644), 0);
    const QString target = folder + "/copy.abs";
    writeBytes(target, "a file only others may write");
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0444), 0);

    const auto asAnotherUser = [] {
        constexpr uid_t kNobody = 65534;
        return ::geteuid() != 0 || (::setgid(kNobody) == 0 && ::setuid(kNobody) == 0);
    };
    EXPECT_EQ(copyInAChild(source, target, Database::CopyMode::Replace, asAnotherUser,
                           source + " could not be copied to " + target + ": Permission denied"),
              0);
    EXPECT_EQ(bytesOf(target), "a file only others may write");
    EXPECT_EQ(entriesIn(folder), QStringList({"copy.abs", "source.abs"}));
}

// A copy over a symbolic link replaces the file at the end of its links, which keeps its
// permissions, and the links stay; a link to no file yet makes that file, a loop of links none.
// A relative link is read from the folder it really lies in: in a folder reached through a link,
// its ".." is not the named folder's parent, and the file there stays as it is.
TEST(FileCopy, ReplacingThroughASymbolicLinkReplacesTheFileItPointsToAndKeepsTheLink) {
    const QString source = writeTemplate("source.abs");
    const QString links = QString::fromStdString(test::scratchDir("links").string());
    const QString files = QString::fromStdString(test::scratchDir("files").string());
    ASSERT_TRUE(QDir(files).mkdir("sub"));
    ASSERT_TRUE(QFile::link(files + "/sub", links + "/via"));
    const QString realFiles = QFileInfo(files).canonicalFilePath();
    struct Case {
        const char* what;
        QString folder;    // below links, the folder through which the copy names the first link
        QStringList chain; // each link's text, the first named by the copy
        bool fileExists;
    };
    const Case cases[] = {
        {"a link", "", {"../" + QFileInfo(files).fileName() + "/LB1.abs"}, true},
        {"a link to a link", "", {"second.abs", files + "/LB2.abs"}, true},
        {"a link to no file yet", "", {files + "/LB3.abs"}, false},
        {"a relative link in a linked folder", "/via", {"../LB4.abs"}, true},
        {"a relative link in a linked folder to no file yet", "/via", {"../LB5.abs"}, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString fileName = QStringLiteral("/LB%1.abs").arg(++n);
        const QString file = files + fileName;
        if (c.fileExists) {
            writeBytes(file, "an older file");
            ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0600), 0);
        }
        // Where the link's text leads when read from the folder as named.
        const QString misread = links + fileName;
        if (!c.folder.isEmpty())
            writeBytes(misread, "an unrelated file");
        const QString folder = links + c.folder;
        const QString link = folder + QStringLiteral("/export%1.abs").arg(n);
        QString name = link;
        for (const QString& text : c.chain) {
            ASSERT_EQ(
                ::symlink(QFile::encodeName(text).constData(), QFile::encodeName(name).constData()),
                0);
            name = folder + "/" + text;
        }
        EXPECT_EQ(db::replacedFile(link), realFiles + fileName);

        ASSERT_EQ(errorOfCopy(source, link, Database::CopyMode::Replace), "");
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_EQ(test::rowsOfWholeCopy(file, kTable, kCounter), 1);
        if (c.fileExists) {
            EXPECT_EQ(modeOf(file), 0600);
        }
        if (!c.folder.isEmpty()) {
            EXPECT_EQ(bytesOf(misread), "an unrelated file");
        }
    }

    // Links in a loop end at no file: nothing is replaced.
    const QString loop = links + "/loop.abs";
    ASSERT_TRUE(QFile::link(loop, loop));
    EXPECT_EQ(errorOfCopy(source, loop, Database::CopyMode::Replace),
              source + " could not be copied to " + loop + ": Too many levels of symbolic links");
    EXPECT_TRUE(QFileInfo(loop).isSymLink());
    EXPECT_EQ(entriesIn(links), QStringList({"LB4.abs", "LB5.abs", "export1.abs", "export2.abs",
                                             "export3.abs", "loop.abs", "second.abs", "via"}));
    EXPECT_EQ(entriesIn(files),
              QStringList({"LB1.abs", "LB2.abs", "LB3.abs", "LB4.abs", "LB5.abs", "sub"}));
    EXPECT_EQ(entriesIn(files + "/sub"), QStringList({"export4.abs", "export5.abs"}));
}
