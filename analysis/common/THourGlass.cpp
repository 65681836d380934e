#include "analysis/common/THourGlass.h"

#include <QCursor>
#include <QGuiApplication>

namespace qdx::analysiscommon {

// The override cursor stack keeps what was in force before, nested glasses included.
THourGlass::THourGlass() {
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

THourGlass::~THourGlass() {
    QGuiApplication::restoreOverrideCursor();
}

} // namespace qdx::analysiscommon
