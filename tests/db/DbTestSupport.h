#pragma once
// Small helpers shared by the record-layer tests: scratch file names and a raw look at a file
// through a connection of its own.

#include "platform/db/FieldDef.h"
#include "tests/support/TestEnvironment.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariantList>

#include <ostream>
#include <vector>

namespace qdx::db::testing {

inline QString scratchFile(const QString& name) {
    return QString::fromStdString((qdx::test::scratchDir() / name.toStdString()).string());
}

// Runs one statement on a file through its own connection and returns the rows.
inline std::vector<QVariantList> rawQuery(const QString& file, const QString& statement) {
    std::vector<QVariantList> rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "raw");
        db.setDatabaseName(file);
        db.open();
        QSqlQuery q(db);
        q.exec(statement);
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i);
            rows.push_back(row);
        }
    }
    QSqlDatabase::removeDatabase("raw");
    return rows;
}

inline FieldDef field(const QString& name, FieldType type, int size = 0, bool required = false) {
    FieldDef f;
    f.name = name;
    f.type = type;
    f.size = size;
    f.required = required;
    return f;
}

} // namespace qdx::db::testing

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
