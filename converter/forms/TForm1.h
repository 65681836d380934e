#pragma once
// "Database converter": the old experiments in a grid of several selectable rows (Name, Date,
// User), filtered by user; Convert writes each selected experiment into its own file in a
// chosen folder, Common Data exports the lookup tables. While a conversion runs the grid, the
// filter and the buttons are disabled and the window keeps repainting.

#include "lbcontrol/data/TLBDataModule.h"

#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace qdx::convdata {
class TDM;
}

namespace qdx::db {
class DataSource;
}

namespace qdx::dbwidgets {
class DbGrid;
}

namespace qdx::convforms {

namespace Ui {
class TForm1;
}

class TForm1 : public QWidget {
    Q_OBJECT
public:
    TForm1(convdata::TDM& dm, lbdata::LBFolders folders, QWidget* parent = nullptr);
    ~TForm1() override;

    dbwidgets::DbGrid* DBGrid1() const;
    QComboBox* cbUsers() const;
    QPushButton* btStart() const;
    QPushButton* btSelectAll() const;
    QPushButton* btCommon() const;
    QLabel* Status() const;
    QProgressBar* pBar() const;

    void FillUserFilter();
    // The combo's choice: the empty entry shows every experiment, a user only theirs.
    void cbUsersChange();
    void btSelectAllClick();
    void btStartClick();
    void btCommonClick();
    void SetAllRowsSelected(bool selected);
    void UpdateSelectionStatus();
    // Asks for the folder and converts the selected experiments in the grid's order.
    void ConvertSelected();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setControlsEnabled(bool enabled);
    QList<int> selectedRows() const;

    std::unique_ptr<Ui::TForm1> ui_;
    convdata::TDM& dm_;
    lbdata::LBFolders folders_;
    std::unique_ptr<db::DataSource> source_;
    bool converting_ = false;
    int selectedCount_ = 0;
};

} // namespace qdx::convforms
