#pragma once
// "Collect a new Data Set": the operator names the set and its phases, filters the LB
// index down to the isotherm runs of interest, starts the set file and adds runs to it one at
// a time, each analysed as it is added, or removes them again. Done registers the set (or
// deletes an empty one); Cancel drops the header's changes and leaves a started file
// unregistered. Shown modally by the set browser after New Experiment.

#include <QDialog>
#include <QString>

#include <memory>

namespace qdx::lbdata {
class TLBDataModule;
}

namespace qdx::oscdata {
class TDMBrw;
class TDMExp;
} // namespace qdx::oscdata

namespace qdx::oscforms {

namespace Ui {
class TFormCollect;
}

class TFormCollect : public QDialog {
    Q_OBJECT
public:
    TFormCollect(lbdata::TLBDataModule& common, oscdata::TDMBrw& source, oscdata::TDMExp& sets,
                 QWidget* parent = nullptr);
    ~TFormCollect() override;

    // The pick lists of the filter and phase combos: the sorted distinct User, Subphase and
    // Substance1 of the LB index; the texts are emptied.
    void fillSearchLists();

    void FormShow();
    // A filter control changed: the LB index shows the matching isotherm runs and the current
    // one is opened.
    void SearchChange();
    void BtStartClick();
    void BtAddClick();
    void BtRemoveClick();
    void BtDoneClick();
    void BtCancelClick();
    void BtEditDbClick();

    // Closing the window is Cancel.
    void reject() override;

signals:
    // Start Adding created the set file: the browser keeps this header as the next template.
    void setBegun();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void bindHeader();
    void fillUsers();
    void showHeader();
    void setCollecting(bool collecting);
    bool checkHeader();

    std::unique_ptr<Ui::TFormCollect> ui_;
    lbdata::TLBDataModule& common_;
    oscdata::TDMBrw& source_;
    oscdata::TDMExp& sets_;
    bool showingHeader_ = false;
    // The current run whose file could not be opened, told to the operator already.
    QString unopenedRun_;
};

} // namespace qdx::oscforms
