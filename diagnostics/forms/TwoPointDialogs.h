#pragma once
// The two-point calibration windows: balance (TFormBalCal), pH meter (TFormPhCal), surface
// potential meter and A/D input (TFormSpCal). Each shows its calibration's two raw readings
// and known values; the calibration (diagnostics/core) does the rest.

#include "diagnostics/core/TwoPointCalibration.h"
#include "diagnostics/forms/CalibrationDialog.h"

#include <memory>

class QAbstractButton;
class QLabel;
class QLineEdit;

namespace qdx::diagforms {

namespace Ui {
class TFormBalCal;
class TFormPhCal;
class TFormSpCal;
} // namespace Ui

template <typename Calibration> class TwoPointDialog : public CalibrationDialog {
public:
    // Calibrate::Execute.
    bool Execute(diag::TDiagDevModule* module, int row) {
        return calibration_.Execute(module, row);
    }
    Calibration& calibration() { return calibration_; }

protected:
    TwoPointDialog(diag::CalibrationHost& host, QWidget* parent)
        : CalibrationDialog(parent), calibration_(host) {}

    Calibration calibration_;
};

// The controls a two-point window ties to its calibration.
struct TwoPointControls {
    QLabel* firstRaw;
    QLabel* secondRaw;
    QLineEdit* firstKnown;
    QLineEdit* secondKnown; // null for the balance: one known value
    QAbstractButton* next;
    QAbstractButton* cancel;
};
void connectTwoPoint(diag::TwoPointCalibration& calibration, const TwoPointControls& controls,
                     CalibrationDialog& window);

class TFormBalCal : public TwoPointDialog<diag::BalanceCalibration> {
    Q_OBJECT
public:
    explicit TFormBalCal(diag::CalibrationHost& host, QWidget* parent = nullptr);
    ~TFormBalCal() override;

private:
    std::unique_ptr<Ui::TFormBalCal> ui_;
};

class TFormPhCal : public TwoPointDialog<diag::PhCalibration> {
    Q_OBJECT
public:
    explicit TFormPhCal(diag::CalibrationHost& host, QWidget* parent = nullptr);
    ~TFormPhCal() override;

private:
    std::unique_ptr<Ui::TFormPhCal> ui_;
};

class TFormSpCal : public TwoPointDialog<diag::PotentialCalibration> {
    Q_OBJECT
public:
    explicit TFormSpCal(diag::CalibrationHost& host, QWidget* parent = nullptr);
    ~TFormSpCal() override;

    // Exactly one help: the surface-potential meter's (MSpmHelp) or the A/D input's (MAddaHelp).
    void showSpmHelp(bool spm);

private:
    std::unique_ptr<Ui::TFormSpCal> ui_;
};

} // namespace qdx::diagforms
