#pragma once
// The common data module of the LB programs: where they keep their data (the program root
// below the common application-data folder, its four folders, "Quorlan.INI" section [Data])
// and the common lookup database "LBCommonData.abs" with its seven tables, open for the
// program's run.

#include "platform/db/DataSource.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"

#include <QString>

namespace qdx::lbdata {

// The folders of the LB programs; every one ends with exactly one '/'.
struct LBFolders {
    QString programRoot;      // common application data + "/QDX/Quorlan/"
    QString commonDataPath;   // root + "CommonData/"
    QString measuredDataPath; // INI MeasuredDataPath, default root + "MeasuredData/"
    QString bamDataPath;      // INI BamDataPath, default root + "BamImages/"
    QString oscDataPath;      // INI OscDataPath, default root + "OscBrrData/"
    QString iniFileName;      // root + "Quorlan.INI"
};

// Forms the folders and writes the three [Data] keys back to "Quorlan.INI", each with one
// trailing '/' (a missing file is created; the root folder must exist). A missing or empty
// key gives the default folder; a relative one lies below the program root. Throws
// std::runtime_error when the file cannot be written.
LBFolders resolveLBFolders();

// A folder value as the INI and the Users table hold it: backslashes become '/', trailing
// delimiters go and one '/' is appended; empty (or blank) gives the empty text.
QString folderWithDelimiter(const QString& value);

// A folder value (as folderWithDelimiter gives it) made absolute: a relative one lies below
// base, never below the folder a program happens to be started from, for the file names made
// from it are stored and read by every program. Empty stays empty.
QString folderBelow(const QString& folder, const QString& base);

// True for a folder that exists; the empty text is no folder.
bool folderExists(const QString& path);

class TLBDataModule {
public:
    // Resolves the folders and opens the common database and its tables. A missing or locked
    // "LBCommonData.abs" fails the start (db::DbError) and is never created.
    TLBDataModule();
    TLBDataModule(const TLBDataModule&) = delete;
    TLBDataModule& operator=(const TLBDataModule&) = delete;

    const LBFolders& folders() const { return folders_; }
    const QString& programRoot() const { return folders_.programRoot; }
    const QString& commonDataPath() const { return folders_.commonDataPath; }
    const QString& measuredDataPath() const { return folders_.measuredDataPath; }
    const QString& bamDataPath() const { return folders_.bamDataPath; }
    const QString& oscDataPath() const { return folders_.oscDataPath; }

    // The folder of a user's files, without its trailing '/': the DataPath of the user's Users
    // row (a relative one below the program root) when that names an existing folder, else the
    // fallback.
    QString userDataFolder(const QVariant& user, const QString& fallback);

private:
    LBFolders folders_;

public:
    db::Database dbLBCommonData;
    db::Table TblUsers;
    db::Table TblTroughs;
    db::Table TblProbes;
    db::Table TblSubphases;
    db::Table TblAdditions;
    db::Table TblSubstances;
    db::Table TblSubstrates;
    db::DataSource DSUsers;
    db::DataSource DSTroughs;
    db::DataSource DSSubphases;
    db::DataSource DSAdditions;
    db::DataSource DSSubstrates;
    db::DataSource DSSubstances;
    db::DataSource DSProbes;
};

} // namespace qdx::lbdata
