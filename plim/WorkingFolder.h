#pragma once
// vexel works in a folder of its own below the common data folder, "QDX/Vexel/": the cache
// files of the sequence's permutations and the settings backup "spmbackup.spb" go there,
// writable however the program was started (the bus starts it in the bus's own folder).

#include <QString>

namespace qdx::plim {

QString vexelFolder();
// Creates the folder and makes it the current one; false with the reason when it cannot.
bool enterVexelFolder(QString* error = nullptr);

} // namespace qdx::plim
