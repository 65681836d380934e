#pragma once
// The set-up editor of the loaded experiment: its Exp row in data-aware controls, with the
// common database's troughs, substances, subphases, additions, substrates and users to choose
// from. Accepted edits are saved into the experiment file and its index row; cancelled ones
// leave both as they were.

#include <QDialog>

#include <memory>
#include <utility>
#include <vector>

class QComboBox;

namespace qdx::db {
class Table;
}

namespace qdx::lbdata {
class TLBDataModule;
}

namespace qdx::analysisdata {
class TDMExp;
}

namespace qdx::analysisforms {

namespace Ui {
class TFormExpSetup;
}

class TFormExpSetup : public QDialog {
    Q_OBJECT
public:
    TFormExpSetup(analysisdata::TDMExp& data, lbdata::TLBDataModule& common,
                  QWidget* parent = nullptr);
    ~TFormExpSetup() override;

    bool accepted() const { return accept_; }

    void FormShow();
    // Posts and saves accepted edits, or cancels them; false, keeping the edits, when the
    // experiment refuses them.
    bool FormClose();
    void BtEditClick();
    void BtCloseClick();
    void BtCancelClick();
    void DBLCBTroughCloseUp();
    void DBLCBSubstance1CloseUp();
    void DBLCBSubstance2CloseUp();
    void DBLCBSubphaseCloseUp();
    void CBSubstrateShapeChange();
    void CBAdditionConcUnitChange();
    void CBSubstance1ConcUnitChange();
    void CBSubstance2ConcUnitChange();

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool saveEdits();
    void bindFields();
    void fillLookups();
    // Stores a look-up's choice in its Exp field; false when nothing is chosen.
    bool lookUp(QComboBox* box, const QString& field);
    // Copies fields of the chosen row of a common table into Exp; errors are ignored.
    void copyFromCommon(db::Table& table, const QString& key, const QString& value,
                        const std::vector<std::pair<QString, QString>>& fields);
    void showUnit(QComboBox* box, const QString& field);
    void storeUnit(QComboBox* box, const QString& field);

    analysisdata::TDMExp& data_;
    lbdata::TLBDataModule& common_;
    std::unique_ptr<Ui::TFormExpSetup> ui_;
    bool accept_ = false;
};

} // namespace qdx::analysisforms
