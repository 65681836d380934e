#pragma once
// "Device Parameters": the one row of the instrument settings (LBDev) through DSDev: the
// Wilhelmy probes of both balances, the barrier and dipper models with the regulator gains
// that go with them, the alternate head's geometry and turn speeds, which balance serves
// which trough, and the switches of the sound-card meter, BAM control and DataSocket. Shown
// modally by the main window; OK posts the row, Cancel, Esc and closing drop the edit. The
// trough monitor's dialog holds only the probes, the meter and the BAM switches.

#include <QDialog>

#include <memory>

class QButtonGroup;

namespace qdx::lbdata {
class TDMExp;
class TLBDataModule;
} // namespace qdx::lbdata

namespace qdx::lbforms {

namespace Ui {
class TFormInstrument;
}

// Every group of the LB control program, or the probes, the meter and BAM only.
enum class InstrumentGroups { All, ProbesAndLinks };

class TFormInstrument : public QDialog {
    Q_OBJECT
public:
    TFormInstrument(lbdata::TDMExp& exp, lbdata::TLBDataModule& common, QWidget* parent = nullptr,
                    InstrumentGroups groups = InstrumentGroups::All);
    ~TFormInstrument() override;

    // Show: a new row on an empty table; else the row in edit and the choices loaded from it,
    // without running their handlers.
    void FormShow();
    void CBBarrierChange(int item);
    void CBDipperChange(int item);
    void CBAltUpChange(int item);
    void CBAltDownChange(int item);
    void BalUsageClick(int usage);
    void ProbeCloseUp(int balance);
    // False, with the dialog open and the row still in edit, when the post fails.
    bool BtOKClick();
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void bindFields();
    void keepProbesAndLinksOnly();
    void setFields(std::initializer_list<std::pair<const char*, QVariant>> values);

    lbdata::TDMExp& exp_;
    lbdata::TLBDataModule& common_;
    std::unique_ptr<Ui::TFormInstrument> ui_;
    QButtonGroup* balUsage_;
};

} // namespace qdx::lbforms
