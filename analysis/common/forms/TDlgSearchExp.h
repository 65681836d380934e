#pragma once
// "Search Experiments": the operator lists folders, the dialog finds the experiment files in
// them (and in their subfolders when asked) and registers every file its program's index does
// not hold yet, counting the new ones. Both analysis programs use it; what differs between
// them is a SearchSettings.

#include "analysis/common/FindFile.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>

namespace qdx::db {
class DataSource;
class Table;
} // namespace qdx::db

namespace qdx::commonforms {

namespace Ui {
class TDlgSearchExp;
}

struct SearchSettings {
    QString startFolder; // where "Add..." starts
    QString fileMask;    // the files looked for, "LB*.abs"
    // Registers one file: 1 when it was added to the index, 0 when not. An exception counts
    // as not added.
    std::function<int(const QString& path)> registerFile;
    db::Table* index = nullptr;           // shows its last row after a search
    db::DataSource* dataSource = nullptr; // off while files are registered
    std::function<void()> afterSearch;    // after the report of a search that ran to its end
};

class TDlgSearchExp : public QDialog {
    Q_OBJECT
public:
    explicit TDlgSearchExp(SearchSettings settings, QWidget* parent = nullptr);
    ~TDlgSearchExp() override;

    void FormShow();
    void btAddClick();
    void btDeleteClick();
    void btStartClick();
    void btCancelClick();
    void btCloseClick();

    // The paths found by the last search.
    const QStringList& foundPaths() const { return found_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void findPaths();
    int registerPaths();
    void setRunning(bool running);

    std::unique_ptr<Ui::TDlgSearchExp> ui_;
    SearchSettings settings_;
    QString addFolder_;
    QStringList found_;
    bool cancelled_ = false;
};

} // namespace qdx::commonforms
