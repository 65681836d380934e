#pragma once
// The installation an LB program starts on, made in the private common data folder: the
// program root with its CommonData folder and a "LBCommonData.abs" with the seven lookup
// tables (as the converter would leave it).

#include "lbcontrol/data/LBSchema.h"
#include "lbcontrol/data/ProgramRoot.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/paths/Paths.h"
#include "tests/db/DbTestSupport.h"

#include <QDir>
#include <QString>
#include <QVariant>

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
    seedProgramRoot();
    db::Database common("LBCommonData", commonDataPath() + "LBCommonData.abs");
    common.open();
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

// A row per entry, each field as given: look-up rows of values of their own, so that a field
// copied from its neighbour shows.
using FieldValues = std::vector<std::pair<QString, QVariant>>;
inline void appendRows(const std::vector<std::pair<db::Table*, FieldValues>>& rows) {
    for (const auto& [table, values] : rows) {
        table->append();
        for (const auto& [field, value] : values)
            table->setValue(field, value);
        table->post();
    }
}

using db::testing::rawQuery;

// The process's current folder for a scope: a relative path then means what it means to a
// program started from that folder.
class StartFolder {
public:
    explicit StartFolder(const QString& folder) : previous_(QDir::currentPath()) {
        QDir::setCurrent(folder);
    }
    ~StartFolder() { QDir::setCurrent(previous_); }
    StartFolder(const StartFolder&) = delete;
    StartFolder& operator=(const StartFolder&) = delete;

private:
    QString previous_;
};

} // namespace qdx::lbdata::testing
