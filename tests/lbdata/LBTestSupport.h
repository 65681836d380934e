#pragma once
// The installation an LB program starts on, made in the private common data folder: the
// program root with its CommonData folder and a "LBCommonData.abs" with the seven lookup
// tables (as the converter would leave it).

#include "lbcontrol/data/LBSchema.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/paths/Paths.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>

#include <ostream>
#include <utility>
#include <vector>

namespace qdx::lbdata::testing {

inline QString programRoot() {
    return paths::below(paths::commonAppDataDir(), "\\QDX\\Quorlan\\");
}

inline QString commonDataPath() {
    return programRoot() + "CommonData/";
}

struct UserRow {
    QString user;
    QString dataPath;
};

// Creates the folders and the common database with users and one trough.
inline void installCommonData(const std::vector<UserRow>& users = {{"anna", ""}}) {
    QDir().mkpath(commonDataPath());
    QDir().mkpath(programRoot() + "MeasuredData");
    db::Database common("LBCommonData", commonDataPath() + "LBCommonData.abs");
    common.create();
    for (const QString& table : databaseTables("LBCommonData"))
        common.createTable(tableDef(table));
    db::Table t(common, tableDef("Users"));
    t.open();
    for (const UserRow& u : users) {
        t.append();
        t.setValue("User", u.user);
        t.setValue("DataPath", u.dataPath);
        t.post();
    }
    db::Table troughs(common, tableDef("Troughs"));
    troughs.open();
    troughs.append();
    troughs.setValue("Trough", "Standard");
    troughs.setValue("Width", 75.0);
    troughs.setValue("Area", 24300.0);
    troughs.post();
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

} // namespace qdx::lbdata::testing

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
