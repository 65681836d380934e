#pragma once
// Ties a calibration's Field to the control that shows it: a label shows its text, an edit
// shows it and writes the operator's typing back, a button follows its enabled state.

class QAbstractButton;
class QLabel;
class QLineEdit;

namespace qdx::diag {
class Field;
}

namespace qdx::diagforms {

void bindLabel(diag::Field& field, QLabel* label);
void bindEdit(diag::Field& field, QLineEdit* edit);
void bindButton(diag::Field& field, QAbstractButton* button);

} // namespace qdx::diagforms
