#pragma once
// The file an export of one experiment goes to, chosen in the save dialog "Export Experiment".
// A name typed without an ending gets ".abs" after the dialog has closed, so the dialog's
// question whether to replace a file was about another name: for a file of the final name it is
// asked here. A target that may not be replaced (a file a recorder holds, or one this program
// has open) is refused with one message naming it, before any question.

#include <QString>

class QWidget;

namespace qdx::commonforms {

// The target for a copy of source (the dialog proposes source itself); empty when the dialog
// was cancelled, replacing was declined or the target was refused.
QString chooseExportTarget(QWidget* parent, const QString& source, const QString& filter);

} // namespace qdx::commonforms
