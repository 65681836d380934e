#pragma once
// The programs of the system that registered themselves with the launcher: a string 1094
// (measurement program) or 1095 (extra program) in the program file, "QdxOrvelApp:" followed
// by the title. The strings are read as data; no file is run to find them.

#include <QString>
#include <QStringList>

#include <vector>

namespace qdx::serverui {

struct RegisteredProgram {
    QString file; // full path: it is started by it, never looked up by name
    QString title;
    bool measurement = false; // 1094; else 1095, an extra program
};

// In discovery order: the files with an execute bit in each folder in turn, by name, each file
// once; a file's measurement entry before its extra entry. Files that cannot be read as
// program files, or carry neither string, are left out.
std::vector<RegisteredProgram> discoverPrograms(const QStringList& folders);

// The folders the server looks in: its working folder, then its own.
QStringList launcherFolders();

} // namespace qdx::serverui
