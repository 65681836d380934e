#pragma once
// The main window of the diagnostics program ("System Diagnostics"): the grid of the chain's
// devices, the live values of the selected one, and from there its calibration, a new bus
// address, zeroing and its detailed info. It opens the link when first shown (a failure ends
// the program after "STARTUP FAILED") and is the calibrations' host: it reloads the device
// list after every write, so that the server reads the chain again.

#include "devlink/DeviceRecord.h"
#include "diagnostics/core/CalibrationHost.h"
#include "diagnostics/core/ModelRules.h"
#include "diagnostics/core/SelfCalibration.h"

#include <QMainWindow>

#include <memory>

namespace qdx::diag {
class TDiagDevModule;
struct LivePanel;
} // namespace qdx::diag

namespace qdx::diagforms {

namespace Ui {
class TDiagMain;
}

struct NorbaneForms;

class TDiagMain : public QMainWindow, public diag::CalibrationHost {
    Q_OBJECT
public:
    // The other forms are used from the first show on, when all of them exist.
    explicit TDiagMain(NorbaneForms& forms, QWidget* parent = nullptr);
    ~TDiagMain() override;

    // Null until the first show.
    diag::TDiagDevModule* module() const { return module_; }
    diag::SelfCalibration& selfCalibration() { return selfCalibration_; }

    void showWait(const QString& text) override;
    void hideWait() override;
    void reload() override;
    void setCalibrateEnabled(bool enabled) override;
    void showCalibrationRunning(bool shown) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormShow();
    bool DevGridSelectCell(int row);
    void BCalClick();
    void WriteNewId1Click();
    void SetZero1Click();
    void AdditionalInfo1Click();
    void About1Click();

    int selectedRow() const;
    void fillGrid();
    void enableCalibrate(int row);
    void showPanel(const diag::LivePanel& panel);
    void calibrateDrive(int row, const devlink::DeviceRecord& record, double scale);
    // A calibration window modally, then the reload when it calibrated.
    bool executeDialog(diag::CalibrationKind kind, int row);
    void reloadAfterWrite();

    std::unique_ptr<Ui::TDiagMain> ui_;
    NorbaneForms& forms_;
    diag::TDiagDevModule* module_ = nullptr;
    diag::SelfCalibration selfCalibration_;
    bool shown_ = false;
};

} // namespace qdx::diagforms
