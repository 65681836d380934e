/*
 * Resolves the LB data folders from the INI file in the program root and opens the common lookup
 * database. resolveLBFolders reads each data-folder key, falls back to the root's default
 * subfolder, and resolves a relative value against the root. It writes each value back, so after a
 * call the file holds every key. TLBDataModule resolves the folders first, then opens the common
 * database and its lookup tables, which stay open. userDataFolder looks a user up in the Users
 * table to find that user's own data folder.
 */
#include "lbcontrol/data/TLBDataModule.h"

#include "lbcontrol/data/LBSchema.h"
#include "platform/ini/IniFile.h"
#include "platform/paths/Paths.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

namespace qdx::lbdata {

namespace {
const QString kSection = QStringLiteral("Data");
} // namespace

QString folderWithDelimiter(const QString& value) {
    QString folder = paths::nativeSeparators(value.trimmed());
    if (folder.isEmpty())
        return {};
    // Example: "data//" ends as "data/". A lone "/" is kept, since the loop never chops below one
    // character.
    while (folder.size() > 1 && folder.endsWith('/'))
        folder.chop(1);
    return folder.endsWith('/') ? folder : folder + '/';
}

QString folderBelow(const QString& folder, const QString& base) {
    // An empty or absolute folder is returned as given. Example: "MeasuredData/" under root "R/"
    // becomes cleanPath("R//MeasuredData/") plus "/", which is "R/MeasuredData/".
    if (folder.isEmpty() || QDir::isAbsolutePath(folder))
        return folder;
    return QDir::cleanPath(base + '/' + folder) + '/';
}

bool folderExists(const QString& path) {
    // QDir("") is the current folder and "exists": an empty path must not pass for one.
    return !path.trimmed().isEmpty() && QFileInfo(path).isDir();
}

LBFolders resolveLBFolders() {
    LBFolders f;
    f.programRoot = paths::below(paths::commonAppDataDir(), QStringLiteral("\\QDX\\Quorlan\\"));
    f.commonDataPath = f.programRoot + QStringLiteral("CommonData/");
    f.iniFileName = f.programRoot + QStringLiteral("Quorlan.INI");
    struct Key {
        const char* name;
        QString* folder;
        const char* defaultFolder;
    } keys[] = {
        {"MeasuredDataPath", &f.measuredDataPath, "MeasuredData/"},
        {"BamDataPath", &f.bamDataPath, "BamImages/"},
        {"OscDataPath", &f.oscDataPath, "OscBrrData/"},
    };
    IniFile ini(f.iniFileName);
    for (const Key& k : keys) {
        // The fallback is absolute, so a missing key resolves to the default subfolder of the
        // current root.
        const QString fallback = f.programRoot + QLatin1String(k.defaultFolder);
        QString folder =
            folderWithDelimiter(ini.readString(kSection, QLatin1String(k.name), fallback));
        if (folder.isEmpty())
            folder = fallback; // an empty value would name the current folder
        // The file keeps a relative value as written, so it moves with the root.
        *k.folder = folderBelow(folder, f.programRoot);
        // Writes the value in its unresolved form; a failed write throws std::runtime_error, and
        // the remaining keys are neither read nor written back.
        if (!ini.writeString(kSection, QLatin1String(k.name), folder))
            throw std::runtime_error(
                QStringLiteral("Unable to write to %1").arg(f.iniFileName).toStdString());
    }
    return f;
}

TLBDataModule::TLBDataModule()
    : folders_(resolveLBFolders()),
      dbLBCommonData(QStringLiteral("LBCommonData"),
                     folders_.commonDataPath +
                         QLatin1String(schemaDatabase("LBCommonData").fileName)),
      TblUsers(dbLBCommonData, tableDef("Users")), TblTroughs(dbLBCommonData, tableDef("Troughs")),
      TblProbes(dbLBCommonData, tableDef("Probes")),
      TblSubphases(dbLBCommonData, tableDef("Subphases")),
      TblAdditions(dbLBCommonData, tableDef("Additions")),
      TblSubstances(dbLBCommonData, tableDef("Substances")),
      TblSubstrates(dbLBCommonData, tableDef("Substrates")), DSUsers(&TblUsers),
      DSTroughs(&TblTroughs), DSSubphases(&TblSubphases), DSAdditions(&TblAdditions),
      DSSubstrates(&TblSubstrates), DSSubstances(&TblSubstances), DSProbes(&TblProbes) {
    // The file comes from the installation (the converter makes it): opened, never created.
    dbLBCommonData.open();
    for (db::Table* t : {&TblUsers, &TblTroughs, &TblProbes, &TblSubphases, &TblAdditions,
                         &TblSubstances, &TblSubstrates})
        t->open();
}

QString TLBDataModule::userDataFolder(const QVariant& user, const QString& fallback) {
    QString folder;
    // An unknown user, an empty DataPath or a folder that does not exist all give the fallback.
    if (TblUsers.locate(QStringLiteral("User"), user))
        folder = folderBelow(
            folderWithDelimiter(TblUsers.fieldByName(QStringLiteral("DataPath")).asString()),
            folders_.programRoot);
    if (!folderExists(folder))
        folder = fallback;
    // Trailing separators are removed so that callers can append "/name". A lone "/" stays.
    while (folder.size() > 1 && folder.endsWith('/'))
        folder.chop(1);
    return folder;
}

} // namespace qdx::lbdata
