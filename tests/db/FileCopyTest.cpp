// Copies of a database file through SQLite: whole while another process records the file (its
// rows still in the log), after that recorder was killed, and while it goes on writing; placed
// only once complete, never over a file they may not replace.

#include "platform/db/FileCopy.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Sql.h"
#include "tests/db/DbTestSupport.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/RecorderProcess.h"
#include "tests/support/WholeCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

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

QString errorOfCopy(const QString& source, const QString& target, Database::CopyMode mode) {
    try {
        db::copyFile(source, target, mode);
    } catch (const DbError& e) {
        return e.text();
    }
    return {};
}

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
