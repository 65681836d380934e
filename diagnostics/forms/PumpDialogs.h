#pragma once
// The dispenser calibration windows, one layout for both: the chain's own dispensers
// (TFormDispCal) and the external pump (TFormIsmDispCal). Each shows its calibration's raw
// count, volume and buttons; the calibration (diagnostics/core) does the rest, and hears of the
// window being closed so that it can stop a running pump.

#include "diagnostics/core/PumpCalibration.h"
#include "diagnostics/forms/CalibrationDialog.h"

#include <memory>

namespace qdx::diagforms {

namespace Ui {
class PumpCalForm;
}

class PumpCalDialog : public CalibrationDialog {
    Q_OBJECT
public:
    ~PumpCalDialog() override;

    // Calibrate::Execute.
    bool Execute(diag::TDiagDevModule* module, int row) {
        return calibration_->Execute(module, row);
    }

protected:
    PumpCalDialog(std::unique_ptr<diag::PumpCalibration> calibration, const QString& caption,
                  QWidget* parent);
    void closing() override;

    std::unique_ptr<Ui::PumpCalForm> ui_;
    std::unique_ptr<diag::PumpCalibration> calibration_;
};

class TFormDispCal : public PumpCalDialog {
    Q_OBJECT
public:
    explicit TFormDispCal(diag::CalibrationHost& host, QWidget* parent = nullptr);

    diag::DispenserCalibration& calibration();
};

class TFormIsmDispCal : public PumpCalDialog {
    Q_OBJECT
public:
    explicit TFormIsmDispCal(diag::CalibrationHost& host, QWidget* parent = nullptr);

    diag::IsmDispenserCalibration& calibration();
};

} // namespace qdx::diagforms
