#pragma once
// The start of the converter before its window: with a definition file, the question whether
// the old tables may get the columns it lists, and the upgrade when the operator agrees.

#include <QString>

namespace qdx::convdata {

class Mirror;

// "LBDB.XML" in the folder of the running program.
QString definitionFile();

// Nothing happens without the file. When columns are missing, asks "Database update"; OK
// adds them under the wait cursor and gives true, Cancel gives false: the program is to end.
bool runColumnUpgrade(Mirror& mirror, const QString& file);

} // namespace qdx::convdata
