#pragma once
// The current user's activation files: a file named after a bus name in
// $XDG_DATA_HOME/dbus-1/services tells the session bus which program to start when a client
// asks for that name. "vexel -RegServer" writes its own, "-UnRegServer" removes it.

#include <QString>
#include <QStringList>

namespace qdx::dbus {

// $XDG_DATA_HOME/dbus-1/services (XDG_DATA_HOME defaults to ~/.local/share).
QString userServicesDir();
// The activation file of a bus name in that folder.
QString userServiceFile(const QString& busName);

// Writes the file: a comment line, then Name= and Exec= the command (an absolute program path
// and its arguments, quoted where needed). False with the reason for a bad name, a relative
// program, a line break in any part, or a write that failed; an old file is replaced whole.
bool writeUserServiceFile(const QString& busName, const QStringList& command,
                          const QString& comment, QString* error = nullptr);

// Removes the file; true when none is left (also when there was none).
bool removeUserServiceFile(const QString& busName, QString* error = nullptr);

} // namespace qdx::dbus
