#pragma once
// The file finder of the search dialogs: walks a folder (and, when asked, its subfolders)
// and lists the entries whose names pass the mask lists. Entries come in name order; a
// symbolic link to a folder is listed like a folder but never entered, so a link back to an
// ancestor cannot make the walk endless. A folder that cannot be read yields no entries.

#include <QFileInfo>
#include <QString>

#include <vector>

namespace qdx::analysiscommon {

struct FindFileOptions_t {
    bool recursive = false;
    bool returnFolders = false;      // folders that pass are listed too
    const bool* terminate = nullptr; // the walk stops once it points to true
    QString folder;
    QString fileMasks; // masks separated by ";"
    QString excludedFileMasks;
    QString excludedFolderMasks;
};

struct FileInformation {
    QFileInfo info;
    QString folder; // where the entry was found

    QString fullPath() const;
};

// The folder, a "/" when both parts are there and the folder does not end with one, the name.
QString CombinePath(const QString& folder, const QString& name);

// True when one of the ";"-separated masks matches the name; an empty list matches nothing.
bool MatchMaskList(const QString& name, const QString& masks);
// One mask: "*" any run, "?" any one character, everything else exactly (case matters). The
// head before the first "*" and the tail after the last must match the name's ends; each run
// between stars must occur somewhere in the name. A mask without "*" matches only an equal
// name.
bool MatchMask(const QString& mask, const QString& name);

class FindFile {
public:
    explicit FindFile(FindFileOptions_t options);

    void Search(); // fills Files() afresh
    void Clear();
    const std::vector<FileInformation>& Files() const { return files_; }

private:
    void ScanFolder(const QString& folder);
    bool Accepts(const QFileInfo& entry) const;

    FindFileOptions_t options_;
    std::vector<FileInformation> files_;
};

} // namespace qdx::analysiscommon
