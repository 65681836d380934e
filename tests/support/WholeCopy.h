#pragma once
// What a copy of a database file must be, above all of one being recorded: in rollback mode
// (its header says so) with no journal or log beside it, sound by SQLite's integrity check, and
// holding its table's rows without a gap in their counter.

#include "platform/db/Database.h"

#include <QFile>
#include <QSqlQuery>
#include <QString>

#include <gtest/gtest.h>

namespace qdx::test {

// Checks the copy and gives the rows of its table; -1 when it cannot be read at all.
inline qint64 rowsOfWholeCopy(const QString& copy, const QString& table, const QString& counter) {
    QFile file(copy);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "no copy " << copy.toStdString();
        return -1;
    }
    // Bytes 18 and 19: the write and read versions, 1 in rollback mode and 2 with a log.
    const QByteArray header = file.read(20);
    EXPECT_EQ(header.size(), 20);
    EXPECT_EQ(header.mid(18, 2), QByteArray("\x01\x01", 2)) << "the copy is not in rollback mode";
    file.close();
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        EXPECT_FALSE(QFile::exists(copy + suffix)) << suffix << " beside the copy";

    db::Database reader(QStringLiteral("Copy"), copy);
    reader.open(db::Database::Access::ReadOnly);
    QSqlQuery query(reader.connection());
    if (!query.exec(QStringLiteral("PRAGMA integrity_check")) || !query.next()) {
        ADD_FAILURE() << "no integrity check of " << copy.toStdString();
        return -1;
    }
    EXPECT_EQ(query.value(0).toString(), "ok");
    query.finish();
    if (!query.exec(QStringLiteral("SELECT count(*), min(\"%1\"), max(\"%1\") FROM \"%2\"")
                        .arg(counter, table)) ||
        !query.next()) {
        ADD_FAILURE() << "no table " << table.toStdString() << " in " << copy.toStdString();
        return -1;
    }
    const qint64 rows = query.value(0).toLongLong();
    EXPECT_EQ(query.value(2).toLongLong() - query.value(1).toLongLong() + 1, rows)
        << "a gap in " << counter.toStdString();
    return rows;
}

} // namespace qdx::test
