#pragma once
// Many small writes to one database committed in groups: a commit per write would spend most
// of a large batch (a search registering thousands of files) waiting for the disk. A group is
// committed after a number of writes or a short time, so the file's write lock is never held
// long: the control program appends to the same experiment index when a recording starts.

#include "platform/db/Transaction.h"

#include <QElapsedTimer>

#include <optional>

namespace qdx::db {
class Database;
}

namespace qdx::analysiscommon {

class CommitGroups {
public:
    static constexpr int kWritesPerGroup = 100;
    static constexpr qint64 kGroupTime_ms = 200;

    // Nothing is grouped without a database.
    explicit CommitGroups(db::Database* database, int writesPerGroup = kWritesPerGroup,
                          qint64 groupTime_ms = kGroupTime_ms);
    // Commits the open group.
    ~CommitGroups();
    CommitGroups(const CommitGroups&) = delete;
    CommitGroups& operator=(const CommitGroups&) = delete;

    // Before a write: opens a group when none is open.
    void begin();
    // After a write: commits the group when it is full or old.
    void written();
    void commit();

private:
    db::Database* database_;
    std::optional<db::Transaction> group_;
    int writesPerGroup_;
    qint64 groupTime_ms_;
    QElapsedTimer age_;
    int writes_ = 0;
};

} // namespace qdx::analysiscommon
