#pragma once
// The alternate head's calibration window: the live position, the three stops with their Set
// buttons, Next and Cancel, tied to its calibration (diag::AltCalibration).

#include "diagnostics/core/AltCalibration.h"
#include "diagnostics/forms/CalibrationDialog.h"

#include <memory>

namespace qdx::diagforms {

namespace Ui {
class TFormAltCal;
}

class TFormAltCal : public CalibrationDialog {
    Q_OBJECT
public:
    explicit TFormAltCal(QWidget* parent = nullptr);
    ~TFormAltCal() override;

    // Calibrate::Execute.
    bool Execute(diag::TDiagDevModule* module, int row) {
        return calibration_.Execute(module, row);
    }
    diag::AltCalibration& calibration() { return calibration_; }

private:
    std::unique_ptr<Ui::TFormAltCal> ui_;
    diag::AltCalibration calibration_;
};

} // namespace qdx::diagforms
