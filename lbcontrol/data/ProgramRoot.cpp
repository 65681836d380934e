#include "lbcontrol/data/ProgramRoot.h"

#include "lbcontrol/data/LBSchema.h"
#include "platform/db/Database.h"
#include "platform/paths/Paths.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

namespace qdx::lbdata {

namespace {
const char* const kFolders[] = {"CommonData", "MeasuredData", "BamImages", "OscBrrData"};
}

QString seedProgramRoot() {
    const QString root =
        paths::below(paths::commonAppDataDir(), QStringLiteral("\\QDX\\Quorlan\\"));
    for (const char* folder : kFolders) {
        if (!QDir().mkpath(root + QLatin1String(folder)))
            throw std::runtime_error(
                QStringLiteral("Cannot create the folder %1%2").arg(root, folder).toStdString());
    }
    const SchemaDatabase& schema = schemaDatabase(QStringLiteral("LBCommonData"));
    const QString common = root + QStringLiteral("CommonData/") + QLatin1String(schema.fileName);
    if (QFileInfo::exists(common))
        return root;
    db::Database database(QLatin1String(schema.name), common);
    database.create();
    for (const QString& table : databaseTables(QLatin1String(schema.name)))
        database.createTable(tableDef(table));
    database.close();
    return root;
}

} // namespace qdx::lbdata
