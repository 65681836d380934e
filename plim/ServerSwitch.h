#pragma once
// How vexel was started, read from its command line before any window: the switch words
// "REGSERVER", "UNREGSERVER", "AUTOMATION" and "EMBEDDING" after "/" or "-", in any case.
// Registering writes the user's activation file of the meter's bus name, so the session bus
// starts "vexel -Embedding" when a client asks for the meter.

#include <QString>
#include <QStringList>

namespace qdx::plim {

enum class ServerSwitch { None, RegServer, UnRegServer, Automation, Embedding };

// The first switch word among the arguments (the program name not included).
ServerSwitch serverSwitch(const QStringList& arguments);

// Writes the activation file: Exec= the program's absolute path and "-Embedding".
bool registerServer(const QString& program, QString* error = nullptr);
// Removes it; true when none is left.
bool unregisterServer(QString* error = nullptr);

} // namespace qdx::plim
