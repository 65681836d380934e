#pragma once
// The base of every calibration window: a dialog that its calibration shows modally and
// closes. The window's own close (its close button, Escape) first tells the calibration
// through closing().

#include "diagnostics/core/CalibrationHost.h"

#include <QDialog>

namespace qdx::diagforms {

class CalibrationDialog : public QDialog, public diag::CalibrationWindow {
    Q_OBJECT
public:
    explicit CalibrationDialog(QWidget* parent = nullptr);

    void showModal() override;
    void closeModal() override;
    void reject() override;

protected:
    // The window is closed by the operator, not by its calibration.
    virtual void closing() {}
};

} // namespace qdx::diagforms
