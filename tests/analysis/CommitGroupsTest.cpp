// Commit groups on a real database file: what a group wrote is seen by another connection
// once the group is full or ends, and never before.

#include "analysis/common/CommitGroups.h"
#include "platform/db/Database.h"
#include "platform/db/Sql.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace qdx;
using qdx::analysiscommon::CommitGroups;

namespace {

class CommitGroupsOnAFile : public ::testing::Test {
protected:
    void SetUp() override {
        file = QString::fromStdString((test::scratchDir("groups") / "index.abs").string());
        writer.setFileName(file);
        writer.create();
        db::sql::exec(writer.connection(), "CREATE TABLE Rows (Exp_ID INTEGER)");
    }

    void write(CommitGroups& groups, int n) {
        for (int i = 0; i < n; ++i) {
            groups.begin();
            db::sql::exec(writer.connection(), "INSERT INTO Rows VALUES (?)", {i});
            groups.written();
        }
    }

    // Rows another connection sees.
    qint64 seen() {
        db::Database reader(QStringLiteral("Reader"), file);
        reader.open(db::Database::Access::ReadOnly);
        return reader.rowCount(QStringLiteral("Rows"));
    }

    QString file;
    db::Database writer{QStringLiteral("Writer")};
};

} // namespace

TEST_F(CommitGroupsOnAFile, AFullGroupIsCommittedAndAStartedOneOnlyWhenItEnds) {
    constexpr qint64 kHour_ms = 3600 * 1000;
    {
        CommitGroups groups(&writer, 5, kHour_ms);
        write(groups, 7);
        EXPECT_EQ(seen(), 5);
    }
    EXPECT_EQ(seen(), 7);
}

TEST_F(CommitGroupsOnAFile, WithoutADatabaseEveryWriteStandsAlone) {
    CommitGroups groups(nullptr);
    write(groups, 2);
    EXPECT_EQ(seen(), 2);
}
