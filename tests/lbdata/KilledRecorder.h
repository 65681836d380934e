#pragma once
// What a recorder killed in the middle of a run must leave: every row it reported at least a
// second before the kill (a committed row is on disk by then) in a sound file, numbered from 1.

#include "platform/db/Database.h"

#include <QSqlQuery>
#include <QString>

#include <gtest/gtest.h>

#include <chrono>
#include <utility>
#include <vector>

namespace qdx::lbdata::testing {

using ReportedRows = std::vector<std::pair<int, std::chrono::steady_clock::time_point>>;

// The last row reported at least a second before the kill; 0 when none was.
inline int rowsKeptBefore(const ReportedRows& reported,
                          std::chrono::steady_clock::time_point killedAt) {
    int kept = 0;
    for (const auto& [row, at] : reported) {
        if (killedAt - at >= std::chrono::seconds(1))
            kept = row;
    }
    return kept;
}

// The file passes SQLite's integrity check and its LBTr0Res holds Record_no 1 to kept in order.
inline void expectSoundFileKeeping(const QString& file, int kept) {
    db::Database reader("LBData", file);
    reader.open(db::Database::Access::ReadOnly);
    QSqlQuery check(reader.connection());
    ASSERT_TRUE(check.exec("PRAGMA integrity_check") && check.next());
    EXPECT_EQ(check.value(0).toString(), "ok");
    check.finish();
    QSqlQuery numbers(reader.connection());
    ASSERT_TRUE(numbers.exec("SELECT Record_no FROM LBTr0Res ORDER BY rowid"));
    int expected = 1;
    while (numbers.next() && expected <= kept)
        EXPECT_EQ(numbers.value(0).toInt(), expected++);
    EXPECT_GT(expected, kept);
}

} // namespace qdx::lbdata::testing
