#pragma once
// The drive calibration dialog of barriers, dippers, stepping drives and multi-dispensers:
// D2SI, maximum speed and direction, filled from the device's items and read back on OK.

#include "diagnostics/core/DriveEntry.h"

#include <QDialog>

#include <memory>

namespace qdx::diagforms {

namespace Ui {
class TCalDlg;
}

class TCalDlg : public QDialog {
    Q_OBJECT
public:
    explicit TCalDlg(QWidget* parent = nullptr);
    ~TCalDlg() override;

    void fill(const diag::DriveEntryTexts& texts);
    // Shows the dialog modally; true when OK read a maximum speed.
    bool Execute();
    // What OK read.
    const diag::DriveEntry& entry() const { return entry_; }

private:
    void OKBtnClick();
    void CancelBtnClick();

    std::unique_ptr<Ui::TCalDlg> ui_;
    diag::DriveEntry entry_;
};

} // namespace qdx::diagforms
