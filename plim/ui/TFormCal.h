#pragma once
// The calibration dialog: the operator switches the compensation output to the positive and
// the negative reference level, enters what a voltmeter reads at each, and accepts; the
// controller derives the calibration from them. Closing it any other way is Cancel: the
// measurement goes back to operation with the calibration it had.

#include <QDialog>

#include <memory>

class QButtonGroup;

namespace qdx::plim {
class MeasurementController;
}

namespace qdx::plimui {

namespace Ui {
class TFormCal;
}

class TFormCal : public QDialog {
    Q_OBJECT
public:
    explicit TFormCal(plim::MeasurementController& controller, QWidget* parent = nullptr);
    ~TFormCal() override;

    void BAcceptClick();
    void BCancelClick();
    // The title bar's close and Escape.
    void reject() override;

private:
    std::unique_ptr<Ui::TFormCal> ui_;
    plim::MeasurementController& controller_;
    QButtonGroup* references_;
};

} // namespace qdx::plimui
