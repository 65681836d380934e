/*
 * Sets up the program root on a first installation. It creates the four data folders below the
 * common application-data folder, then builds the common database and, when an experiment row is
 * given, the parameter store, each only when its file is missing. Each database is built by
 * makeDatabase under a scratch name and filled row by row through appendRow. It is renamed into
 * place only after it closed without error, so a failure leaves the final name untouched.
 * seedProgramRoot is the entry point and returns the root path.
 */
#include "lbcontrol/data/ProgramRoot.h"

#include "lbcontrol/data/LBSchema.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "platform/paths/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <stdexcept>

namespace qdx::lbdata {

namespace {

// CommonData must be among these folders, because both databases are placed there.
const char* const kFolders[] = {"CommonData", "MeasuredData", "BamImages", "OscBrrData"};

// Wraps a message in std::runtime_error, the error kind the header lists besides db::DbError.
[[noreturn]] void cannot(const QString& what) {
    throw std::runtime_error(what.toStdString());
}

// Each row gets its own table object and post, so rows land in the order given; a field the row
// leaves out stays null.
void appendRow(db::Database& database, const QString& table, const SeedRow& row) {
    db::Table t(database, tableDef(table));
    t.open();
    t.append();
    for (const auto& [field, value] : row)
        t.setValue(field, value);
    t.post();
}

// The database `name` with `tables`, filled by `fill`, made at `file`, which must not exist.
template <class Fill>
void makeDatabase(const QString& name, const QString& file, const QStringList& tables, Fill fill) {
    // The scratch name sits beside the target, so the final rename stays within one folder.
    const QString scratch = file + QStringLiteral(".new");
    const auto removeScratch = [&scratch] {
        QFile::remove(scratch);
        QFile::remove(scratch + QStringLiteral("-journal"));
    };
    // Removes what an earlier failed run left, so the scratch database is created where no file
    // is.
    removeScratch();
    try {
        db::Database database(name, scratch);
        database.create();
        for (const QString& table : tables)
            database.createTable(tableDef(table));
        fill(database);
        database.close();
    } catch (...) {
        removeScratch();
        throw;
    }
    // QFile::rename does not overwrite, so a file that appeared at the target in the meantime
    // makes this fail rather than be replaced.
    if (!QFile::rename(scratch, file)) {
        removeScratch();
        cannot(QStringLiteral("Cannot put %1 in place").arg(file));
    }
}

QString fileOf(const QString& folder, const QString& database) {
    return folder + QLatin1String(schemaDatabase(database).fileName);
}

} // namespace

QString seedProgramRoot(const FirstRows& rows) {
    const QString root =
        paths::below(paths::commonAppDataDir(), QStringLiteral("\\QDX\\Quorlan\\"));
    // mkpath also returns true for a folder that already exists, so only a folder that cannot be
    // made stops the call.
    for (const char* folder : kFolders) {
        if (!QDir().mkpath(root + QLatin1String(folder)))
            cannot(QStringLiteral("Cannot create the folder %1%2").arg(root, folder));
    }
    // Each file is made whenever it is missing: a run makes what an earlier one could not.
    const QString folder = root + QStringLiteral("CommonData/");
    const QString common = fileOf(folder, QStringLiteral("LBCommonData"));
    if (!QFileInfo::exists(common)) {
        makeDatabase(QStringLiteral("LBCommonData"), common,
                     databaseTables(QStringLiteral("LBCommonData")), [&](db::Database& database) {
                         for (const auto& [table, row] : rows.lookups)
                             appendRow(database, table, row);
                     });
    }
    const QString parameters = fileOf(folder, QStringLiteral("LBParameters"));
    // LBExp alone: the parameter tables the store lacks get their defaults when loaded.
    if (!rows.experiment.empty() && !QFileInfo::exists(parameters)) {
        // Example: seedProgramRoot() with default rows has an empty experiment row, so only the
        // folders and LBCommonData are made.
        makeDatabase(QStringLiteral("LBParameters"), parameters, {QStringLiteral("LBExp")},
                     [&](db::Database& database) {
                         appendRow(database, QStringLiteral("LBExp"), rows.experiment);
                     });
    }
    return root;
}

} // namespace qdx::lbdata
