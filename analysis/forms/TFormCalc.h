#pragma once
// "Calculated Values": the fitted results of the loaded experiment, with the deletion of one
// or all of them; every deletion is saved into the experiment file at once (the file loses
// LBCalc with the last result).

#include <QDialog>

#include <functional>
#include <memory>

class QAction;

namespace qdx::analysisdata {
class TDMExp;
}

namespace qdx::analysisforms {

namespace Ui {
class TFormCalc;
}

class TFormCalc : public QDialog {
    Q_OBJECT
public:
    explicit TFormCalc(analysisdata::TDMExp& module, QWidget* parent = nullptr);
    ~TFormCalc() override;

    void PMDelCalcResClick();
    void PMDelAllCalcResClick();
    void BtCloseClick();
    // Both menu items are enabled exactly while Calc holds rows.
    void DSCalcDataChange();

    QAction* PMDelCalcRes;
    QAction* PMDelAllCalcRes;

private:
    // Asks, deletes and saves the experiment as it now is.
    void deleteConfirmed(const QString& question, const std::function<void()>& remove);

    std::unique_ptr<Ui::TFormCalc> ui_;
    analysisdata::TDMExp& module_;
};

} // namespace qdx::analysisforms
