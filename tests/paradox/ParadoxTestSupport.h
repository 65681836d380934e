#pragma once
// Small helpers of the Paradox tests: scratch folders, whole files as bytes, and a table written
// from rows in the test code.

#include "platform/paradox/RecordCursor.h"
#include "platform/paradox/Table.h"
#include "platform/paradox/TableWriter.h"
#include "tests/support/TestEnvironment.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QVariantList>

#include <vector>

namespace qdx::paradox::testing {

inline QString scratchFolder() {
    return QString::fromStdString(qdx::test::scratchDir().string());
}

inline QByteArray fileBytes(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

inline void writeFileBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
}

inline void writeTable(const QString& path, const std::vector<FieldDef>& fields,
                       const std::vector<QVariantList>& rows, const TableOptions& options = {}) {
    TableWriter writer(path, fields, options);
    for (const QVariantList& row : rows)
        writer.append(row);
    writer.finish();
}

// Every record's values, in stored order.
inline std::vector<QVariantList> readRows(const Table& table) {
    std::vector<QVariantList> rows;
    RecordCursor cursor(table);
    while (cursor.next()) {
        QVariantList row;
        for (int i = 0; i < table.fieldCount(); ++i)
            row << cursor.value(i);
        rows.push_back(row);
    }
    return rows;
}

} // namespace qdx::paradox::testing
